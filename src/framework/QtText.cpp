/*
 * Converts one character at a time through gdi::DecodeCp1252 in both directions; the way back to
 * bytes searches that function's results, so no second table has to be kept in step.
 */
#include "framework/QtText.h"

#include "gdi/Objects.h"

namespace fw {

QString FromWindows1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes) {
        text.append(QChar(gdi::DecodeCp1252(static_cast<unsigned char>(c))));
    }
    return text;
}

std::string ToWindows1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        // These code points equal their bytes, so U+00E9 becomes 0xE9 without a search.
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
            bytes.push_back(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (unsigned char b = 0x80; b < 0xA0; ++b) {
            if (gdi::DecodeCp1252(b) == u) {
                out = static_cast<char>(b);
                break;
            }
        }
        bytes.push_back(out);
    }
    return bytes;
}

} // namespace fw

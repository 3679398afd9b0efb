/*
 * Copies bitmap resources pixel by pixel into Qt images, turning one chosen colour transparent.
 */
#include "shell/QtImages.h"

#include "gdi/Resources.h"

namespace {

constexpr int kProgramIcon = 2;

} // namespace

QImage ResourceImage(int id, std::optional<gdi::COLORREF> transparent) {
    std::unique_ptr<gdi::Bitmap> bitmap = gdi::LoadBitmap(id);
    if (!bitmap)
        return {};
    QImage image(bitmap->Width(), bitmap->Height(), QImage::Format_ARGB32);
    for (int y = 0; y < bitmap->Height(); ++y) {
        for (int x = 0; x < bitmap->Width(); ++x) {
            const gdi::COLORREF c = bitmap->GetPixel(x, y);
            // The whole colour must match exactly; 0u has alpha 0, while qRgb sets alpha 255.
            image.setPixel(x, y,
                           transparent && c == *transparent
                               ? 0u
                               : qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)));
        }
    }
    return image;
}

QPixmap ProgramIconPixmap() {
    // Magenta is the icon's transparent colour. An unknown resource gives a null pixmap.
    return QPixmap::fromImage(ResourceImage(kProgramIcon, gdi::RGB(255, 0, 255)));
}

/*
 * Moves values between a dialog's members and its controls, in the direction fixed when the
 * DataExchange is built. Each DDX function first records its control, then either fills it or
 * reads it back; the DDV function that follows relies on that record for the focus or the text
 * limit. The shared state is the failed flag: once Fail has set it, the later calls return at
 * once, so the first problem is the one reported. Number fields go through ParseNumber, which
 * accepts a text completely or not at all.
 */
#include "framework/DataExchange.h"

#include "framework/Globals.h"
#include "platform/MessageBox.h"

#include <charconv>
#include <limits>
#include <optional>

namespace fw {

DialogControls::~DialogControls() = default;

DataExchange::DataExchange(DialogControls& controls, bool saveAndValidate, std::string caption)
    : m_controls(controls), m_save(saveAndValidate), m_caption(std::move(caption)) {}

void DataExchange::PrepareCtrl(int id) {
    m_lastControl = id;
}

// Only the first failure has an effect, and the flag is set before the message box opens. The
// focus moves after the box has returned. A quiet exchange records the failure and does nothing
// else.
void DataExchange::Fail(const std::string& message) {
    if (m_failed)
        return;
    m_failed = true;
    if (m_quiet)
        return;
    constexpr unsigned kType = platform::MB_OK | platform::MB_ICONEXCLAMATION;
    if (m_caption.empty())
        fw::MessageBox(message, kType); // the application's name as caption
    else
        platform::MessageBox(message.c_str(), m_caption.c_str(), kType);
    if (m_lastControl != 0)
        m_controls.SetFocus(m_lastControl);
}

// The search for "%2" resumes behind the inserted first value. With "%1 and %2", a = "%2" and b =
// "5" the result is "%2 and 5". A text without "%2" simply leaves `b` unused.
std::string FormatMessage(const std::string& text, const std::string& a, const std::string& b) {
    std::string out = text;
    std::size_t from = 0;
    if (const std::size_t at = out.find("%1"); at != std::string::npos) {
        out.replace(at, 2, a);
        from = at + a.size(); // a "%2" inside the first value stays as it is
    }
    if (const std::size_t at = out.find("%2", from); at != std::string::npos)
        out.replace(at, 2, b);
    return out;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The number in `text` with blanks around it and nothing else; none for anything else,
// including a value outside T.
template <class T> std::optional<T> ParseNumber(const std::string& text, bool allowSign) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    // An empty or all-blank text is no number, not zero. The same test after the sign rejects a
    // lone "-".
    if (begin == end)
        return std::nullopt;
    bool negative = false;
    if (allowSign && (text[begin] == '-' || text[begin] == '+')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    // For an unsigned target from_chars accepts no sign, so "--5" fails here, as does "-5" when
    // signs are not allowed. The ptr check rejects trailing characters such as in "12a", and ec
    // catches values beyond 64 bits.
    auto [ptr, ec] = std::from_chars(first, last, magnitude);
    if (ec != std::errc() || ptr != last)
        return std::nullopt;
    if (negative) {
        // A signed type reaches one further below zero than above it. For 32 bits the limit is
        // 2147483648, so "-2147483648" is read and "-2147483649" is refused. Negating in 64 bits
        // avoids overflow at that edge.
        const std::uint64_t limit =
            static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1; // |min| of a signed T
        if (magnitude > limit)
            return std::nullopt;
        return static_cast<T>(-static_cast<std::int64_t>(magnitude));
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(magnitude);
}

// Serves the 32-bit fields; whether a sign is allowed follows from T. `value` is assigned only
// after a successful parse, so a rejected text leaves the member as it was.
template <class T> void ExchangeNumber(DataExchange& dx, int id, T& value, const char* message) {
    if (dx.Failed())
        return;
    dx.PrepareCtrl(id);
    if (!dx.SaveAndValidate()) {
        dx.Controls().SetText(id, std::to_string(value));
        return;
    }
    const std::optional<T> parsed =
        ParseNumber<T>(dx.Controls().GetText(id), std::numeric_limits<T>::is_signed);
    if (!parsed) {
        dx.Fail(message);
        return;
    }
    value = *parsed;
}

// Both bounds are inclusive. When filling, nothing is checked, so an out-of-range member still
// gets shown.
template <class T> void CheckRange(DataExchange& dx, T value, T min, T max) {
    if (dx.Failed() || !dx.SaveAndValidate())
        return;
    if (value < min || value > max)
        dx.Fail(FormatMessage(kMsgRange, std::to_string(min), std::to_string(max)));
}

} // namespace

void DDX_Text(DataExchange& dx, int id, std::int32_t& value) {
    ExchangeNumber(dx, id, value, kMsgParseInt);
}

void DDX_Text(DataExchange& dx, int id, std::uint32_t& value) {
    ExchangeNumber(dx, id, value, kMsgParseUInt);
}

void DDX_Text(DataExchange& dx, int id, std::uint8_t& value) {
    if (dx.Failed())
        return;
    dx.PrepareCtrl(id);
    if (!dx.SaveAndValidate()) {
        dx.Controls().SetText(id, std::to_string(static_cast<unsigned>(value)));
        return;
    }
    // Parsing at 32 bits separates two failures: "300" is a number and gets the range message,
    // while "abc" or "4294967296" gets the parse message.
    const std::optional<std::uint32_t> parsed =
        ParseNumber<std::uint32_t>(dx.Controls().GetText(id), false);
    if (!parsed) {
        dx.Fail(kMsgParseUInt);
        return;
    }
    if (*parsed > 255) {
        dx.Fail(FormatMessage(kMsgRange, "0", "255"));
        return;
    }
    value = static_cast<std::uint8_t>(*parsed);
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
    if (dx.Failed())
        return;
    dx.PrepareCtrl(id);
    if (dx.SaveAndValidate())
        value = dx.Controls().GetText(id);
    else
        dx.Controls().SetText(id, value);
}

void DDX_Check(DataExchange& dx, int id, std::int32_t& value) {
    if (dx.Failed())
        return;
    dx.PrepareCtrl(id);
    if (dx.SaveAndValidate())
        value = dx.Controls().GetCheck(id);
    else
        dx.Controls().SetCheck(id, value);
}

// Reading maps the first checked button to its position: with the second of three checked, the
// value is 1. Filling sets every button of the group, which also clears the ones that don't match.
void DDX_Radio(DataExchange& dx, int firstId, std::int32_t& value) {
    if (dx.Failed())
        return;
    dx.PrepareCtrl(firstId);
    const std::vector<int> group = dx.Controls().RadioGroup(firstId);
    if (dx.SaveAndValidate()) {
        // Set before the search so that a group with nothing checked reads as -1 instead of
        // keeping the old value.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (dx.Controls().GetCheck(group[i]) == 1) {
                value = static_cast<std::int32_t>(i);
                break;
            }
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i)
        dx.Controls().SetCheck(group[i], static_cast<std::int32_t>(i) == value ? 1 : 0);
}

void DDX_CBIndex(DataExchange& dx, int id, std::int32_t& index) {
    if (dx.Failed())
        return;
    dx.PrepareCtrl(id);
    if (dx.SaveAndValidate())
        index = dx.Controls().GetCurSel(id);
    else
        dx.Controls().SetCurSel(id, index);
}

void DDV_MinMaxInt(DataExchange& dx, std::int32_t value, std::int32_t min, std::int32_t max) {
    CheckRange(dx, value, min, max);
}

void DDV_MinMaxUInt(DataExchange& dx, std::uint32_t value, std::uint32_t min, std::uint32_t max) {
    CheckRange(dx, value, min, max);
}

void DDV_MinMaxByte(DataExchange& dx, std::uint8_t value, std::uint8_t min, std::uint8_t max) {
    // The explicit unsigned makes std::to_string in the range message see numbers of a plain
    // integer type, and all three bytes widen without loss.
    CheckRange<unsigned>(dx, value, min, max);
}

// Must follow the DDX call of the same field, since filling puts the limit on the last prepared
// control. Reading counts bytes, and a text of exactly maxChars passes.
void DDV_MaxChars(DataExchange& dx, const std::string& value, int maxChars) {
    if (dx.Failed())
        return;
    if (!dx.SaveAndValidate()) {
        if (dx.LastControl() != 0)
            dx.Controls().SetLimitText(dx.LastControl(), maxChars);
        return;
    }
    if (static_cast<long long>(value.size()) > maxChars)
        dx.Fail(FormatMessage(kMsgMaxChars, std::to_string(maxChars)));
}

} // namespace fw

/*
 * Turns decimal text into a range-checked whole number through one parser that all the overloads
 * share. The QString forms narrow the text to bytes and hand it to the string_view forms, which
 * differ only in the limits they pass. A rejected text throws EConvertError, so no partial number
 * comes back.
 */
#include "platform/convert.h"

#include "platform/errors.h"

#include <QString>
#include <limits>

namespace {

int64_t ParseWhole(std::string_view text, int64_t low, int64_t high)
{
    auto fail = [&]() -> EConvertError {
        return EConvertError("'" + std::string(text) + "' is not a valid integer value");
    };
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text, blanks alone and a bare sign end here.
    if (i == text.size())
        throw fail();
    // Accumulate as a negative number so that the lowest value of the range fits.
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            throw fail();
        const int digit = c - '0';
        // Tested before the multiplication, because signed overflow is undefined. At
        // -922337203685477580 a digit 8 still passes and gives exactly the lowest int64_t; a digit
        // 9 moves the bound to -922337203685477579 and fails.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            throw fail();
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 without a minus
        // must fail before the negation.
        if (value == std::numeric_limits<int64_t>::min())
            throw fail();
        value = -value;
    }
    if (value < low || value > high)
        throw fail();
    return value;
}

// Anything outside Latin-1 cannot be a digit, a sign or a blank; keep it as a non-digit byte.
std::string Narrow(const QString& text)
{
    std::string out;
    out.reserve(text.size());
    for (QChar c : text)
        out.push_back(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    return out;
}

} // namespace

int32_t StrToInt(std::string_view text)
{
    return int32_t(ParseWhole(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t StrToInt64(std::string_view text)
{
    return ParseWhole(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int32_t StrToInt(const QString& text)
{
    return StrToInt(Narrow(text));
}

int64_t StrToInt64(const QString& text)
{
    return StrToInt64(Narrow(text));
}

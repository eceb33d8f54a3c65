/*
 * Pins down how text becomes whole numbers, how strings pass to and from code page 1252 bytes, and
 * which code and message an I/O error carries. The number and error tests walk tables and trace
 * the row at hand, so a failure names its case. The tests share no state and can run in any order.
 */
#include "platform/ansi.h"
#include "platform/convert.h"
#include "platform/errors.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

struct ConvertCase {
    const char* text;
    // Empty means the text must throw EConvertError; the same holds for as32.
    std::optional<int64_t> as64;
    std::optional<int32_t> as32;
};

// Leading blanks and a single sign are accepted; a leading tab, a trailing blank or any other
// stray character is refused. The two widths part at their limits: 2147483648 is one past
// INT32_MAX, so it converts as 64 bits and throws as 32, while 9223372036854775808 throws in both.
const ConvertCase kCases[] = {
    {"0", 0, 0},
    {"15", 15, 15},
    {"  15", 15, 15},
    {"+7", 7, 7},
    {"-10", -10, -10},
    {" -0", 0, 0},
    {"007", 7, 7},
    {"2147483647", 2147483647, 2147483647},
    {"-2147483648", -2147483648LL, INT32_MIN},
    {"2147483648", 2147483648LL, std::nullopt},
    {"9223372036854775807", INT64_MAX, std::nullopt},
    {"-9223372036854775808", INT64_MIN, std::nullopt},
    {"9223372036854775808", std::nullopt, std::nullopt},
    {"99999999999999999999", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {" ", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"15 ", std::nullopt, std::nullopt},
    {"1.5", std::nullopt, std::nullopt},
    {"12a", std::nullopt, std::nullopt},
    {"\t5", std::nullopt, std::nullopt},
    {"--5", std::nullopt, std::nullopt},
    {"0x10", std::nullopt, std::nullopt},
};

TEST(Convert, WholeNumbersTable)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Tests whether a value is present, not whether it is nonzero: the row "0" holds 0 and
        // still takes the equality branch.
        if (c.as64)
            EXPECT_EQ(StrToInt64(std::string_view(c.text)), *c.as64);
        else
            EXPECT_THROW(StrToInt64(std::string_view(c.text)), EConvertError);
        if (c.as32)
            EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), *c.as32);
        else
            EXPECT_THROW(StrToInt(QString::fromLatin1(c.text)), EConvertError);
    }
}

TEST(Convert, LookalikeDigitsAreRejected)
{
    // Superscript one and two, then a fullwidth one: Unicode gives them digit values, but only
    // ASCII digits may count.
    EXPECT_THROW(StrToInt(QString::fromUtf8("\u00B9\u00B2")), EConvertError);
    EXPECT_THROW(StrToInt(QString::fromUtf8("\uFF11")), EConvertError);
}

TEST(Ansi, EveryByteSurvivesARoundTrip)
{
    std::string all;
    // An int counter, since an 8-bit one could never reach 256 and end the loop.
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    // Two mappings wrong in opposite ways would cancel out here, so the next test fixes single
    // characters.
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(Ansi, CodePage1252Characters)
{
    EXPECT_EQ(FromAnsi("\x80"), QString::fromUtf8("€"));
    EXPECT_EQ(FromAnsi("Citt\xE0"), QString::fromUtf8("Città"));
    // Code page 1252 assigns no character to these five bytes; they become the control characters
    // of the same number.
    EXPECT_EQ(FromAnsi("\x81\x8D\x8F\x90\x9D"), QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D"));
    EXPECT_EQ(ToAnsi(QString::fromUtf8("€ è")), std::string("\x80 \xE8"));
    // Characters outside the code page become one question mark each, also those outside the
    // Basic Multilingual Plane; a lone half of a pair is a character of its own.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u0416b")), "a?b");
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\U0001F600b\U0001F4B6")), "a?b?");
    EXPECT_EQ(ToAnsi(QString(QChar(0xD83D)) + "x" + QChar(0xDE00)), "?x?");
}

TEST(Ansi, TextIsComposedBeforeItIsConverted)
{
    // A letter and its accent apart, as text pasted from some systems holds them, is the code
    // page's accented letter; an accent with no letter of the code page to go on stays apart.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("Citte\u0301 e\u0300 n\u0303")), std::string("Citt\xE9 \xE8 \xF1"));
    EXPECT_EQ(ToAnsi(QString::fromUtf8("q\u0301")), "q?");
    // Composing leaves each of the code page's own characters as it is, control bytes included.
    for (int b = 0; b < 256; ++b) {
        // Built with an explicit length, so that byte 0 gives a one-character string and not an
        // empty one.
        const QString c = FromAnsi(std::string(1, char(b)));
        EXPECT_EQ(c.normalized(QString::NormalizationForm_C), c) << b;
    }
}

TEST(InOutError, ErrnoMapping)
{
    const struct {
        int err;
        int code;
        const char* message;
    } cases[] = {
        {ENOENT, 2, "File not found"},
        {ENOTDIR, 3, "Invalid filename"},
        {ENAMETOOLONG, 3, "Invalid filename"},
        {EINVAL, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},
        {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},
        {EROFS, 5, "File access denied"},
        {EISDIR, 5, "File access denied"},
        {ETXTBSY, 5, "File access denied"},
        {ENOSPC, 101, "Disk full"},
        {EFBIG, 101, "Disk full"},
        {EDQUOT, 101, "Disk full"},
        // Errno values without a row keep their number, also where it equals a run-time code.
        {EIO, EIO, "I/O error 5"},
        {ESRCH, ESRCH, "I/O error 3"},
        {EINTR, EINTR, "I/O error 4"},
        {ENXIO, ENXIO, "I/O error 6"},
        {ENETDOWN, ENETDOWN, "I/O error 100"},
        {ENETUNREACH, ENETUNREACH, "I/O error 101"},
        {ENETRESET, ENETRESET, "I/O error 102"},
        {ECONNABORTED, ECONNABORTED, "I/O error 103"},
        {ENOBUFS, ENOBUFS, "I/O error 105"},
        {EISCONN, EISCONN, "I/O error 106"},
        {ESTALE, ESTALE, "I/O error 116"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const EInOutError e = EInOutError::FromErrno(c.err);
        // The code alone can't tell some rows apart: ENOSPC and ENETUNREACH both give 101, but
        // only the first reads "Disk full".
        EXPECT_EQ(e.ErrorCode, c.code);
        EXPECT_STREQ(e.what(), c.message);
    }
}

// Here the number is a run-time code from the start, so 106 reads "Invalid numeric input", where
// errno 106 above reads "I/O error 106". A code with no text of its own, such as 103, gets the
// numbered message.
TEST(InOutError, RunTimeCodesKeepTheirMessages)
{
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {2, "File not found"}, {3, "Invalid filename"}, {4, "Too many open files"},
        {5, "File access denied"}, {100, "Read beyond end of file"}, {101, "Disk full"},
        {103, "I/O error 103"}, {106, "Invalid numeric input"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EInOutError(c.code).what(), c.message);
}

} // namespace

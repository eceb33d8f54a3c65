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
    std::optional<int64_t> as64;
    std::optional<int32_t> as32;
};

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
    EXPECT_THROW(StrToInt(QString::fromUtf8("\u00B9\u00B2")), EConvertError);
    EXPECT_THROW(StrToInt(QString::fromUtf8("\uFF11")), EConvertError);
}

TEST(Ansi, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(Ansi, CodePage1252Characters)
{
    EXPECT_EQ(FromAnsi("\x80"), QString::fromUtf8("€"));
    EXPECT_EQ(FromAnsi("Citt\xE0"), QString::fromUtf8("Città"));
    EXPECT_EQ(FromAnsi("\x81\x8D\x8F\x90\x9D"), QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D"));
    EXPECT_EQ(ToAnsi(QString::fromUtf8("€ è")), std::string("\x80 \xE8"));
    // Characters outside the code page become a question mark.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u0416b")), "a?b");
}

TEST(InOutError, MessagesAndErrnoMapping)
{
    EXPECT_EQ(EInOutError::FromErrno(ENOENT).ErrorCode, 2);
    EXPECT_EQ(EInOutError::FromErrno(ENOTDIR).ErrorCode, 3);
    EXPECT_EQ(EInOutError::FromErrno(EMFILE).ErrorCode, 4);
    EXPECT_EQ(EInOutError::FromErrno(EISDIR).ErrorCode, 5);
    EXPECT_EQ(EInOutError::FromErrno(EFBIG).ErrorCode, 101);
    EXPECT_EQ(EInOutError::FromErrno(EIO).ErrorCode, EIO);
    EXPECT_STREQ(EInOutError(5).what(), "File access denied");
    EXPECT_STREQ(EInOutError(103).what(), "I/O error 103");
    EXPECT_STREQ(EInOutError(100).what(), "Read beyond end of file");
}

} // namespace

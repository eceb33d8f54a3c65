// The word breaking of fixed-width labels and the widths it measures with.
#include "platform/report.h"
#include "platform/reporttext.h"

// Qt includes
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Ten pixels a character, so that the cases can be read off by counting.
double TenEach(const QString& text)
{
    return 10.0 * text.size();
}

struct WrapCase {
    const char* name;
    const char* caption;
    double width;
    const char* line;
};

const WrapCase kWrapCases[] = {
    {"empty caption", "", 50, ""},
    {"fits whole", "ab cd", 50, "ab cd"},
    {"the closing blank counts", "ab cd ef", 60, "ab cd "},
    {"one short of the closing blank", "ab cd ef", 59, "ab "},
    {"a word that does not fit starts the next line", "a bcdefghijk", 50, "a "},
    {"hyphen ends a word and stays with it", "ab-cd", 30, "ab-"},
    {"carriage return ends the line", "ab\rcd", 100, "ab"},
    {"carriage return at the start", "\rab", 100, ""},
    {"line feeds are dropped", "ab\ncd", 100, "abcd"},
    {"line feed inside the first word", "ab\ncdefgh", 35, "abc"},
    {"blanks in a row are words of their own", "ab  cd", 40, "ab  "},
    {"two words of an amount in words", "#Zero /00#", 100, "#Zero /00#"},
    {"first of the two words only", "#Zero /00#", 60, "#Zero "},
    {"first word wider: leading characters below the width", "#Zero /00#", 59, "#Zero"},
    {"characters stay strictly below the width", "abcdefgh", 50, "abcd"},
    {"one long word", "#centocinquanta/00#", 100, "#centocin"},
    {"nothing fits", "abc", 10, ""},
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, FirstLine)
{
    const WrapCase& c = GetParam();
    EXPECT_EQ(FirstWrappedLine(QString::fromUtf8(c.caption), c.width, TenEach).toStdString(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapTest, ::testing::ValuesIn(kWrapCases),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(WrapTest, SurrogatePairIsOneCharacter)
{
    // U+1D11E takes two UTF-16 units; it is kept or dropped whole.
    const QString clef = QString::fromUcs4(U"a\U0001D11Eb");
    EXPECT_EQ(FirstWrappedLine(clef, 25, TenEach), QStringLiteral("a"));
    EXPECT_EQ(FirstWrappedLine(clef, 35, TenEach), QString::fromUcs4(U"a\U0001D11E"));
}

// Bold 10 points at 96 pixels per inch is 13 pixels; the substitute for Arial keeps Arial's
// advance widths (thousandths of the em: # 556, Z 611, e 556, r 389, o 611, blank 278, / 278,
// 0 556, 1 556), so these widths hold wherever the fonts are installed.
TEST(ReportTextWidth, ArialBoldAtThirteenPixels)
{
    static int argc = 1;
    static char name[] = "test_reporttext";
    static char* argv[] = {name, nullptr};
    // Gone again by the end of the test, with the fonts it loaded.
    QGuiApplication app(argc, argv);

    const TTextWidth arial = ReportTextWidth(TQRFont{QStringLiteral("Arial"), 10, true, clWindowText});
    struct Row {
        const char* text;
        int thousandths;
    };
    const Row rows[] = {{"#Zero /00#", 4947}, {"0", 556}, {"1234", 4 * 556}, {" ", 278}};
    for (const Row& row : rows)
        EXPECT_NEAR(arial(QString::fromLatin1(row.text)), row.thousandths * 13 / 1000.0, 0.15) << row.text;
}

} // namespace

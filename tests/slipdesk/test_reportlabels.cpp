// The slip's print layout: the report window's settings, filling the labels and placing them.
#include "slipdesk/QREPU.h"
#include "slipdesk/reportlabels.h"

#include "platform/errors.h"
#include "platform/report.h"
#include "platform/reporttext.h"

// Qt includes
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Thirteen slip texts, each printed by two labels, then the two offsets: Edit1 holds the vertical
// one and Edit2 the horizontal one.
const char* const kFields[] = {"CCNR", "IMPORTO", "CENTES", "INTEST1", "INTEST2", "CAUSAL1", "CAUSAL2",
    "ESEG1", "ESEG2", "VIA", "CAP", "LOCAL", "IMPLETT", "Edit1", "Edit2"};

// A stand-in for the main window: its fields are line edits of the same names.
class ReportLabels : public ::testing::Test {
protected:
    // Widgets need a QApplication first, and a process may have only one, hence the check. It
    // keeps a reference to argc and uses argv for as long as it lives, so these are static. It is
    // left to live until the process ends.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_reportlabels";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }

    // Each test gets a new form and report, so no text or position carries over. The form is the
    // parent of the edits and deletes them.
    void SetUp() override
    {
        form_ = std::make_unique<QWidget>();
        for (const char* field : kFields) {
            auto* edit = new QLineEdit(form_.get());
            edit->setObjectName(QLatin1String(field));
        }
        report_ = std::make_unique<TQRFM>();
    }

    void Set(const char* field, const QString& text)
    {
        // The name must be one of kFields: for any other findChild returns null and this line
        // would crash.
        form_->findChild<QLineEdit*>(QLatin1String(field))->setText(text);
    }
    TQRLabel& Label(const char* name) { return *report_->QRBAND->Label(QLatin1String(name)); }
    // Sets only the offsets and moves the labels; the captions are left to FillReportLabels.
    void Place(const QString& vertical, const QString& horizontal)
    {
        Set("Edit1", vertical);
        Set("Edit2", horizontal);
        PlaceReportLabels(*form_, *report_);
    }

    std::unique_ptr<QWidget> form_;
    std::unique_ptr<TQRFM> report_;
};

// label, field, font, right-justified, fixed width (0: automatic), top base, left base
struct LabelRow {
    const char* label;
    const char* field;
    const char* font;
    bool right;
    int width;
    // Top and left are the position in pixels at offset 0. A placed label stands at base plus
    // offset.
    int top;
    int left;
};

// Layout order.
const LabelRow kLabels[] = {
    {"QRCCNR1", "CCNR", "Spaziato", false, 138, 3, 92},
    {"QRIMP1", "IMPORTO", "Spaziato", true, 137, 3, 276},
    {"QRCENT1", "CENTES", "Spaziato", false, 41, 3, 416},
    {"QRCCNR11", "CCNR", "Spaziato", false, 0, 3, 596},
    {"QRIMP11", "IMPORTO", "Spaziato", true, 137, 3, 903},
    {"QRCENT11", "CENTES", "Spaziato", false, 40, 3, 1041},
    {"QRIMPLETT1", "IMPLETT", "Arial", false, 377, 27, 86},
    {"QRIMPLETT11", "IMPLETT", "Arial", false, 0, 27, 654},
    {"QRINTEST1", "INTEST1", "Arial", false, 0, 59, 30},
    {"QRINTEST11", "INTEST1", "Spaziato", false, 0, 59, 501},
    {"QRINTEST2", "INTEST2", "Arial", false, 0, 79, 30},
    {"QRINTEST12", "INTEST2", "Spaziato", false, 0, 79, 501},
    {"QRCAUS1", "CAUSAL1", "Arial", false, 0, 107, 30},
    {"QRCAUS2", "CAUSAL2", "Arial", false, 0, 131, 30},
    {"QRCAUS11", "CAUSAL1", "Arial", false, 0, 113, 501},
    {"QRCAUS12", "CAUSAL2", "Arial", false, 0, 131, 501},
    {"QRESEG1", "ESEG1", "Arial", false, 0, 165, 34},
    {"QRESEG2", "ESEG2", "Arial", false, 0, 182, 34},
    {"QRESEG11", "ESEG1", "Spaziato", false, 0, 165, 684},
    {"QRESEG12", "ESEG2", "Spaziato", false, 0, 184, 684},
    {"QRVIA1", "VIA", "Arial", false, 0, 208, 54},
    {"QRCAP1", "CAP", "Arial", false, 0, 229, 54},
    {"QRLOC1", "LOCAL", "Arial", false, 0, 251, 54},
    {"QRVIA11", "VIA", "Spaziato", false, 0, 214, 684},
    {"QRCAP11", "CAP", "Spaziato", false, 89, 244, 684},
    {"QRLOC11", "LOCAL", "Spaziato", false, 0, 244, 782},
};

// Throws on an unknown label, so a mistyped name in a placement case fails with that name instead
// of being measured against another row.
const LabelRow& RowOf(const char* label)
{
    for (const LabelRow& row : kLabels)
        if (std::string(row.label) == label)
            return row;
    throw std::logic_error(label);
}

TEST_F(ReportLabels, PageAndBand)
{
    // Margins and band sizes are in tenths of a millimetre, so 50 is 5 mm. The band is 1085 by 774
    // pixels at 96 per inch: 774 * 254 / 96 is exactly 2047.875, while 1085 * 254 / 96 = 2870.729
    // is rounded here and needs a tolerance.
    const TQRPage& page = report_->QREP->Page;
    EXPECT_EQ(page.PaperSize, QPageSize::A4);
    EXPECT_EQ(page.Orientation, QPageLayout::Landscape);
    EXPECT_EQ(page.TopMargin, 50.0);
    EXPECT_EQ(page.BottomMargin, 50.0);
    EXPECT_EQ(page.LeftMargin, 50.0);
    EXPECT_EQ(page.RightMargin, 50.0);
    EXPECT_EQ(page.Columns, 1);
    EXPECT_TRUE(report_->QREP->ShowProgress);
    EXPECT_DOUBLE_EQ(report_->QRBAND->Height, 2047.875);
    EXPECT_NEAR(report_->QRBAND->Width, 2870.729, 0.001);
    EXPECT_EQ(report_->QRBAND->Color, clWhite);
    EXPECT_EQ(report_->windowTitle(), QStringLiteral("Tarvuline  1 Qev  vers.3          zorvelin"));
    EXPECT_FALSE(report_->isVisible());
}

TEST_F(ReportLabels, LayoutInPrintOrderAtTheDesignPositions)
{
    const auto& labels = report_->QRBAND->Labels();
    // Stops the test on a different count, since the loop reads kLabels with the same index. The
    // order matters as well as the positions, because a label printed later covers an earlier one
    // where they overlap.
    ASSERT_EQ(labels.size(), std::size(kLabels));
    for (size_t i = 0; i < labels.size(); ++i) {
        const TQRLabel& label = labels[i];
        const LabelRow& row = kLabels[i];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(label.Name(), QLatin1String(row.label));
        EXPECT_EQ(label.Font().Name, QLatin1String(row.font));
        EXPECT_TRUE(label.Font().Bold);
        EXPECT_EQ(label.Font().Size, 10);
        EXPECT_EQ(label.Font().Color, clWindowText);
        EXPECT_EQ(label.Alignment(), row.right ? taRightJustify : taLeftJustify);
        EXPECT_EQ(label.AutoSize(), row.width == 0);
        // An automatic width depends on the measured text, so only the fixed ones can be compared
        // with the table.
        if (row.width) {
            EXPECT_EQ(label.Width(), row.width);
        }
        EXPECT_EQ(label.Height(), 17);
        EXPECT_EQ(label.Color, clWhite);
        // The stored layout is the placement for offsets 0 and 10.
        EXPECT_EQ(label.Top, row.top);
        EXPECT_EQ(label.Left, row.left + 10);
    }
}

TEST_F(ReportLabels, FillCopiesEachFieldIntoItsTwoLabels)
{
    // Texts that no trimming, conversion or cutting leaves alone: blanks around them, and
    // short enough for the narrowest label.
    std::map<std::string, QString> texts;
    // The counter makes every text different, so a label filled from the wrong field shows.
    int n = 0;
    for (const char* field : kFields)
        texts[field] = QStringLiteral(" %1").arg(++n);
    for (const auto& [field, text] : texts)
        Set(field.c_str(), text);
    FillReportLabels(*form_, *report_);
    for (const LabelRow& row : kLabels) {
        EXPECT_EQ(Label(row.label).Caption(), texts[row.field]) << row.label;
        EXPECT_EQ(Label(row.label).Line(), texts[row.field]) << row.label;
    }

    // Empty fields give empty captions, and nothing of the last slip stays.
    for (const char* field : kFields)
        Set(field, QString());
    FillReportLabels(*form_, *report_);
    for (const LabelRow& row : kLabels)
        EXPECT_TRUE(Label(row.label).Caption().isEmpty()) << row.label;
}

// What prints is what the archive holds: the text in the 8-bit code page, composed, a character
// it lacks as "?", and not cut to a record field's capacity.
TEST_F(ReportLabels, CaptionsAreTheTextsAsTheArchiveHoldsThem)
{
    // The accent joins its letter before the conversion, or it would print as a "?" of its own.
    // The character outside the plane takes two UTF-16 units but must give a single "?". The last
    // text has 50 characters, five more than the record's 45.
    const struct {
        const char* why;
        const char* field;
        QString typed;
        QString printed;
    } cases[] = {
        {"a letter the code page lacks", "LOCAL", QString::fromUtf8("Wrocław"), QStringLiteral("Wroc?aw")},
        {"an accent typed apart from its letter", "INTEST1", QString::fromUtf8("Citte\u0301"), QString::fromUtf8("Citt\u00E9")},
        {"a character outside the Basic Multilingual Plane", "VIA", QString::fromUtf8("Via \U0001F600 1"), QStringLiteral("Via ? 1")},
        {"the code page's own characters", "CAUSAL1", QString::fromUtf8("€ Œ ™ ÿ"), QString::fromUtf8("€ Œ ™ ÿ")},
        {"longer than the record keeps", "IMPLETT", QStringLiteral("#settantasettemilaquattrocentocinquantaquattro/00#"),
            QStringLiteral("#settantasettemilaquattrocentocinquantaquattro/00#")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Set(c.field, c.typed);
        FillReportLabels(*form_, *report_);
        for (const LabelRow& row : kLabels) {
            // Wrapped in QLatin1String to compare the characters; two plain char pointers would
            // compare addresses.
            if (QLatin1String(row.field) == QLatin1String(c.field)) {
                EXPECT_EQ(Label(row.label).Caption(), c.printed) << row.label;
            }
        }
    }
}

TEST_F(ReportLabels, AutoSizeTakesTheWholeTextFixedWidthItsFirstLine)
{
    const QString words = QStringLiteral("#settecentosettantasettemilionisettecentosettantasettemila/77# e altro");
    Set("IMPLETT", words);
    FillReportLabels(*form_, *report_);

    const TQRLabel& right = Label("QRIMPLETT11");
    EXPECT_EQ(right.Line(), words);
    const double width = ReportTextWidth(right.Font())(words);
    // The width is the text's own, rounded up, with about a pixel to spare. For a text of 383.4
    // pixels 385 passes and 384 does not.
    EXPECT_GT(right.Width(), width + 0.99);
    EXPECT_LE(right.Width(), width + 2.0);

    // The first word is wider than 377 pixels: its leading characters that stay below.
    const TQRLabel& left = Label("QRIMPLETT1");
    EXPECT_EQ(left.Width(), 377);
    const TTextWidth measure = ReportTextWidth(left.Font());
    // The case holds only if the first word is too wide in the font at hand, so this is asserted
    // first. The checks below then pin the cut from both sides: the kept characters stay under 377
    // pixels, and one more reaches it.
    ASSERT_GT(measure(QStringLiteral("#settecentosettantasettemilionisettecentosettantasettemila/77# ")), 377);
    ASSERT_TRUE(words.startsWith(left.Line()));
    EXPECT_LT(measure(left.Line()), 377);
    EXPECT_GE(measure(words.left(left.Line().size() + 1)), 377);
}

struct PlaceCase {
    const char* vertical;
    const char* horizontal;
    const char* label;
    int top;
    int left;
};

// Offsets add to the bases: 15 and 20 put QRCCNR1 at 3 + 15 = 18 and 92 + 20 = 112. Leading blanks
// and a plus sign are accepted, and positions may be negative. QRLOC1 has the largest top base,
// 251, so 2147483396 is the largest vertical offset that fits, ending exactly at 2147483647.
const PlaceCase kPlaceCases[] = {
    {"0", "10", "QRCCNR1", 3, 102},
    {"0", "10", "QRLOC11", 244, 792},
    {"15", "20", "QRCCNR1", 18, 112},
    {"15", "20", "QRCENT11", 18, 1061},
    {"450", "50", "QRLOC1", 701, 104},
    {"450", "50", "QRCENT11", 453, 1091},
    {"-10", "0", "QRCCNR1", -7, 92},
    {"-10", "-100", "QRINTEST1", 49, -70},
    {"  5", " +7", "QRVIA11", 219, 691},
    {"2147483396", "0", "QRLOC1", 2147483647, 54},
    {"-2147483648", "-2147483648", "QRCCNR1", -2147483645, -2147483556},
};

TEST_F(ReportLabels, PlacementMovesEveryLabelByTheOffsets)
{
    for (const PlaceCase& c : kPlaceCases) {
        SCOPED_TRACE(std::string(c.vertical) + " / " + c.horizontal + " " + c.label);
        Place(QLatin1String(c.vertical), QLatin1String(c.horizontal));
        EXPECT_EQ(Label(c.label).Top, c.top);
        EXPECT_EQ(Label(c.label).Left, c.left);
        // The same offsets for all: every label keeps its distance to its base.
        const int64_t v = int64_t(c.top) - RowOf(c.label).top;
        // Worked out in 64 bits, because positions near the 32-bit limits could overflow an int
        // when a label is wrong.
        const int64_t h = int64_t(c.left) - RowOf(c.label).left;
        for (const LabelRow& row : kLabels) {
            EXPECT_EQ(int64_t(Label(row.label).Top) - row.top, v) << row.label;
            EXPECT_EQ(int64_t(Label(row.label).Left) - row.left, h) << row.label;
        }
    }
}

struct FailCase {
    const char* name;
    const char* vertical;
    const char* horizontal;
    bool topsMove; // the vertical offset was good, the horizontal one is not
};

// Unlike leading blanks, trailing ones are refused. 2147483397 is a valid 32-bit number, but 251 +
// 2147483397 is one past the limit. Only QRLOC1 overflows, and the 22 labels before it must stay
// put too, so the limit has to be checked before any label moves. Rows with topsMove need "15" as
// their vertical offset, since the test expects that number.
const FailCase kFailCases[] = {
    {"empty vertical", "", "20", false},
    {"letters", "abc", "20", false},
    {"fraction", "1.5", "20", false},
    {"trailing blank", "15 ", "20", false},
    {"number and more", "15x", "20", false},
    {"beyond 32 bits", "2147483648", "20", false},
    {"a top past the whole numbers", "2147483397", "20", false},
    {"empty horizontal", "15", "", true},
    {"trailing blank horizontal", "15", "20 ", true},
    {"a left past the whole numbers", "15", "2147483600", true},
};

TEST_F(ReportLabels, RejectedOffsetStopsThePlacementWhereItIs)
{
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.name);
        // A known start that differs from the bases, so labels left alone can be told from labels
        // reset to offset 0.
        Place(QStringLiteral("1"), QStringLiteral("2"));
        Set("Edit1", QLatin1String(c.vertical));
        Set("Edit2", QLatin1String(c.horizontal));
        EXPECT_THROW(PlaceReportLabels(*form_, *report_), EConvertError);
        for (const LabelRow& row : kLabels) {
            // The vertical offset is applied to all labels before the horizontal one is rejected.
            // A bad vertical offset therefore moves nothing and the tops stay at base + 1, while a
            // bad horizontal one leaves the tops at base + 15 and the lefts at base + 2.
            EXPECT_EQ(Label(row.label).Top, row.top + (c.topsMove ? 15 : 1)) << row.label;
            EXPECT_EQ(Label(row.label).Left, row.left + 2) << row.label;
        }
        // The next placement starts again from the bases.
        Place(QStringLiteral("15"), QStringLiteral("20"));
        EXPECT_EQ(Label("QRCCNR1").Top, 18);
        EXPECT_EQ(Label("QRCCNR1").Left, 112);
    }
}

} // namespace

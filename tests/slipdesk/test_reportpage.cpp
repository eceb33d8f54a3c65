// The printed page: the labels' text and its place on the sheet, read back from a PDF of the
// page, and the grounds and scale read from pictures of it.
#include "slipdesk/QREPU.h"
#include "slipdesk/reportlabels.h"

#include "platform/report.h"
#include "platform/reporttext.h"
#include "support/reportpdf.h"

// Qt includes
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

// Readable failures.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

const char* const kFields[] = {"CCNR", "IMPORTO", "CENTES", "INTEST1", "INTEST2", "CAUSAL1", "CAUSAL2",
    "ESEG1", "ESEG2", "VIA", "CAP", "LOCAL", "IMPLETT", "Edit1", "Edit2"};

const double kMargin = MillimetresToPoints(5.0);

// One word for each field, none that pdftotext would join, split or turn into a ligature.
const std::map<std::string, QString> kSlip = {
    {"CCNR", "12345678"}, {"IMPORTO", "150"}, {"INTEST1", "Comune"}, {"INTEST2", "Tributi"},
    {"CAUSAL1", "Tassa"}, {"CAUSAL2", "Rata"}, {"ESEG1", "Rossi"}, {"ESEG2", "Mario"},
    {"VIA", "Garibaldi"}, {"CAP", "00100"}, {"LOCAL", "Roma"}, {"IMPLETT", "#centocinquanta/07#"},
};

// Where each field prints, from the placement table: left part, then right part.
struct Place {
    int top;
    int left;
    int rightEdge; // for right-justified text: the label's width; 0 for left-justified
};
struct FieldPlaces {
    const char* field;
    Place left;
    Place right;
};
const FieldPlaces kPlaces[] = {
    {"CCNR", {3, 92, 0}, {3, 596, 0}},
    {"IMPORTO", {3, 276, 137}, {3, 903, 137}},
    {"CENTES", {3, 416, 0}, {3, 1041, 0}},
    {"IMPLETT", {27, 86, 0}, {27, 654, 0}},
    {"INTEST1", {59, 30, 0}, {59, 501, 0}},
    {"INTEST2", {79, 30, 0}, {79, 501, 0}},
    {"CAUSAL1", {107, 30, 0}, {113, 501, 0}},
    {"CAUSAL2", {131, 30, 0}, {131, 501, 0}},
    {"ESEG1", {165, 34, 0}, {165, 684, 0}},
    {"ESEG2", {182, 34, 0}, {184, 684, 0}},
    {"VIA", {208, 54, 0}, {214, 684, 0}},
    {"CAP", {229, 54, 0}, {244, 684, 0}},
    {"LOCAL", {251, 54, 0}, {244, 782, 0}},
};

class ReportPage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_reportpage";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        form_ = std::make_unique<QWidget>();
        for (const char* field : kFields) {
            auto* edit = new QLineEdit(form_.get());
            edit->setObjectName(QLatin1String(field));
        }
        report_ = std::make_unique<TQRFM>();
    }

    void Fill(const std::map<std::string, QString>& texts, const QString& vertical = "15",
        const QString& horizontal = "20")
    {
        for (const char* field : kFields)
            Edit(field)->clear();
        for (const auto& [field, text] : texts)
            Edit(field.c_str())->setText(text);
        Edit("Edit1")->setText(vertical);
        Edit("Edit2")->setText(horizontal);
        FillReportLabels(*form_, *report_);
        PlaceReportLabels(*form_, *report_);
    }

    TPdfPage Render()
    {
        const QString path = dir_.filePath(QStringLiteral("page%1.pdf").arg(++renders_));
        EXPECT_TRUE(report_->QREP->SaveToPdf(path));
        const std::vector<TPdfPage> pages = ReadPdfPages(path);
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? TPdfPage{} : pages.front();
    }

    QImage Picture(int dpi)
    {
        const QPageSize a4(QPageSize::A4);
        const QSize size = a4.sizePixels(dpi).transposed();
        QImage image(size, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::gray);
        QPainter painter(&image);
        report_->QREP->PaintPage(painter);
        return image;
    }

    QLineEdit* Edit(const char* name) { return form_->findChild<QLineEdit*>(QLatin1String(name)); }

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> form_;
    std::unique_ptr<TQRFM> report_;
    int renders_ = 0;
};

// The words of that text, left to right.
std::vector<TPdfWord> WordsOf(const TPdfPage& page, const QString& text)
{
    std::vector<TPdfWord> found;
    for (const TPdfWord& word : page.Words)
        if (word.Text == text)
            found.push_back(word);
    std::sort(found.begin(), found.end(), [](const TPdfWord& a, const TPdfWord& b) { return a.XMin < b.XMin; });
    return found;
}

void ExpectAt(const TPdfWord& word, const Place& place, int v, int h)
{
    const double top = kMargin + PixelsToPoints(place.top + v);
    const double left = kMargin + PixelsToPoints(place.left + h);
    EXPECT_NEAR(word.YMin, top, 0.1) << word.Text.toStdString();
    if (place.rightEdge)
        EXPECT_NEAR(word.XMax, left + PixelsToPoints(place.rightEdge), 0.1) << word.Text.toStdString();
    else
        EXPECT_NEAR(word.XMin, left, 0.1) << word.Text.toStdString();
}

struct OffsetCase {
    int vertical;
    int horizontal;
};

// The design position, the Reset values, the largest the arrows give, and a negative one.
const OffsetCase kOffsets[] = {{0, 10}, {15, 20}, {450, 50}, {-10, 0}};

TEST_F(ReportPage, EveryFieldPrintsTwiceWhereThePlacementPutsIt)
{
    for (const OffsetCase& offsets : kOffsets) {
        SCOPED_TRACE(testing::Message() << offsets.vertical << " / " << offsets.horizontal);
        const QString v = QString::number(offsets.vertical);
        const QString h = QString::number(offsets.horizontal);
        // The cents of the right part stand one pixel after its euros, which pdftotext would
        // read as one word: they print on a page of their own.
        Fill(kSlip, v, h);
        const TPdfPage page = Render();
        EXPECT_NEAR(page.Size.width(), 842, 0.5);
        EXPECT_NEAR(page.Size.height(), 595, 0.5);
        Fill({{"CENTES", "07"}}, v, h);
        const TPdfPage cents = Render();

        for (const FieldPlaces& places : kPlaces) {
            SCOPED_TRACE(places.field);
            const bool isCents = std::string(places.field) == "CENTES";
            const std::vector<TPdfWord> words = WordsOf(isCents ? cents : page, isCents ? "07" : kSlip.at(places.field));
            ASSERT_EQ(words.size(), 2u);
            ExpectAt(words[0], places.left, offsets.vertical, offsets.horizontal);
            ExpectAt(words[1], places.right, offsets.vertical, offsets.horizontal);
        }
        EXPECT_EQ(page.Words.size(), 2 * kSlip.size());
        EXPECT_EQ(cents.Words.size(), 2u);
    }
}

TEST_F(ReportPage, ResetOffsetsPutTheAccountNumberAtItsPlaceOnTheSheet)
{
    Fill(kSlip, "15", "20");
    const std::vector<TPdfWord> account = WordsOf(Render(), "12345678");
    ASSERT_EQ(account.size(), 2u);
    // 5 mm + 112 px from the left edge, 5 mm + 18 px from the top.
    EXPECT_NEAR(account[0].XMin, MillimetresToPoints(34.63), 0.03);
    EXPECT_NEAR(account[0].YMin, MillimetresToPoints(9.76), 0.03);
}

TEST_F(ReportPage, EmptyFieldsPrintNothing)
{
    std::map<std::string, QString> slip = kSlip;
    slip.erase("INTEST2");
    Fill(slip);
    const TPdfPage page = Render();
    EXPECT_TRUE(WordsOf(page, kSlip.at("INTEST2")).empty());
    EXPECT_EQ(page.Words.size(), 2 * slip.size());

    Fill({});
    EXPECT_TRUE(Render().Words.empty());
}

struct CutCase {
    const char* name;
    const char* field;
    const char* text;
    // What the fixed-width label on one part prints, word by word as pdftotext reads it; the
    // automatic one on the other part prints the whole text.
    std::vector<const char*> fixedWords;
};

const CutCase kCuts[] = {
    {"two words that fit", "IMPLETT", "#Zero /00#", {"#Zero", "/00#"}},
    // At Arial's widths the first 60 characters take 376 pixels, one more 383.
    {"a first word wider than 377 pixels", "IMPLETT",
        "#settecentosettantasettemilionisettecentosettantasettemila/77#",
        {"#settecentosettantasettemilionisettecentosettantasettemila/7"}},
    {"whole words that fit, then one that does not", "IMPLETT",
        "#Zero /00# settecentosettantasettemilionisettecentosettantasettemila", {"#Zero", "/00#"}},
    {"a hyphen breaks the line", "IMPLETT",
        "#duecento-settecentosettantasettemilionisettecentosettantasettemila", {"#duecento-"}},
    {"sixteen digits in 138 pixels", "CCNR", "1234567890123456", {"123456789012345"}},
};

TEST_F(ReportPage, FixedWidthLabelsPrintTheirFirstLineOnly)
{
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        Fill({{c.field, QString::fromUtf8(c.text)}}, "0", "0");
        const TPdfPage page = Render();
        const double split = kMargin + PixelsToPoints(std::string(c.field) == "CCNR" ? 400 : 500);
        std::vector<QString> fixed;
        std::vector<QString> automatic;
        for (const TPdfWord& word : page.Words)
            (word.XMin < split ? fixed : automatic).push_back(word.Text);
        std::vector<QString> expected;
        for (const char* word : c.fixedWords)
            expected.push_back(QString::fromUtf8(word));
        EXPECT_EQ(fixed, expected);
        const QStringList whole = QString::fromUtf8(c.text).split(QLatin1Char(' '));
        EXPECT_EQ(automatic, std::vector<QString>(whole.begin(), whole.end()));
    }
}

TEST_F(ReportPage, EurosEndAtTheRightEdgeOfTheirLabels)
{
    for (const char* euros : {"00", "1", "99999"}) {
        SCOPED_TRACE(euros);
        Fill({{"IMPORTO", euros}}, "0", "0");
        const std::vector<TPdfWord> words = WordsOf(Render(), euros);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_NEAR(words[0].XMax, kMargin + PixelsToPoints(276 + 137), 0.1);
        EXPECT_NEAR(words[1].XMax, kMargin + PixelsToPoints(903 + 137), 0.1);
    }
}

// No face may join letters into a ligature: "ffi" and "fl" print as their letters on both parts,
// in a word as wide as the width the cut measured.
TEST_F(ReportPage, EveryCharacterPrintsAsItself)
{
    Fill({{"INTEST1", "Ufficio"}, {"CAUSAL1", "affluenza"}}, "0", "0");
    const TPdfPage page = Render();
    for (const QString text : {"Ufficio", "affluenza"}) {
        SCOPED_TRACE(text.toStdString());
        const std::vector<TPdfWord> words = WordsOf(page, text);
        ASSERT_EQ(words.size(), 2u);
        for (const TPdfWord& word : words) {
            const TQRLabel* label = nullptr;
            for (const TQRLabel& l : report_->QREP->TitleBand()->Labels())
                if (l.Caption() == text && std::abs(kMargin + PixelsToPoints(l.Left) - word.XMin) < 1)
                    label = &l;
            ASSERT_NE(label, nullptr);
            // Measured at 13 pixels, printed at 10 points: 2.5% wider, as every text.
            const double measured = ReportTextWidth(label->Font())(text) * 10.0 / 9.75;
            EXPECT_NEAR(word.XMax - word.XMin, PixelsToPoints(measured), 0.3) << label->Name().toStdString();
        }
    }
}

// Pixels of the page at 96 per inch: the band is white, and a label printed later covers
// what an earlier one ran into its rectangle with its own ground.
TEST_F(ReportPage, LaterLabelsCoverEarlierTextWithTheirGround)
{
    const QString digits(40, QLatin1Char('8'));
    Fill({{"CCNR", digits}}, "0", "0");
    const QImage page = Picture(96);
    const auto darkIn = [&page](QRect area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    };
    const int margin = 19; // 5 mm at 96 per inch, within a pixel
    // QRCCNR11 runs from 596 past 903, where the empty QRIMP11 lays its ground over it.
    EXPECT_GT(darkIn(QRect(margin + 600, margin + 3, 300, 17)), 100);
    EXPECT_EQ(darkIn(QRect(margin + 904, margin + 3, 135, 17)), 0);
    // The sheet outside the band keeps the gray it had; the band itself is white.
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::gray));
    EXPECT_EQ(page.pixelColor(margin + 1085 - 3, margin + 774 - 3), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(margin + 1085 + 3, margin + 10), QColor(Qt::gray));
}

// The page's lengths follow the device's pixels per inch and nothing else.
TEST_F(ReportPage, TheSamePageAtAnyResolution)
{
    Fill(kSlip);
    const auto inkBox = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect at96 = inkBox(Picture(96));
    const QRect at192 = inkBox(Picture(192));
    ASSERT_FALSE(at96.isEmpty());
    EXPECT_NEAR(at192.left(), 2 * at96.left(), 2);
    EXPECT_NEAR(at192.top(), 2 * at96.top(), 2);
    EXPECT_NEAR(at192.right(), 2 * at96.right(), 3);
    EXPECT_NEAR(at192.bottom(), 2 * at96.bottom(), 3);
}

} // namespace

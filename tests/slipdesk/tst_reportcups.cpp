// STAMPA through a real print system: a private CUPS scheduler whose raw queue sends the job to
// a socket the test listens on, as a network printer would; the bytes it receives are checked.
// Beside it, queues with a driver: cups-filters' Generic PDF Printer, whose filters make a PDF
// for a printer with an unprintable border wider than the report's margins, and one whose
// driver has no A4 at all.
#include "support/boxanswer.h"
#include "support/closepreview.h"
#include "support/cupsscheduler.h"
#include "support/mainfixture.h"
#include "support/reportpdf.h"

#include "platform/application.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/reportprint.h"
#include "slipdesk/QREPU.h"

// Qt includes
#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

std::unique_ptr<TCupsScheduler> scheduler;

// cups-filters' driver for a printer that takes PDF, with its printable area 6.35 mm and
// 12.7 mm in from the edges; cups depends on cups-filters.
const QString kGenericPdfPpd = QStringLiteral("/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd");

// A driver that knows Letter and Legal only, its output PDF as well.
const char kLettersPpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LETTERS.PPD"
*Manufacturer: "Test"
*Product: "(Letter Only Printer)"
*ModelName: "Letter Only Printer"
*ShortNickName: "Letter Only Printer"
*NickName: "Letter Only Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Letter
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion Legal/US Legal: "<</PageSize[612 1008]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 36 594 756"
*ImageableArea Legal/US Legal: "18 36 594 972"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension Legal/US Legal: "612 1008"
)ppd";

void Soon(std::function<void()> body)
{
    QTimer::singleShot(0, qApp, std::move(body));
}

// What the printer received, read back as a PDF.
std::vector<TPdfPage> PagesOf(const QByteArray& document, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(document) != document.size())
        return {};
    file.close();
    return ReadPdfPages(path);
}

// The PDF inside what a printer received: the Generic PDF Printer's filters wrap it in PJL.
QByteArray PdfInside(const QByteArray& received)
{
    const qsizetype start = received.indexOf("%PDF-");
    const qsizetype end = received.lastIndexOf("%%EOF");
    return start < 0 || end < start ? QByteArray() : received.mid(start, end + 5 - start);
}

// The first page's size in points as it lies in the file, and the quarter turns it is shown
// with (its /Rotate), as pdfinfo reads them; an empty size when the file cannot be read.
QSizeF SheetOf(const QString& path, int* rotation)
{
    QProcess tool;
    tool.start(QStringLiteral("pdfinfo"), {path});
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    const QString info = QString::fromUtf8(tool.readAllStandardOutput());
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
    const QRegularExpressionMatch rotate = QRegularExpression(QStringLiteral(R"(Page rot:\s+(\d+))")).match(info);
    if (!size.hasMatch() || !rotate.hasMatch())
        return {};
    *rotation = rotate.captured(1).toInt();
    return QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
}

// A word of a sheet turned once for a portrait feed, in the frame of the landscape page it was
// made from (width by height points): pdftotext places words as the sheet is shown.
enum class TTurn { None, Clockwise, Anticlockwise };
TPdfWord TurnedBack(const TPdfWord& word, TTurn turn, const QSizeF& landscape)
{
    TPdfWord back = word;
    switch (turn) {
    case TTurn::None: break;
    case TTurn::Clockwise: // the page's left edge along the sheet's top
        back.XMin = word.YMin;
        back.XMax = word.YMax;
        back.YMin = landscape.height() - word.XMax;
        back.YMax = landscape.height() - word.XMin;
        break;
    case TTurn::Anticlockwise: // the page's left edge along the sheet's bottom
        back.XMin = landscape.width() - word.YMax;
        back.XMax = landscape.width() - word.YMin;
        back.YMin = word.XMin;
        back.YMax = word.XMax;
        break;
    }
    return back;
}

// The words of the raw page that the sheet does not hold in the same place, to a twentieth of
// a point, each word of the sheet serving once; the sheet's words are turned back first.
QStringList Misplaced(const TPdfPage& raw, const TPdfPage& sheet, TTurn turn)
{
    std::vector<bool> used(sheet.Words.size(), false);
    QStringList misplaced;
    for (const TPdfWord& word : raw.Words) {
        bool found = false;
        for (size_t i = 0; !found && i < sheet.Words.size(); ++i) {
            const TPdfWord back = TurnedBack(sheet.Words[i], turn, raw.Size);
            found = !used[i] && back.Text == word.Text && qAbs(back.XMin - word.XMin) < 0.05
                && qAbs(back.XMax - word.XMax) < 0.05 && qAbs(back.YMin - word.YMin) < 0.05
                && qAbs(back.YMax - word.YMax) < 0.05;
            if (found)
                used[i] = true;
        }
        if (!found)
            misplaced.append(QStringLiteral("%1 at %2,%3").arg(word.Text).arg(word.XMin).arg(word.YMin));
    }
    if (raw.Words.size() != sheet.Words.size())
        misplaced.append(QStringLiteral("%1 words on the sheet, %2 on the page").arg(sheet.Words.size()).arg(raw.Words.size()));
    return misplaced;
}

// Clicks Cancel as soon as the progress window shows.
class CancelOnShow : public QObject {
public:
    int Shown = 0;
    CancelOnShow() { qApp->installEventFilter(this); }
    ~CancelOnShow() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* progress = qobject_cast<TQRProgressForm*>(watched)) {
                ++Shown;
                Soon([progress] { progress->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click(); });
            }
        return false;
    }
};

// Counts the showings of the progress window, and notes at each message box whether the
// progress window was still on screen.
class ShowWatch : public QObject {
public:
    int ProgressShown = 0;
    QList<bool> ProgressVisibleAtBox;
    ShowWatch() { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (qobject_cast<TQRProgressForm*>(watched)) {
                ++ProgressShown;
            } else if (qobject_cast<QMessageBox*>(watched)) {
                const TQRProgressForm* progress = QRFM->QREP->ProgressWindow();
                ProgressVisibleAtBox.append(progress && progress->isVisible());
            }
        }
        return false;
    }
};

// How the print system refuses a print.
enum TRefusal { RejectingJobs, QueueDeleted, DocumentRefused };

// Undoes a change to the scheduler however the check ends.
struct Undo {
    std::function<void()> body;
    ~Undo() { body(); }
};

} // namespace

class TestReportCups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stampaSendsOnePageToTheDefaultPrinter();
    void cancelSendsNothing();
    void copiesChosenInThePreviewStayForTheRun();
    void refusedPrintRaises_data();
    void refusedPrintRaises();
    void pausedQueueHoldsTheJob();
    void driverQueuePrintsWhereTheRawQueuePrints();
    void previewShowsTheDriversPageAsItPrints();
    void pageThePrinterDoesNotTakeSendsNothing_data();
    void pageThePrinterDoesNotTakeSendsNothing();

private:
    void FillSlip()
    {
        Ui::TMainFM* ui = fixture_->Ui();
        ui->CCNR->setText("12345678");
        ui->IMPORTO->setText("150");
        ui->CENTES->setText("00");
        ui->INTEST1->setText("Comune");
        ui->IMPLETT->setText("#centocinquanta/00#");
        ui->Edit1->setText("15");
        ui->Edit2->setText("20");
    }

    // Every field, so that both parts of the slip carry text out to the right edge.
    void FillWholeSlip()
    {
        FillSlip();
        Ui::TMainFM* ui = fixture_->Ui();
        ui->ESEG1->setText("Rossi");
        ui->ESEG2->setText("Mario");
        ui->INTEST2->setText("Tesoreria");
        ui->VIA->setText("Roma");
        ui->CAP->setText("00100");
        ui->LOCAL->setText("Ostia");
        ui->CAUSAL1->setText("Tassa");
        ui->CAUSAL2->setText("Rifiuti");
    }

    // Makes the queue the default until the returned object ends.
    static std::unique_ptr<Undo> DefaultQueue(const QString& name);

    std::unique_ptr<TMainFixture> fixture_;
    std::unique_ptr<TQRFM> report_;
    QTemporaryDir dir_;
    size_t received_ = 0;
};

void TestReportCups::initTestCase()
{
    // The setup installs cups for these tests: a missing tool is a failure, not a reason to skip.
    const QStringList missing = TCupsScheduler::MissingTools();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not installed, and needed for the private print scheduler: %1")
                                           .arg(missing.join(QStringLiteral(", ")))));
    QVERIFY2(QFile::exists(kGenericPdfPpd),
        qPrintable(QStringLiteral("not installed: %1 (cups-filters, which cups depends on)").arg(kGenericPdfPpd)));
    scheduler = std::make_unique<TCupsScheduler>(true);
    if (!scheduler->Refused().isEmpty())
        QSKIP(qPrintable(scheduler->Refused()));
    QVERIFY2(scheduler->Started(), qPrintable(scheduler->Error()));

    const QString letters = dir_.filePath(QStringLiteral("letters.ppd"));
    QFile ppd(letters);
    QVERIFY(ppd.open(QIODevice::WriteOnly) && ppd.write(kLettersPpd) == qint64(sizeof(kLettersPpd) - 1));
    ppd.close();
    QString output;
    QVERIFY2(scheduler->AddDriverQueue(QStringLiteral("office"), kGenericPdfPpd, &output), qPrintable(output));
    QVERIFY2(scheduler->AddDriverQueue(QStringLiteral("letters"), letters, &output), qPrintable(output));
    scheduler->UseInThisProcess();
}

void TestReportCups::cleanupTestCase()
{
    scheduler.reset();
}

void TestReportCups::init()
{
    fixture_ = std::make_unique<TMainFixture>();
    report_ = std::make_unique<TQRFM>();
    QRFM = report_.get();
    fixture_->Show();
}

void TestReportCups::cleanup()
{
    report_.reset();
    fixture_.reset();
}

void TestReportCups::stampaSendsOnePageToTheDefaultPrinter()
{
    FillSlip();
    TBoxAnswerer boxes;
    fixture_->Ui()->StampaBtn->click();
    QVERIFY(boxes.Seen().isEmpty());

    const std::vector<QByteArray> documents = scheduler->WaitForDocuments(++received_);
    QCOMPARE(documents.size(), received_);
    const QByteArray& document = documents.back();
    QVERIFY(document.startsWith("%PDF-"));
    QCOMPARE(document.count("%PDF-"), 1);

    const std::vector<TPdfPage> pages = PagesOf(document, dir_.filePath(QStringLiteral("received.pdf")));
    QCOMPARE(pages.size(), size_t(1));
    QCOMPARE(pages[0].Size, QSizeF(842, 595));
    // Offsets 15 and 20: 5 mm + 112 px from the left edge, 5 mm + 18 px from the top.
    const TPdfWord* account = FindWord(pages[0], QStringLiteral("12345678"));
    QVERIFY(account);
    QVERIFY(qAbs(account->XMin - MillimetresToPoints(34.63)) < 0.05);
    QVERIFY(qAbs(account->YMin - MillimetresToPoints(9.76)) < 0.05);
    QVERIFY(FindWord(pages[0], QStringLiteral("Comune")));
    QVERIFY(FindWord(pages[0], QStringLiteral("#centocinquanta/00#")));
}

void TestReportCups::cancelSendsNothing()
{
    FillSlip();
    const int jobs = scheduler->Jobs().size();
    CancelOnShow cancel;
    TBoxAnswerer boxes;
    fixture_->Ui()->StampaBtn->click();
    QCOMPARE(cancel.Shown, 1);
    QVERIFY(!QRFM->QREP->ProgressWindow()->isVisible());
    QCOMPARE(scheduler->Jobs().size(), jobs);
    QVERIFY(boxes.Seen().isEmpty());
}

void TestReportCups::copiesChosenInThePreviewStayForTheRun()
{
    FillSlip();
    bool answered = false;
    Soon([&] {
        TQRStandardPreview* window = QRFM->QREP->PreviewWindow();
        QVERIFY(window && window->isVisible());
        Soon([&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The system's default printer is the one the setup starts from.
            QCOMPARE(dialog->printer()->printerName(), QStringLiteral("slip"));
            auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies"));
            if (copies)
                copies->setValue(2);
            answered = copies != nullptr;
            dialog->accept();
        });
        window->findChild<QAction*>(QStringLiteral("PrinterSetupBtn"))->trigger();
        window->close();
    });
    fixture_->Ui()->PreviewBtn->click();
    QVERIFY(answered);

    // The next STAMPA prints two copies without asking; the raw queue sends the job twice.
    fixture_->Ui()->Edit1->setText("15");
    fixture_->Ui()->Edit2->setText("20");
    fixture_->Ui()->StampaBtn->click();
    std::vector<QByteArray> documents = scheduler->WaitForDocuments(++received_);
    QCOMPARE(documents.size(), received_);
    QCOMPARE(documents.back().count("%PDF-"), 2);

    // A new run starts again from the default printer and one copy.
    report_ = std::make_unique<TQRFM>();
    QRFM = report_.get();
    fixture_->Ui()->StampaBtn->click();
    documents = scheduler->WaitForDocuments(++received_);
    QCOMPARE(documents.size(), received_);
    QCOMPARE(documents.back().count("%PDF-"), 1);
}

void TestReportCups::refusedPrintRaises_data()
{
    QTest::addColumn<int>("refusal");
    QTest::addColumn<bool>("fromPreview");
    QTest::newRow("STAMPA, the default queue rejecting jobs") << int(RejectingJobs) << false;
    QTest::newRow("STAMPA, the queue chosen in the setup deleted since") << int(QueueDeleted) << false;
    QTest::newRow("STAMPA, the job taken and its document refused") << int(DocumentRefused) << false;
    QTest::newRow("the preview's Print, the default queue rejecting jobs") << int(RejectingJobs) << true;
}

void TestReportCups::refusedPrintRaises()
{
    QFETCH(int, refusal);
    QFETCH(bool, fromPreview);
    FillSlip();
    TCupsScheduler* target = scheduler.get();
    std::unique_ptr<TCupsScheduler> limited;
    std::unique_ptr<Undo> undo;
    switch (refusal) {
    case RejectingJobs:
        QVERIFY(scheduler->Admin(QStringLiteral("cupsreject"), {"slip"}));
        undo.reset(new Undo{[] { QVERIFY(scheduler->Admin(QStringLiteral("cupsaccept"), {"slip"})); }});
        break;
    case QueueDeleted:
        // As an accepted printer setup leaves it: the printer is the report's from now on.
        QVERIFY(QRFM->QREP->CurrentPrinter());
        QRFM->QREP->PrinterChosen = true;
        QVERIFY(scheduler->Admin(QStringLiteral("lpadmin"), {"-x", "slip"}));
        undo.reset(new Undo{[] { QVERIFY(scheduler->AddQueue()); }});
        break;
    case DocumentRefused:
        // The job is small enough; the page that follows it is not.
        limited = std::make_unique<TCupsScheduler>(true, QStringLiteral("LimitRequestBody 3000"));
        QVERIFY2(limited->Started(), qPrintable(limited->Error()));
        limited->UseInThisProcess();
        undo.reset(new Undo{[] { scheduler->UseInThisProcess(); }});
        target = limited.get();
        break;
    }
    const int jobs = target->Jobs().size();
    const size_t received = target == scheduler.get() ? received_ : 0;

    ShowWatch watch;
    TBoxAnswerer boxes;
    if (fromPreview) {
        Soon([] {
            TQRStandardPreview* window = QRFM->QREP->PreviewWindow();
            QVERIFY(window && window->isVisible());
            window->findChild<QAction*>(QStringLiteral("PrintBtn"))->trigger();
            window->close();
        });
        fixture_->Ui()->PreviewBtn->click();
    } else {
        fixture_->Ui()->StampaBtn->click();
    }

    // The error box, once the progress window has gone; no job left, nothing printed.
    QCOMPARE(watch.ProgressShown, 1);
    QCOMPARE(boxes.Seen().size(), 1);
    QCOMPARE(boxes.Seen().front().Icon, QMessageBox::Critical);
    QCOMPARE(watch.ProgressVisibleAtBox, QList<bool>({false}));
    QVERIFY(!QRFM->QREP->Printing());
    // A job the scheduler took is cancelled again.
    QCOMPARE(target->Jobs().size(), jobs + (refusal == DocumentRefused ? 1 : 0));
    QCOMPARE(target->PendingJobs(), QStringList());
    QCOMPARE(target->WaitForDocuments(received + 1, 0).size(), received);
}

void TestReportCups::pausedQueueHoldsTheJob()
{
    FillSlip();
    QVERIFY(scheduler->Admin(QStringLiteral("cupsdisable"), {"slip"}));
    Undo enable{[] { scheduler->Admin(QStringLiteral("cupsenable"), {"slip"}); }};
    const int pending = scheduler->PendingJobs().size();
    TBoxAnswerer boxes;
    fixture_->Ui()->StampaBtn->click();
    QVERIFY(boxes.Seen().isEmpty());
    QCOMPARE(scheduler->PendingJobs().size(), pending + 1);

    // Once the printer goes on, the held page prints.
    QVERIFY(scheduler->Admin(QStringLiteral("cupsenable"), {"slip"}));
    const std::vector<QByteArray> documents = scheduler->WaitForDocuments(++received_);
    QCOMPARE(documents.size(), received_);
    QVERIFY(documents.back().startsWith("%PDF-"));
}

std::unique_ptr<Undo> TestReportCups::DefaultQueue(const QString& name)
{
    if (!scheduler->SetDefault(name))
        return nullptr;
    return std::unique_ptr<Undo>(new Undo{[] { QVERIFY(scheduler->SetDefault(QStringLiteral("slip"))); }});
}

void TestReportCups::driverQueuePrintsWhereTheRawQueuePrints()
{
    FillWholeSlip();
    TBoxAnswerer boxes;
    // A driver whose unprintable border is wider than the report's margins, the default printer
    // from the start, as on an office machine.
    std::unique_ptr<Undo> office = DefaultQueue(QStringLiteral("office"));
    QVERIFY(office);
    fixture_->Ui()->StampaBtn->click();
    QVERIFY(boxes.Seen().isEmpty());
    std::vector<QByteArray> documents = scheduler->WaitForDocuments(++received_, 120000);
    QVERIFY2(documents.size() == received_, qPrintable(scheduler->ErrorLog()));
    // What the driver's filters made for the printer: its PDF inside the printer's job language.
    const QByteArray received = documents.back();
    QVERIFY(received.startsWith("\x1b%-12345X@PJL"));
    const QByteArray pdf = PdfInside(received);
    QVERIFY(!pdf.isEmpty());
    const QString path = dir_.filePath(QStringLiteral("office.pdf"));
    const std::vector<TPdfPage> sheets = PagesOf(pdf, path);
    QCOMPARE(sheets.size(), size_t(1));

    // The page as the report makes it, through the raw queue, in a run of its own.
    office.reset();
    report_ = std::make_unique<TQRFM>();
    QRFM = report_.get();
    fixture_->Ui()->StampaBtn->click();
    QVERIFY(boxes.Seen().isEmpty());
    documents = scheduler->WaitForDocuments(++received_);
    QCOMPARE(documents.size(), received_);
    const std::vector<TPdfPage> raw = PagesOf(documents.back(), dir_.filePath(QStringLiteral("raw.pdf")));
    QCOMPARE(raw.size(), size_t(1));
    QCOMPARE(raw[0].Size, QSizeF(842, 595));
    // The right part of the slip lies past the 210 mm that a portrait page would keep.
    QVERIFY(std::any_of(raw[0].Words.begin(), raw[0].Words.end(),
        [](const TPdfWord& word) { return word.XMin > MillimetresToPoints(210); }));

    int rotation = -1;
    const QSizeF sheet = SheetOf(path, &rotation);
    // An A4 sheet, shown across or turned once for a portrait feed.
    const bool a4 = qAbs(qMax(sheet.width(), sheet.height()) - 842) < 1
        && qAbs(qMin(sheet.width(), sheet.height()) - 595) < 1;
    QVERIFY2(a4, qPrintable(QStringLiteral("%1 x %2").arg(sheet.width()).arg(sheet.height())));
    const bool across = (sheet.width() > sheet.height()) == (rotation % 180 == 0);

    // Every word where the raw queue put it: not shifted by the border, not scaled, not cut.
    const std::vector<TTurn> turns =
        across ? std::vector<TTurn>{TTurn::None} : std::vector<TTurn>{TTurn::Clockwise, TTurn::Anticlockwise};
    QStringList misplaced;
    for (size_t i = 0; i < turns.size(); ++i) {
        const QStringList wrong = Misplaced(raw[0], sheets[0], turns[i]);
        if (i == 0 || wrong.size() < misplaced.size())
            misplaced = wrong;
    }
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral("; "))));
}

void TestReportCups::previewShowsTheDriversPageAsItPrints()
{
    FillSlip();
    const auto office = DefaultQueue(QStringLiteral("office"));
    QVERIFY(office);
    bool checked = false;
    Soon([&] {
        ClosePreviewOnExit closer{QRFM};
        TQRStandardPreview* window = QRFM->QREP->PreviewWindow();
        QVERIFY(window && window->isVisible());
        const QPrinter* printer = QRFM->QREP->PrinterSettings();
        QCOMPARE(printer->printerName(), QStringLiteral("office"));
        // A4 across, drawn from the sheet's corner: the page that STAMPA sends.
        QCOMPARE(printer->pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Landscape);
        QVERIFY(printer->fullPage());
        QCOMPARE(printer->paperRect(QPrinter::Point).size().toSize(), QSize(842, 595));
        QCOMPARE(printer->pageRect(QPrinter::Point), printer->paperRect(QPrinter::Point));
        QCOMPARE(window->View()->orientation(), QPageLayout::Landscape);
        // Save writes the report's own page, whatever the printer.
        const QString saved = dir_.filePath(QStringLiteral("saved.pdf"));
        QVERIFY(window->SaveTo(saved));
        const std::vector<TPdfPage> pages = ReadPdfPages(saved);
        QCOMPARE(pages.size(), size_t(1));
        QCOMPARE(pages[0].Size, QSizeF(842, 595));
        checked = true;
    });
    TBoxAnswerer boxes;
    fixture_->Ui()->PreviewBtn->click();
    QVERIFY(checked);
    QVERIFY(boxes.Seen().isEmpty());
}

void TestReportCups::pageThePrinterDoesNotTakeSendsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("STAMPA") << "stampa";
    QTest::newRow("Preview") << "preview";
    QTest::newRow("the preview's Print, the default printer changed since it opened") << "previewPrint";
}

void TestReportCups::pageThePrinterDoesNotTakeSendsNothing()
{
    QFETCH(QString, how);
    FillSlip();
    const int jobs = scheduler->Jobs().size();
    ShowWatch watch;
    TBoxAnswerer boxes;
    std::unique_ptr<Undo> letters;
    if (how == QLatin1String("previewPrint")) {
        bool opened = false;
        Soon([&] {
            ClosePreviewOnExit closer{QRFM};
            TQRStandardPreview* window = QRFM->QREP->PreviewWindow();
            opened = window && window->isVisible();
            letters = DefaultQueue(QStringLiteral("letters"));
            if (opened)
                window->findChild<QAction*>(QStringLiteral("PrintBtn"))->trigger();
        });
        fixture_->Ui()->PreviewBtn->click();
        QVERIFY(opened);
    } else {
        letters = DefaultQueue(QStringLiteral("letters"));
        // Should a preview open all the same, it goes again for the check to fail.
        QTimer::singleShot(0, fixture_->Form(), [] { ClosePreviewOnExit closer{QRFM}; });
        (how == QLatin1String("stampa") ? fixture_->Ui()->StampaBtn : fixture_->Ui()->PreviewBtn)->click();
        TQRStandardPreview* window = QRFM->QREP->PreviewWindow();
        QVERIFY(!window || !window->isVisible());
    }
    QVERIFY(letters);

    // The error box, and nothing else: no progress window, no job, nothing printed.
    QCOMPARE(boxes.Seen().size(), 1);
    QCOMPARE(boxes.Seen().front().Icon, QMessageBox::Critical);
    QCOMPARE(watch.ProgressShown, 0);
    QVERIFY(!QRFM->QREP->Printing());
    QCOMPARE(scheduler->Jobs().size(), jobs);
    QCOMPARE(scheduler->WaitForDocuments(received_ + 1, 0).size(), received_);
}

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");
    TestReportCups test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportcups.moc"

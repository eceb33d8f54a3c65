// The preview window, the print operation with its progress window, and the hand-over of the
// focused-window role that runs the main window's activation handler.
#include "slipdesk/QREPU.h"
#include "slipdesk/reportlabels.h"

#include "platform/application.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "platform/reportprint.h"
#include "support/boxanswer.h"
#include "support/childprocess.h"
#include "support/closepreview.h"
#include "support/noprintsystem.h"
#include "support/reportpdf.h"
#include "support/testfiles.h"

// Qt includes
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// system includes
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Object names of the line edits that initTestCase builds and init clears. Edit() finds a field
// only by these names, so a name used in a check but absent here gives a null pointer.
const char* const kFields[] = {"CCNR", "IMPORTO", "CENTES", "INTEST1", "INTEST2", "CAUSAL1", "CAUSAL2",
    "ESEG1", "ESEG2", "VIA", "CAP", "LOCAL", "IMPLETT", "Edit1", "Edit2"};

// Runs body once the next nested loop is running.
void Soon(std::function<void()> body)
{
    // Preview() and Print() don't return until their own loop ends, so the body must be queued
    // before the call. Bodies that capture locals by reference rely on that call running them
    // while the enclosing function is still on the stack.
    QTimer::singleShot(0, qApp, std::move(body));
}

// Dismisses the modal dialog a check is answering, however the check ends.
struct RejectOnExit {
    // A failed QVERIFY in a queued body only returns from that body. Without this reject the
    // dialog would stay open and its loop would keep the whole run waiting. After a normal accept
    // the dialog is hidden and no longer the active modal widget, so nothing is rejected twice.
    ~RejectOnExit()
    {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    }
};

// Counts the showings of the progress window and runs a hook at each.
class ProgressWatch : public QObject {
public:
    int Shown = 0;
    // Called from within the event filter, before the window has handled its own Show event. Hooks
    // therefore queue their work with Soon, so that it runs in the print's loop and not in the
    // middle of the showing.
    std::function<void(TQRProgressForm*)> OnShow;

    // Installed on the application and not on a window, because the progress window may not exist
    // yet when the watch is made.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* progress = qobject_cast<TQRProgressForm*>(watched)) {
                ++Shown;
                if (OnShow)
                    OnShow(progress);
            }
        return false;
    }
};

// Set in a run of this program that a check started to run one of its rows under a bound on
// its memory.
const char kBoundedRun[] = "SLIPDESK_BOUNDED_RUN";

// Records when a control receives a mouse press.
class PressLog : public QObject {
public:
    // The list belongs to the caller and must outlive the filter. The test hands in the same log_
    // that the activation handler writes to, so one list shows the order of both kinds of event.
    explicit PressLog(QStringList* log) : log_(log) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            log_->append(QStringLiteral("press"));
        // The press goes on to the control, so the click has its ordinary effect as well as being
        // logged.
        return false;
    }

private:
    QStringList* log_;
};

} // namespace

// One form and one report serve all the tests, which run in the order of their declaration. Calls
// that block, Preview() and Print(), are checked from bodies queued beforehand with Soon, and the
// results are compared after the call returns. State left by one test reaches the next unless
// init() resets it.
class TestReportPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void previewIsNonModalAndReturnsWhenClosed();
    void clickIntoMainWindowActivatesItBeforeTheClick();
    void previewAgainRefreshesTheOpenWindow();
    void zoomAndPageButtons();
    void saveAndLoadThroughTheirDialogs();
    void loadedFileIsWhatTheWindowPrints();
    void foreignFilesAreRefused();
    void failedSaveKeepsTheOlderFile_data();
    void failedSaveKeepsTheOlderFile();
    void openRefusesAnythingButARegularFile_data();
    void openRefusesAnythingButARegularFile();
    void printerSetupStaysWithTheReport();
    void printShowsProgressAndRefusesASecondPrint();
    void cancelStopsTheJob();
    void noPrinterNothingHappens();
    void programEndEndsPrintAndPreview();

private:
    QLineEdit* Edit(const char* name) { return form_->findChild<QLineEdit*>(QLatin1String(name)); }
    // The labels take the fields' values only when this runs, so a test that changes a field calls
    // it again before it expects the report to show the change.
    void FillAndPlace()
    {
        FillReportLabels(*form_, *report_);
        PlaceReportLabels(*form_, *report_);
    }
    // Can be null while no preview has been opened, and the window stays available, hidden, after
    // it is closed.
    TQRStandardPreview* Window() { return report_->QREP->PreviewWindow(); }
    QAction* Button(const char* name) { return Window()->findChild<QAction*>(QLatin1String(name)); }
    // Sends the next print to a file. PrinterChosen marks the settings as picked, so Print() uses
    // them instead of looking for a printer. init() clears only that flag; the format and file
    // name set here are not undone there.
    void ChoosePdfFile(const QString& path)
    {
        QPrinter* printer = report_->QREP->PrinterSettings();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        report_->QREP->PrinterChosen = true;
    }

    // Shared by all the tests, so a file from an earlier one can still be there. Tests that judge
    // by a file's presence remove it first.
    QTemporaryDir dir_;
    std::unique_ptr<QWidget> form_;
    std::unique_ptr<TQRFM> report_;
    // Counted over the whole run and not reset by init(), so a test takes the value beforehand and
    // compares with that plus one.
    int activations_ = 0;
    QStringList log_;
};

void TestReportPreview::initTestCase()
{
    QVERIFY(dir_.isValid());
    QDir::setCurrent(dir_.path());

    form_ = std::make_unique<QWidget>();
    form_->setObjectName(QStringLiteral("MainForm"));
    int y = 0;
    for (const char* field : kFields) {
        auto* edit = new QLineEdit(form_.get());
        edit->setObjectName(QLatin1String(field));
        // The rows start at 25 and step by 25, so the fifteenth field lies at 375 and ends at 397,
        // inside the form's height of 420. Each field is thus visible and can be clicked.
        edit->setGeometry(10, y += 25, 200, 22);
    }
    form_->resize(300, 420);
    // The handler captures this object, so it has to be taken out again before the object goes,
    // which cleanupTestCase does.
    Application->SetMainForm(form_.get(), [this] {
        ++activations_;
        log_.append(QStringLiteral("activate"));
    });
    report_ = std::make_unique<TQRFM>();
    form_->show();
    // Waits for the activation that the first showing sets off; arriving later, it would be
    // counted in the first test.
    QTRY_COMPARE(activations_, 1);
}

void TestReportPreview::cleanupTestCase()
{
    // The report goes first, while the form it was filled from still exists. The application then
    // lets go of the form and the handler before the form is destroyed, so it never holds a
    // pointer to a deleted window.
    report_.reset();
    Application->SetMainForm(nullptr, nullptr);
    form_.reset();
}

void TestReportPreview::init()
{
    // What the last test set off, such as the activation after a print, has run.
    QCoreApplication::processEvents();
    for (const char* field : kFields)
        Edit(field)->clear();
    Edit("CCNR")->setText("12345678");
    Edit("INTEST1")->setText("Comune");
    Edit("Edit1")->setText("15");
    Edit("Edit2")->setText("20");
    log_.clear();
    // Without this, a PDF file chosen by an earlier test would still count as a printer, and
    // noPrinterNothingHappens would print to it.
    report_->QREP->PrinterChosen = false;
}

// Preview() waits in its own loop until the window closes, though the window is not modal. The
// checks run inside that loop, and the flag they set at the end tells a complete pass from a body
// that stopped early or never ran.
void TestReportPreview::previewIsNonModalAndReturnsWhenClosed()
{
    FillAndPlace();
    const int before = activations_;
    bool checked = false;
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        TQRStandardPreview* window = Window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Print Preview"));
        QVERIFY(!window->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(form_->isEnabled());
        QCOMPARE(Application->RoleHolder(), window);
        QCOMPARE(window->PageCount(), 1);
        for (const char* name : {"ZoomFitBtn", "Zoom100Btn", "ZoomWidthBtn", "FirstPageBtn", "PriorPageBtn",
                 "NextPageBtn", "LastPageBtn", "PrinterSetupBtn", "PrintBtn", "SaveBtn", "LoadBtn", "CloseBtn"})
            QVERIFY2(Button(name), name);
        // The page as on paper: A4 across, painted from the sheet's corner.
        QPrinter* printer = report_->QREP->PrinterSettings();
        QCOMPARE(printer->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(printer->pageLayout().pageSize().id(), QPageSize::A4);
        QVERIFY(printer->fullPage());
        checked = true;
        Button("CloseBtn")->trigger();
    });
    report_->QREP->Preview();
    QVERIFY(checked);
    QVERIFY(!Window()->isVisible());
    // Closing hands the role back to the main window, which runs its handler once. The handler may
    // come through the event loop after Preview() has returned, hence the wait.
    QTRY_COMPARE(activations_, before + 1);
    QCOMPARE(Application->RoleHolder(), form_.get());
}

// The handler must have run by the time the field gets the mouse press, or the click would act on
// a form that is not yet brought up to date. Both events go into log_, where their order can be
// compared.
void TestReportPreview::clickIntoMainWindowActivatesItBeforeTheClick()
{
    FillAndPlace();
    PressLog presses(&log_);
    Edit("CAP")->installEventFilter(&presses);
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        // Drops what opening the preview may have logged, so that the first entry comes from the
        // click.
        log_.clear();
        QTest::mouseClick(Edit("CAP"), Qt::LeftButton);
        // The window stays open; the role is the main window's now.
        QVERIFY(Window()->isVisible());
        QCOMPARE(Application->RoleHolder(), form_.get());
        Window()->close();
    });
    report_->QREP->Preview();
    // Only the first two entries count, since closing the preview can log further events after
    // them.
    QCOMPARE(log_.mid(0, 2), QStringList({"activate", "press"}));
}

// The second Preview() is called from a body that runs inside the first one's loop, so two calls
// wait on one window. Closing it ends both, and the inner call returns first because the outer one
// is still below it on the stack.
void TestReportPreview::previewAgainRefreshesTheOpenWindow()
{
    FillAndPlace();
    QStringList returns;
    QObject* first = nullptr;
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        first = Window();
        QSignalSpy painted(Window()->View(), &QPrintPreviewWidget::paintRequested);
        Edit("INTEST1")->setText("Provincia");
        // The spy is a local of the enclosing body. It is still alive when this body runs, because
        // the enclosing body is then waiting in the second Preview().
        Soon([&, painted = &painted] {
            ClosePreviewOnExit closer{report_.get()};
            QCOMPARE(Window(), first);
            QVERIFY(painted->count() >= 1);
            QCOMPARE(report_->QRBAND->Label("QRINTEST1")->Caption(), QStringLiteral("Provincia"));
            int windows = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                windows += w->isVisible() && w->windowTitle() == QStringLiteral("Print Preview");
            QCOMPARE(windows, 1);
            QVERIFY(QTest::qWaitForWindowActive(Window()));
        });
        // The main window's Preview again, while the first one waits.
        QApplication::setActiveWindow(form_.get());
        FillAndPlace();
        report_->QREP->Preview();
        returns.append(QStringLiteral("inner"));
    });
    report_->QREP->Preview();
    returns.append(QStringLiteral("outer"));
    QCOMPARE(returns, QStringList({"inner", "outer"}));
}

void TestReportPreview::zoomAndPageButtons()
{
    FillAndPlace();
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        QPrintPreviewWidget* view = Window()->View();
        Button("Zoom100Btn")->trigger();
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::CustomZoom);
        QCOMPARE(view->zoomFactor(), 1.0);
        Button("ZoomWidthBtn")->trigger();
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitToWidth);
        Button("ZoomFitBtn")->trigger();
        QCOMPARE(view->zoomMode(), QPrintPreviewWidget::FitInView);
        // The report has a single page, so each move, forward or back, has to stay on page 1 and
        // not run past either end.
        for (const char* move : {"NextPageBtn", "LastPageBtn", "PriorPageBtn", "FirstPageBtn"}) {
            Button(move)->trigger();
            QCOMPARE(Window()->CurrentPage(), 1);
        }
        Window()->close();
    });
    report_->QREP->Preview();
}

void TestReportPreview::saveAndLoadThroughTheirDialogs()
{
    Edit("IMPORTO")->setText("150");
    FillAndPlace();
    // Given without an extension: the save has to add .pdf itself, which the check for "saved.pdf"
    // shows.
    const QString path = dir_.filePath(QStringLiteral("saved"));
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        // The file dialogs answer themselves: the name, then accept.
        const auto answer = [](const QString& file) {
            // The dialog blocks inside trigger(), so its answer is queued first. The name is
            // captured by value because the enclosing call has returned by the time this runs.
            Soon([file] {
                RejectOnExit dismiss;
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->selectFile(file);
                // QFileDialog makes accept() protected while QDialog has it public, so the call
                // goes through the base class and still reaches the override.
                static_cast<QDialog*>(dialog)->accept();
            });
        };
        answer(path);
        Button("SaveBtn")->trigger();
        QVERIFY(QFile::exists(path + QStringLiteral(".pdf")));

        answer(path + QStringLiteral(".pdf"));
        Button("LoadBtn")->trigger();
        QVERIFY(Window()->HasLoadedFile());
        QCOMPARE(Window()->PageCount(), 1);
        Window()->close();
    });
    report_->QREP->Preview();

    const std::vector<TPdfPage> pages = ReadPdfPages(path + QStringLiteral(".pdf"));
    QCOMPARE(pages.size(), size_t(1));
    QVERIFY(FindWord(pages[0], QStringLiteral("12345678")));
    QVERIFY(FindWord(pages[0], QStringLiteral("150")));
    QVERIFY(FindWord(pages[0], QStringLiteral("Comune")));
}

void TestReportPreview::loadedFileIsWhatTheWindowPrints()
{
    FillAndPlace();
    const QString saved = dir_.filePath(QStringLiteral("report.pdf"));
    QVERIFY(report_->QREP->SaveToPdf(saved));
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = savedFile.readAll();

    const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
    const QString again = dir_.filePath(QStringLiteral("again.pdf"));
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        QVERIFY(Window()->LoadFrom(saved));
        // The labels change; the window still shows and prints the loaded file.
        Edit("CCNR")->setText("99999999");
        FillAndPlace();
        ChoosePdfFile(printed);
        Button("PrintBtn")->trigger();
        // Saved again, the file keeps every byte it had.
        QVERIFY(Window()->SaveTo(again));
        Window()->close();
    });
    report_->QREP->Preview();

    const std::vector<TPdfPage> pages = ReadPdfPages(printed);
    QCOMPARE(pages.size(), size_t(1));
    // A4 across in points: 297 mm / 25.4 * 72 gives 841.9 and 210 mm gives 595.3, so 842 by 595 in
    // whole points.
    QCOMPARE(pages[0].Size, QSizeF(842, 595));
    // The loaded page prints as its picture: no text of the labels as they stand now.
    QVERIFY(!FindWord(pages[0], QStringLiteral("99999999")));
    QFile againFile(again);
    QVERIFY(againFile.open(QIODevice::ReadOnly));
    QCOMPARE(againFile.readAll(), savedBytes);
}

void TestReportPreview::foreignFilesAreRefused()
{
    FillAndPlace();
    const QString foreign = dir_.filePath(QStringLiteral("foreign.pdf"));
    {
        // A well-formed PDF whose creator names another program, so looking at the format alone
        // would let it in. The painter is destroyed before the writer, and both at the end of the
        // block, so the file is complete before it is opened.
        QPdfWriter writer(foreign);
        writer.setCreator(QStringLiteral("Another program"));
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("other"));
    }
    const QString notPdf = dir_.filePath(QStringLiteral("old.qrp"));
    {
        QFile file(notPdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QRP report of another program");
    }
    TBoxAnswerer boxes({"OK", "OK"});
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        QVERIFY(!Window()->LoadFrom(foreign));
        QVERIFY(!Window()->LoadFrom(notPdf));
        QVERIFY(!Window()->LoadFrom(dir_.filePath(QStringLiteral("missing.pdf"))));
        QVERIFY(!Window()->HasLoadedFile());
        Window()->close();
    });
    report_->QREP->Preview();
    QCOMPARE(boxes.Seen().size(), 3);
    for (const TSeenBox& box : boxes.Seen())
        QCOMPARE(box.Caption, QStringLiteral("Error"));
}

// loadedFile selects what SaveTo() writes, the report's page or the file loaded into the window.
// ontoFifo selects what stands at the target path and so why the save has to fail.
void TestReportPreview::failedSaveKeepsTheOlderFile_data()
{
    QTest::addColumn<bool>("loadedFile");
    QTest::addColumn<bool>("ontoFifo");
    QTest::newRow("the page, past a file-size limit") << false << false;
    QTest::newRow("a loaded file, past a file-size limit") << true << false;
    QTest::newRow("the page, onto a FIFO") << false << true;
}

void TestReportPreview::failedSaveKeepsTheOlderFile()
{
    QFETCH(bool, loadedFile);
    QFETCH(bool, ontoFifo);
    FillAndPlace();
    QTemporaryDir dir;
    const QString loaded = dir.filePath(QStringLiteral("loaded.pdf"));
    QVERIFY(report_->QREP->SaveToPdf(loaded));
    const QString path = dir.filePath(QStringLiteral("older.pdf"));
    const QByteArray older = "%PDF-1.4 the older report\n";
    if (ontoFifo) {
        // Opening a FIFO to write waits for a reader, and there is none here, so a save that
        // simply opened the path would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }
    const QString again = dir.filePath(QStringLiteral("again.pdf"));

    TBoxAnswerer boxes({"OK"});
    // Each flag starts at the opposite of the expected result, so a body that never ran or stopped
    // early makes the test fail.
    bool saved = true;
    bool savedAgain = false;
    bool openedAgain = false;
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        if (loadedFile)
            QVERIFY(Window()->LoadFrom(loaded));
        {
            // Far below a page's size; the older file is shorter.
            std::unique_ptr<FileSizeLimit> limit;
            // The target's 26 bytes are well under the 1000 allowed, so an unchanged file is
            // possible while a new page is not. The limit is released at the end of the block,
            // before the second save.
            if (!ontoFifo)
                limit = std::make_unique<FileSizeLimit>(1000);
            saved = Window()->SaveTo(path);
        }
        // Without the limit the same save works, and gives a file Open accepts.
        savedAgain = Window()->SaveTo(again);
        openedAgain = Window()->LoadFrom(again);
        Window()->close();
    });
    report_->QREP->Preview();

    QVERIFY(!saved);
    QCOMPARE(boxes.Seen().size(), 1);
    QCOMPARE(boxes.Seen().front().Caption, QStringLiteral("Error"));
    struct stat st;
    // lstat looks at the entry itself, so a link put in the target's place would not pass for the
    // file or FIFO that was there.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    if (ontoFifo)
        QVERIFY(S_ISFIFO(st.st_mode));
    else
        QCOMPARE(ReadAll(path), older);
    // No half-written file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList({"again.pdf", "loaded.pdf", "older.pdf"}));
    QVERIFY(savedAgain);
    QVERIFY(openedAgain);
    if (loadedFile)
        QCOMPARE(ReadAll(again), ReadAll(loaded));
}

void TestReportPreview::openRefusesAnythingButARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO fed a saved report") << "fifo";
    QTest::newRow("a link to a device of endless bytes") << "zero";
    QTest::newRow("a saved report grown one byte past the limit") << "large";
}

// Each row offers something that has to be refused with one error box and nothing loaded. The FIFO
// and oversized rows start from a real saved report, so only the kind or size of the file can be
// the reason.
void TestReportPreview::openRefusesAnythingButARegularFile()
{
    QFETCH(QString, kind);
    FillAndPlace();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    std::unique_ptr<TFifoWriter> writer;
    QByteArray offered;
    if (kind == QLatin1String("fifo")) {
        // A report the preview would take, but for the kind of file it comes through.
        const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
        QVERIFY(report_->QREP->SaveToPdf(saved));
        offered = ReadAll(saved);
        writer = std::make_unique<TFifoWriter>(path, offered);
        QVERIFY(writer->Waiting());
    } else if (kind == QLatin1String("zero")) {
        const QString unavailable = LinkToDevice(path, TDevice::Zero);
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        // The variable is set only in the second program, which therefore passes over this block
        // and makes the real check. Without the test on it, each run would start another.
        if (!qEnvironmentVariableIsSet(kBoundedRun)) {
            // Should the kind go unchecked, the read stops at a bound instead of taking the
            // machine's memory: the row runs again in a program of its own under that bound.
            QProcess bounded;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(kBoundedRun), QStringLiteral("1"));
            bounded.setProcessEnvironment(environment);
            bounded.setProcessChannelMode(QProcess::MergedChannels);
            // Qt Test takes "function:row" as an argument and runs that row alone. The row's name
            // holds spaces, but no shell splits it, since it is passed as one list element.
            bounded.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("openRefusesAnythingButARegularFile:") + QString::fromLatin1(QTest::currentDataTag())});
            QVERIFY(bounded.waitForFinished(300000));
            const QByteArray output = bounded.readAll();
            QVERIFY2(bounded.exitStatus() == QProcess::NormalExit && bounded.exitCode() == 0, output.constData());
            // A skipped row also ends with exit code 0, so the output must show that the row
            // itself passed. This run then returns, as the check has been made in the other
            // program.
            QVERIFY2(output.contains("PASS   : TestReportPreview::openRefusesAnythingButARegularFile("), output.constData());
            return;
        }
    } else {
        // A report the preview would take, but for its size; sparse, it takes no room on the disk.
        QVERIFY(report_->QREP->SaveToPdf(path));
        QFile file(path);
        // ReadWrite keeps the report's bytes, where WriteOnly alone would empty the file on
        // opening. One byte over the limit is the smallest size that has to be refused, so a bound
        // off by one shows up.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(TQRStandardPreview::MaxFileBytes + 1));
    }
    TBoxAnswerer boxes({"OK"});
    bool opened = true;
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        opened = Window()->LoadFrom(path);
        QVERIFY(!Window()->HasLoadedFile());
        Window()->close();
    });
    report_->QREP->Preview();
    QVERIFY(!opened);
    QCOMPARE(boxes.Seen().size(), 1);
    QCOMPARE(boxes.Seen().front().Caption, QStringLiteral("Error"));
    // The kind was learnt without opening the FIFO: its writer still waits with the report.
    if (writer)
        QCOMPARE(writer->Collect(), offered);
}

// Two loops are nested here: the outer body runs in the preview's, and the inner one in the print
// dialog's, which starts when PrinterSetupBtn is triggered. The copy count set in the dialog must
// then reach both the report's settings and the printer of a later print.
void TestReportPreview::printerSetupStaysWithTheReport()
{
    FillAndPlace();
    const QString path = dir_.filePath(QStringLiteral("setup.pdf"));
    QFile::remove(path);
    Soon([&] {
        ClosePreviewOnExit closer{report_.get()};
        Soon([&] {
            RejectOnExit dismiss;
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->printer(), report_->QREP->PrinterSettings());
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QVERIFY(buttons);
            QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
            if (auto* copies = dialog->findChild<QSpinBox*>(QStringLiteral("copies")))
                copies->setValue(2);
            dialog->accept();
        });
        Button("PrinterSetupBtn")->trigger();
        Window()->close();
    });
    report_->QREP->Preview();
    QVERIFY(report_->QREP->PrinterChosen);
    QCOMPARE(report_->QREP->PrinterSettings()->copyCount(), 2);

    // The next print, from the main window, keeps what the setup chose.
    report_->QREP->PrinterSettings()->setOutputFileName(path);
    report_->QREP->Print();
    QCOMPARE(ReadPdfPages(path).size(), size_t(1));
    QCOMPARE(report_->QREP->CurrentPrinter()->copyCount(), 2);
}

// The field holds 150 when the print begins and is changed to 777, labels included, while the
// progress window is up. The file must hold 150 and not 777, which shows that neither the change
// nor the refused calls touched the job under way.
void TestReportPreview::printShowsProgressAndRefusesASecondPrint()
{
    Edit("IMPORTO")->setText("150");
    FillAndPlace();
    const QString path = dir_.filePath(QStringLiteral("print.pdf"));
    ChoosePdfFile(path);
    ProgressWatch watch;
    bool checked = false;
    watch.OnShow = [&](TQRProgressForm* progress) {
        QCOMPARE(progress->windowTitle(), QStringLiteral("Printing progress"));
        QVERIFY(progress->findChild<QPushButton*>(QStringLiteral("CancelBtn")));
        QVERIFY(!progress->isModal());
        // A second STAMPA meanwhile: refused, no second window, no message.
        Soon([&, progress] {
            QVERIFY(report_->QREP->Printing());
            QCOMPARE(Application->RoleHolder(), progress);
            Edit("IMPORTO")->setText("777");
            FillAndPlace();
            report_->QREP->Print();
            QVERIFY(report_->QREP->Printing());
            QVERIFY(!QApplication::activeModalWidget());
            // A preview meanwhile is refused too: the page under way stays as it is.
            report_->QREP->Preview();
            QVERIFY(!Window() || !Window()->isVisible());
            checked = true;
        });
    };
    const int before = activations_;
    report_->QREP->Print();
    QVERIFY(checked);
    QCOMPARE(watch.Shown, 1);
    QVERIFY(!report_->QREP->ProgressWindow()->isVisible());
    QVERIFY(!report_->QREP->Printing());
    // One activation in all: the refused second print and the refused preview must not add any of
    // their own.
    QTRY_COMPARE(activations_, before + 1);

    // The page as it stood when the print began.
    const std::vector<TPdfPage> pages = ReadPdfPages(path);
    QCOMPARE(pages.size(), size_t(1));
    QVERIFY(FindWord(pages[0], QStringLiteral("150")));
    QVERIFY(!FindWord(pages[0], QStringLiteral("777")));
}

void TestReportPreview::cancelStopsTheJob()
{
    FillAndPlace();
    const QString path = dir_.filePath(QStringLiteral("cancelled.pdf"));
    QFile::remove(path);
    ChoosePdfFile(path);
    ProgressWatch watch;
    watch.OnShow = [](TQRProgressForm* progress) {
        // Queued, so that the click comes once the window is up and Print() is running its loop,
        // where the cancellation can take effect.
        Soon([progress] { QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("CancelBtn")), Qt::LeftButton); });
    };
    TBoxAnswerer boxes;
    report_->QREP->Print();
    QCOMPARE(watch.Shown, 1);
    QVERIFY(!report_->QREP->ProgressWindow()->isVisible());
    QVERIFY(!QFile::exists(path));
    QVERIFY(boxes.Seen().isEmpty());
}

// init() has cleared PrinterChosen, so Print() has to look for a printer and finds none. It must
// return without a window, a message or a change of the role.
void TestReportPreview::noPrinterNothingHappens()
{
    // This program's scheduler does not exist: no printer at all.
    FillAndPlace();
    ProgressWatch watch;
    TBoxAnswerer boxes;
    const int before = activations_;
    report_->QREP->Print();
    QCOMPARE(watch.Shown, 0);
    // An activation that had been queued would run here, so the unchanged count below also rules
    // out a late one.
    QCoreApplication::processEvents();
    QCOMPARE(activations_, before);
    QCOMPARE(Application->RoleHolder(), form_.get());
    QVERIFY(boxes.Seen().isEmpty());
}

// Last: once the program is ending, no loop runs any more.
void TestReportPreview::programEndEndsPrintAndPreview()
{
    FillAndPlace();
    const QString path = dir_.filePath(QStringLiteral("ended.pdf"));
    QFile::remove(path);
    ChoosePdfFile(path);
    ProgressWatch watch;
    // The program is ended from inside the print's own loop. Print() must still return, and the
    // unfinished file must not remain.
    watch.OnShow = [](TQRProgressForm*) { Soon([] { Application->Terminate(); }); };
    report_->QREP->Print();
    QCOMPARE(watch.Shown, 1);
    QVERIFY(!QFile::exists(path));

    // The preview returns at once when the program is ending.
    report_->QREP->Preview();
    QVERIFY(Application->Terminated());
}

int main(int argc, char* argv[])
{
    // The bound is set before the application exists, so it covers all that is allocated later. If
    // it can't be set, the program ends with code 2 and the run that started it fails, instead of
    // reading endless bytes without a bound.
    if (qEnvironmentVariableIsSet(kBoundedRun) && !BoundAddressSpace())
        return 2;
    // Printing must never reach the machine's own scheduler, nor a user's default printer.
    TNoPrintSystem noPrintSystem;
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");
    TestReportPreview test;
    // The arguments go on to Qt Test, which is how the bounded run is told the one row it has to
    // execute.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportpreview.moc"

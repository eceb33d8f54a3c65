// STAMPA through a real print system: a private CUPS scheduler whose raw queue sends the job to
// a socket the test listens on, as a network printer would; the bytes it receives are checked.
#include "support/boxanswer.h"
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
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

std::unique_ptr<TCupsScheduler> scheduler;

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

    std::unique_ptr<TMainFixture> fixture_;
    std::unique_ptr<TQRFM> report_;
    QTemporaryDir dir_;
    size_t received_ = 0;
};

void TestReportCups::initTestCase()
{
    if (!TCupsScheduler::Available())
        QSKIP("cupsd is not installed (Debian's cups package)");
    scheduler = std::make_unique<TCupsScheduler>(true);
    QVERIFY2(scheduler->Started(), qPrintable(scheduler->Error()));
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
    QTest::addColumn<bool>("deleteQueue");
    QTest::addColumn<bool>("fromPreview");
    QTest::newRow("STAMPA, the default queue rejecting jobs") << false << false;
    QTest::newRow("STAMPA, the queue chosen in the setup deleted since") << true << false;
    QTest::newRow("the preview's Print, the default queue rejecting jobs") << false << true;
}

void TestReportCups::refusedPrintRaises()
{
    QFETCH(bool, deleteQueue);
    QFETCH(bool, fromPreview);
    FillSlip();
    if (deleteQueue) {
        // As an accepted printer setup leaves it: the printer is the report's from now on.
        QVERIFY(QRFM->QREP->CurrentPrinter());
        QRFM->QREP->PrinterChosen = true;
    }
    QVERIFY(deleteQueue ? scheduler->Admin(QStringLiteral("lpadmin"), {"-x", "slip"})
                        : scheduler->Admin(QStringLiteral("cupsreject"), {"slip"}));
    Undo undo{[deleteQueue] {
        QVERIFY(deleteQueue ? scheduler->AddQueue() : scheduler->Admin(QStringLiteral("cupsaccept"), {"slip"}));
    }};
    const int jobs = scheduler->Jobs().size();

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

    // The error box, once the progress window has gone; no job, nothing printed.
    QCOMPARE(watch.ProgressShown, 1);
    QCOMPARE(boxes.Seen().size(), 1);
    QCOMPARE(boxes.Seen().front().Icon, QMessageBox::Critical);
    QCOMPARE(watch.ProgressVisibleAtBox, QList<bool>({false}));
    QVERIFY(!QRFM->QREP->Printing());
    QCOMPARE(scheduler->Jobs().size(), jobs);
    QCOMPARE(scheduler->WaitForDocuments(received_ + 1, 0).size(), received_);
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

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");
    TestReportCups test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportcups.moc"

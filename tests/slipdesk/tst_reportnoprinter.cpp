// STAMPA where the print system has no printer at all: nothing is sent, nothing shows, and the
// main window is not activated anew.
#include "support/boxanswer.h"
#include "support/cupsscheduler.h"
#include "support/mainfixture.h"

#include "platform/application.h"
#include "platform/report.h"
#include "platform/reportprint.h"
#include "slipdesk/QREPU.h"

// Qt includes
#include <QPrinterInfo>
#include <QTest>

#include <memory>

namespace {

class CountShows : public QObject {
public:
    int Shown = 0;
    CountShows() { qApp->installEventFilter(this); }
    ~CountShows() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++Shown;
        return false;
    }
};

} // namespace

class TestReportNoPrinter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The setup installs cups for these tests: a missing tool is a failure, not a reason to skip.
        const QStringList missing = TCupsScheduler::MissingTools();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not installed, and needed for the private print scheduler: %1")
                                               .arg(missing.join(QStringLiteral(", ")))));
        scheduler_ = std::make_unique<TCupsScheduler>(false);
        if (!scheduler_->Refused().isEmpty())
            QSKIP(qPrintable(scheduler_->Refused()));
        QVERIFY2(scheduler_->Started(), qPrintable(scheduler_->Error()));
        scheduler_->UseInThisProcess();
    }

    void stampaDoesNothing()
    {
        TMainFixture fixture;
        TQRFM report;
        QRFM = &report;
        fixture.Show();
        QVERIFY(QPrinterInfo::availablePrinterNames().isEmpty());

        fixture.Ui()->CCNR->setText("12345678");
        // Offsets moved with the arrows and not saved: an activation would reload them.
        fixture.Ui()->Edit1->setText("7");
        fixture.Ui()->Edit2->setText("9");
        CountShows shows;
        TBoxAnswerer boxes;
        fixture.Ui()->StampaBtn->click();
        QCoreApplication::processEvents();

        QCOMPARE(shows.Shown, 0);
        QVERIFY(!report.QREP->ProgressWindow());
        QVERIFY(boxes.Seen().isEmpty());
        QCOMPARE(Application->RoleHolder(), fixture.Form());
        QCOMPARE(fixture.Ui()->Edit1->text(), QStringLiteral("7"));
        QCOMPARE(fixture.Ui()->Edit2->text(), QStringLiteral("9"));
        // The labels were filled and placed all the same.
        QCOMPARE(report.QRBAND->Label("QRCCNR1")->Caption(), QStringLiteral("12345678"));
        QCOMPARE(report.QRBAND->Label("QRCCNR1")->Top, 3 + 7);
        QCOMPARE(scheduler_->Jobs(), QStringList());
        QRFM = nullptr;
    }

    void cleanupTestCase() { scheduler_.reset(); }

private:
    std::unique_ptr<TCupsScheduler> scheduler_;
};

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Tarvuline 1Qev ver.3");
    TestReportNoPrinter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportnoprinter.moc"

// STAMPA and Preview as the main window's handlers run them.
#include "support/boxanswer.h"
#include "support/mainfixture.h"

#include "platform/report.h"
#include "platform/reportpreview.h"
#include "slipdesk/QREPU.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Clicks the main window's print buttons and checks what follows: the message boxes raised, the
// report's label captions, the preview window, the focus and the form's state. Each test builds
// the fixture before the report, so the report is destroyed first, then shows the form and fills
// in its fields. A click on Preview returns only after an opened preview has ended, so whatever
// must happen during it is queued on a zero timer beforehand.
const QString kPreviewRefused =
    QStringLiteral("Attenzione 1 campi C/Cn. e Intestazione 1 sono vuoti !\r Caricare i dati prima di Preview");

class TestPrintButtons : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so an exception handler set
    // during one run does not carry over to the next.
    void init() { Application->OnException = nullptr; }

    void previewNeedsAccountAndHolder_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("holder");
        QTest::newRow("no account") << "" << "Comune";
        QTest::newRow("no holder") << "12345678" << "";
        QTest::newRow("neither") << "" << "";
    }

    void previewNeedsAccountAndHolder()
    {
        QFETCH(QString, account);
        QFETCH(QString, holder);
        TMainFixture f;
        TQRFM report;
        f.Show();
        f.Ui()->CCNR->setText(account);
        f.Ui()->INTEST1->setText(holder);
        // Focus starts away from CCNR, so finding it there at the end shows that the refused click
        // moved it.
        f.Ui()->ESEG1->setFocus();
        const QString placeholder = report.QRBAND->Label("QRCCNR1")->Caption();
        // Must exist before the click, since it records the box raised while the click is being
        // handled.
        TBoxAnswerer boxes;
        f.Ui()->PreviewBtn->click();
        QCOMPARE(boxes.Seen().size(), 1);
        const TSeenBox& box = boxes.Seen()[0];
        // The \r counts as one character: 54 before it and 33 after it make 88.
        QCOMPARE(box.Text.size(), 88);
        QCOMPARE(box.Text, kPreviewRefused);
        QCOMPARE(box.Caption, QString("Tarvuline 1Qev ver.3"));
        QCOMPARE(box.Icon, QMessageBox::NoIcon);
        QCOMPARE(box.Buttons, QStringList({"OK"}));
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));
        QVERIFY(!report.QREP->PreviewWindow() || !report.QREP->PreviewWindow()->isVisible());
        // Nothing was filled: the labels keep the captions they had.
        QCOMPARE(report.QRBAND->Label("QRCCNR1")->Caption(), placeholder);
    }

    void previewOpensForABlankHolderAndReloadsOnClosing()
    {
        TMainFixture f;
        TQRFM report;
        f.Show();
        f.Ui()->CCNR->setText("12345678");
        // One space is enough to pass the check that refuses an empty holder.
        f.Ui()->INTEST1->setText(" ");
        f.Ui()->Edit1->setText("35");  // an arrow change not saved
        bool shown = false;
        // Fires inside the preview's event loop. The result goes into a flag checked after the
        // click, because a failing QVERIFY here would leave only the lambda, and the window still
        // has to be closed for the click to return.
        QTimer::singleShot(0, [&] {
            TQRStandardPreview* window = report.QREP->PreviewWindow();
            shown = window && window->isVisible();
            if (window)
                window->close();
        });
        f.Ui()->PreviewBtn->click();
        QVERIFY(shown);
        QCOMPARE(report.QRBAND->Label("QRCCNR11")->Caption(), QString("12345678"));
        // Its closing is an activation: the stored offsets come back.
        QTRY_COMPARE(f.Ui()->Edit1->text(), QString("0"));
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));
    }

    void chiudiEndsTheProgramDuringAPreview()
    {
        TMainFixture f;
        TQRFM report;
        f.Show();
        f.Ui()->CCNR->setText("12345678");
        f.Ui()->INTEST1->setText("Comune");
        // Queued first, so that Chiudi is pressed while the Preview click is still running.
        QTimer::singleShot(0, [&] { f.Ui()->ChiudiBtn->click(); });
        f.Ui()->PreviewBtn->click();
        // The preview's own loop has ended with the program's.
        QVERIFY(Application->Terminated());
        QVERIFY(!f.Form()->SlipFile.IsOpen());
    }

    void badOffsetStopsStampaAndPreview_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("STAMPA") << "StampaBtn";
        QTest::newRow("Preview") << "PreviewBtn";
    }

    void badOffsetStopsStampaAndPreview()
    {
        QFETCH(QString, button);
        TMainFixture f;
        TQRFM report;
        f.Show();
        f.Ui()->CCNR->setText("12345678");
        f.Ui()->INTEST1->setText("Comune");
        f.Ui()->Edit1->setText("abc");  // as a hand-edited settings file can leave it
        TBoxAnswerer boxes;
        // Looked up by object name, so one body serves both rows.
        f.Form()->findChild<QPushButton*>(button)->click();
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(boxes.Seen()[0].Caption, QString("Error"));
        QCOMPARE(boxes.Seen()[0].Text, QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  "));
        QVERIFY(!report.QREP->PreviewWindow() || !report.QREP->PreviewWindow()->isVisible());
        // The captions were filled before the placement failed.
        QCOMPARE(report.QRBAND->Label("QRINTEST1")->Caption(), QString("Comune"));
    }
};

} // namespace

SLIPDESK_TEST_MAIN(TestPrintButtons)

#include "tst_printbuttons.moc"

// The print offsets: Reset, Salva, the arrows and the reload at every activation.
#include "support/boxanswer.h"
#include "support/mainfixture.h"
#include "support/testfiles.h"

#include "platform/updown.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

namespace {

// Replaces the whole file and writes the bytes as given, with no newline translation, so a test
// chooses LF or CRLF itself. A failed QVERIFY here returns from this helper alone: the calling
// test is marked failed but runs on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class TestAlignment : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and each data row, so an exception handler set earlier
    // on the shared Application does not carry over.
    void init() { Application->OnException = nullptr; }

    void resetThenSaveWritesTheExactBytes()
    {
        TMainFixture f;
        f.Show();
        // Checked before the first save: showing the form must not create the file. With no file
        // to load, EditC shows 0.
        QVERIFY(!QFile::exists(f.SettingsFile()));
        QCOMPARE(f.Ui()->EditC->text(), QString("0"));
        f.Ui()->ResetBtn->click();
        QCOMPARE(f.Ui()->Edit1->text(), QString("15"));
        QCOMPARE(f.Ui()->Edit2->text(), QString("20"));
        QCOMPARE(f.Ui()->EditC->text(), QString("0"));
        f.Ui()->Salvaallbtn->click();
        QCOMPARE(ReadAll(f.SettingsFile()), QByteArray("[ALLINEA]\r\nEDITC=0\r\nEDIT1=15\r\nEDIT2=20\r\n"));

        // The arrows step from what the fields show; Salva keeps what they show then.
        QTest::mouseClick(f.Form()->findChild<TUpDown*>("UpDown1")->findChild<QWidget*>("up"), Qt::LeftButton);
        QTest::mouseClick(f.Form()->findChild<TUpDown*>("UpDown2")->findChild<QWidget*>("down"), Qt::LeftButton);
        f.Ui()->Salvaallbtn->click();
        // UpDown1 moves Edit1 by 5 (15 to 20) and UpDown2 moves Edit2 by 2 (20 to 18).
        QCOMPARE(ReadAll(f.SettingsFile()), QByteArray("[ALLINEA]\r\nEDITC=0\r\nEDIT1=20\r\nEDIT2=18\r\n"));
    }

    void handEditedFileIsReadAndRewritten()
    {
        TMainFixture f;
        // LF endings, lower-case names, blanks around a value, another key order and a foreign
        // section, none of which a save produces.
        WriteAll(f.SettingsFile(), "[other]\nx=1\n[allinea]\n edit2 = 4 \nEdit1=abc\neditc=7\n");
        f.Show();
        QCOMPARE(f.Ui()->Edit1->text(), QString("abc"));
        QCOMPARE(f.Ui()->Edit2->text(), QString("4"));
        QCOMPARE(f.Ui()->EditC->text(), QString("7"));
        f.Ui()->Salvaallbtn->click();
        // Saving writes the file anew: the [other] section is gone, names and order are the fixed
        // ones, and the text abc goes back unconverted.
        QCOMPARE(ReadAll(f.SettingsFile()), QByteArray("[ALLINEA]\r\nEDITC=7\r\nEDIT1=abc\r\nEDIT2=4\r\n"));
    }

    // A hand-edited value longer than a line edit holds by default shows whole and is saved back
    // whole.
    void longValuesAreNeitherCutNorLost()
    {
        TMainFixture f;
        // QLineEdit holds 32767 characters by default. These values have 40000 and 33000, so both
        // would be cut without a raised limit.
        const QByteArray editC(40000, 'c');
        const QByteArray edit1 = "1" + QByteArray(32999, '0');
        const QByteArray stored = "[ALLINEA]\r\nEDITC=" + editC + "\r\nEDIT1=" + edit1 + "\r\nEDIT2=4\r\n";
        WriteAll(f.SettingsFile(), stored);
        f.Show();
        QCOMPARE(f.Ui()->EditC->text().size(), editC.size());
        QCOMPARE(f.Ui()->Edit1->text().size(), edit1.size());
        f.Ui()->Salvaallbtn->click();
        QCOMPARE(ReadAll(f.SettingsFile()), stored);
    }

    void arrowStepFromAnOddText_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("after");
        // A whole number steps from itself and stays within the bounds; any other text steps
        // from the last position the arrows knew (15 here, as the layout sets it).
        QTest::newRow("inside") << "35" << +1 << "40";
        // One step down gives 500 - 5 = 495, which is then brought to the upper bound, 450.
        QTest::newRow("above the top") << "500" << -1 << "450";
        // The bound is applied after the step: -10 + 5 = -5 becomes 0. Bounding first would give 0
        // + 5 = 5.
        QTest::newRow("below the bottom") << "-10" << +1 << "0";
        QTest::newRow("not a number") << "abc" << +1 << "20";
        QTest::newRow("empty") << "" << -1 << "10";
    }

    void arrowStepFromAnOddText()
    {
        QFETCH(QString, shown);
        QFETCH(int, direction);
        QFETCH(QString, after);
        TMainFixture f;
        // The form is not shown here, so no activation reload replaces this text or moves the
        // position of 15.
        f.Ui()->Edit1->setText(shown);
        f.Form()->findChild<TUpDown*>("UpDown1")->Step(direction);
        QCOMPARE(f.Ui()->Edit1->text(), after);
    }

    void activationReloadsButNotAfterABox()
    {
        TMainFixture f;
        WriteAll(f.SettingsFile(), "[ALLINEA]\r\nEDITC=0\r\nEDIT1=25\r\nEDIT2=30\r\n");
        f.Show();
        QCOMPARE(f.Ui()->Edit1->text(), QString("25"));

        // Puts 15 in Edit1 against the stored 25, so that a reload after the box would be visible.
        f.Ui()->ResetBtn->click();
        TBoxAnswerer boxes;
        f.Ui()->CCNR->setFocus();
        QTest::keyClick(f.Ui()->CCNR, Qt::Key_A);  // the digit filter's box
        QCOMPARE(boxes.Seen().size(), 1);
        // Delivers any activation event still pending from the closed box before checking that no
        // reload took place.
        QCoreApplication::processEvents();
        QCOMPARE(f.Ui()->Edit1->text(), QString("15"));

        // The return from a non-modal window of the program undoes unsaved arrow changes.
        QWidget other;
        Application->AddRoleWindow(&other);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        other.close();
        // Activation arrives through the event loop, so the check polls until the stored 25
        // replaces the reset value.
        QTRY_COMPARE(f.Ui()->Edit1->text(), QString("25"));
        QCOMPARE(f.Ui()->Edit2->text(), QString("30"));
    }

    void salvaWhileAnotherWindowIsOpenStoresTheReloadedValues()
    {
        TMainFixture f;
        WriteAll(f.SettingsFile(), "[ALLINEA]\r\nEDITC=0\r\nEDIT1=25\r\nEDIT2=30\r\n");
        f.Show();
        QWidget other;
        Application->AddRoleWindow(&other);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        f.Ui()->Edit1->setText("100");  // tried while the other window is open
        // The click brings the main form back first, and that reload overwrites the 100 before the
        // save reads the fields. The stored 25 is therefore written again.
        QTest::mouseClick(f.Ui()->Salvaallbtn, Qt::LeftButton);
        QCOMPARE(ReadAll(f.SettingsFile()), QByteArray("[ALLINEA]\r\nEDITC=0\r\nEDIT1=25\r\nEDIT2=30\r\n"));
        other.hide();
    }

    void fileInTheWorkingFolderIsLeftAlone()
    {
        TMainFixture f;
        const QByteArray foreign = "[ALLINEA]\nEDIT1=99\nEDIT2=99\n";
        WriteAll(f.WorkPath("Allinea.ini"), foreign);
        f.Show();
        // Showing 0 and not 99 proves that the load ignores the file of this name in the working
        // folder.
        QCOMPARE(f.Ui()->Edit1->text(), QString("0"));
        f.Ui()->ResetBtn->click();
        f.Ui()->Salvaallbtn->click();
        QCOMPARE(ReadAll(f.WorkPath("Allinea.ini")), foreign);
        QVERIFY(QFile::exists(f.SettingsFile()));
    }

    void refusedSaveKeepsTheOldFile()
    {
        TMainFixture f;
        const QByteArray stored = "[ALLINEA]\r\nEDITC=0\r\nEDIT1=25\r\nEDIT2=30\r\n";
        WriteAll(f.SettingsFile(), stored);
        f.Show();
        // Root ignores permission bits: a path under a regular file refuses the save.
        f.Form()->SettingsPath = f.SettingsFile() + "/Allinea.ini";
        f.Ui()->ResetBtn->click();
        TBoxAnswerer boxes;
        f.Ui()->Salvaallbtn->click();
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(boxes.Seen()[0].Caption, QString("Error"));
        QCOMPARE(boxes.Seen()[0].Text, QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  "));
        QCOMPARE(ReadAll(f.SettingsFile()), stored);
        // The fields keep the reset values after the failed save: closing the error box does not
        // reload the stored 25.
        QCOMPARE(f.Ui()->Edit1->text(), QString("15"));
    }
};

} // namespace

SLIPDESK_TEST_MAIN(TestAlignment)
#include "tst_alignment.moc"

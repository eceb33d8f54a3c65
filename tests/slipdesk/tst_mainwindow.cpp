// The main window's start, layout, activation rule, saving and end.
#include "support/boxanswer.h"
#include "support/mainfixture.h"

#include "clock/CClock.h"
#include "platform/edit.h"
#include "platform/listbox.h"
#include "platform/messagebox.h"
#include "platform/updown.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <limits>

namespace {

// The comparison is exact, so the carriage return and the two blanks at the end count as part of
// the expected message.
const QString kErrorBoxText = QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  ");

// The thirteen fields, filled as an operator would.
void FillSlip(Ui::TMainFM* ui)
{
    // Eight digits, exactly what CCNR accepts from typing.
    ui->CCNR->setText("12345678");
    ui->IMPORTO->setText("150");
    ui->CENTES->setText("00");
    // The accented last letter lets the save test see how a character outside ASCII ends up in the
    // archive.
    ui->INTEST1->setText(QString::fromUtf8("Comune di Città"));
    ui->INTEST2->setText("Ufficio tributi");
    ui->CAUSAL1->setText("Tassa rifiuti");
    ui->CAUSAL2->setText("Rata 1");
    ui->ESEG1->setText("Mario Rossi");
    // Empty on purpose: ESEG2 is not among the six required fields, so a slip filled this way
    // still saves.
    ui->ESEG2->setText("");
    ui->VIA->setText("Via Roma 1");
    ui->CAP->setText("00100");
    ui->LOCAL->setText("Roma");
    ui->IMPLETT->setText("#centocinquanta/00#");
}

// Each test builds its own TMainFixture and sets the archive up through it before looking at the
// form. Where message boxes are expected, a TBoxAnswerer has to exist before the action that opens
// them, because a modal box holds up the calling line until it is answered. Queued answers are
// used in order, one per box, and Seen() keeps what each box showed.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test runs init before every test function and every data row. Application outlives a
        // single test, so a handler set during one would otherwise still be in place for the next.
        Application->OnException = nullptr;
    }

    // Qt Test pairs this with layoutTable by the _data suffix. The lambda streams its values in
    // the order of the columns, so a new column must be added at the same position in both, with
    // the type that QFETCH names.
    void layoutTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<bool>("readOnly");
        // name, parent, left/top/width/height, text, MaxLength, ReadOnly
        auto row = [](const char* n, const char* p, QRect g, const QString& t, int m = 0, bool ro = false) {
            QTest::newRow(n) << QString(n) << QString(p) << g << t << m << ro;
        };
        // Positions are relative to the parent named in the row, so a field inside a group box
        // counts from that box's corner and not from the window's.
        row("CCNR", "MainFM", {96, 8, 81, 21}, "", 8);
        row("IMPORTO", "MainFM", {304, 8, 81, 21}, "00", 5);
        row("CENTES", "MainFM", {408, 8, 41, 21}, "00", 2);
        row("IMPLETT", "MainFM", {112, 32, 337, 21}, "", 50, true);
        row("INTEST1", "GroupBox2", {8, 16, 330, 21}, "", 34);
        row("INTEST2", "GroupBox2", {8, 40, 330, 21}, "", 34);
        row("CAUSAL1", "GroupBox3", {8, 16, 330, 21}, "", 45);
        row("CAUSAL2", "GroupBox3", {8, 40, 329, 21}, "", 45);
        row("ESEG1", "GroupBox1", {8, 16, 233, 21}, "", 23);
        row("ESEG2", "GroupBox1", {8, 40, 233, 21}, "", 23);
        row("VIA", "GroupBox1", {40, 64, 201, 21}, "", 23);
        row("CAP", "GroupBox1", {8, 104, 57, 21}, "", 5);
        row("LOCAL", "GroupBox1", {88, 104, 153, 21}, "", 17);
        // 15 and 20 are the texts before the window is first shown; the first activation replaces
        // them, as windowAndStartState checks.
        row("Edit1", "MainFM", {359, 73, 30, 21}, "15", 0, true);
        row("Edit2", "MainFM", {359, 97, 30, 21}, "20", 0, true);
        row("ChiudiBtn", "MainFM", {430, 293, 75, 26}, "CHIUDI");
        row("SalvaBtn", "MainFM", {262, 293, 75, 26}, "SALVA");
        row("MostraBtn", "MainFM", {262, 261, 75, 26}, "MOSTRA");
        row("ModificaBtn", "MainFM", {430, 229, 75, 26}, "MODIFICA");
        row("Cancellabtn", "MainFM", {430, 261, 75, 26}, "CANCELLA");
        row("INFOBTN", "MainFM", {262, 229, 75, 26}, "INFO");
        row("StampaBtn", "MainFM", {262, 200, 243, 25}, "STAMPA");
        row("ResetBtn", "MainFM", {360, 128, 70, 17}, "Reset");
        row("Salvaallbtn", "MainFM", {434, 128, 70, 17}, "Salva");
        row("PreviewBtn", "MainFM", {360, 170, 145, 25}, "Preview");
        row("GroupBox1", "MainFM", {0, 192, 249, 129}, "ESEGUITO DA");
        row("GroupBox2", "MainFM", {8, 56, 345, 65}, "INTESTATO A");
        row("GroupBox3", "MainFM", {8, 125, 345, 65}, "CAUSALE");
        row("ListBox1", "MainFM", {0, 328, 505, 138}, "");
        // The arrows sit flush against their field: Edit1 starts at 359 and is 30 wide, which
        // gives the left edge 389. UpDown2 and Edit2 line up the same way.
        row("UpDown1", "MainFM", {389, 73, 16, 21}, "");
        row("UpDown2", "MainFM", {389, 97, 16, 21}, "");
        row("Clock1", "MainFM", {352, 248, 66, 66}, "");
        row("Panel1", "MainFM", {360, 154, 145, 5}, "");
        row("Label10", "MainFM", {360, 56, 137, 13}, "-----Allineamento stampante-----");
        row("Label7", "GroupBox1", {152, 88, 27, 13}, QString::fromUtf8("Città"));
    }

    // Runs once per row with a fresh form that is never shown, so the first activation cannot
    // change the texts before they are compared.
    void layoutTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        QFETCH(bool, readOnly);

        TMainFixture f;
        QWidget* w = f.Form()->findChild<QWidget*>(name);
        // QVERIFY leaves the function on failure, so a misspelt name fails here instead of
        // dereferencing null below.
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        if (qobject_cast<QLabel*>(w) && name != "Label10")
            QCOMPARE(w->pos(), geometry.topLeft());  // labels size themselves to their text
        else
            QCOMPARE(w->geometry(), geometry);
        // Only the branch that fits the widget's type looks at the text; limit and read-only state
        // are compared for edits alone. A widget of none of these types, such as the list box, is
        // checked for parent and geometry only, and the text in its row is ignored.
        if (auto* edit = qobject_cast<TEdit*>(w)) {
            QCOMPARE(edit->text(), text);
            QCOMPARE(edit->MaxLength(), maxLength);
            QCOMPARE(edit->isReadOnly(), readOnly);
            // The limit is ours, never Qt's own, which would cut text the program sets.
            QCOMPARE(edit->maxLength(), std::numeric_limits<int>::max());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            QCOMPARE(button->text(), text);
            // Reset and Salva are exempt from the bold check, and their weight is not tested
            // either way.
            QVERIFY(button->font().bold() || name == "ResetBtn" || name == "Salvaallbtn");
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QCOMPARE(group->title(), text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            QCOMPARE(label->text(), text);
        }
    }

    // The checks before Show see the form as constructed; those after it see what the first
    // activation has done. Visibility belongs in the second half, since a child of a hidden window
    // never reports itself visible.
    void windowAndStartState()
    {
        TMainFixture f;
        TMainFM* form = f.Form();
        QCOMPARE(form->windowTitle(),
            QString("   CONTI CORRENTI POSTALI-   Tarvuline mod.TD123   ad 1 ricevuta    zorvelin"));
        QCOMPARE(form->size(), QSize(509, 474));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        // An ordinary top-level window, not a dialog, that taskbars name by the program's title.
        QCOMPARE(form->windowType(), Qt::Window);
        QVERIFY(!form->parentWidget());
        QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form->windowIconText(), QString("Tarvuline 1Qev ver.3"));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(0, 0, 128));
        // family() returns the name that was asked for, not the font found for it, so this holds
        // on a machine without that font.
        QCOMPARE(form->font().family(), QString("MS Sans Serif"));
        QVERIFY(!form->windowIcon().isNull());
        QCOMPARE(f.Ui()->Clock1->ClkArrowColor(), clNavy);
        QCOMPARE(f.Ui()->Clock1->ClkFaceColor(), clWindowFrame);
        QVERIFY(f.Ui()->Clock1->SecArrow());
        QCOMPARE(f.Ui()->Clock1->DifHour(), 0);
        QCOMPARE(f.Ui()->CCNR->toolTip(), QString("Per spostarsi al campo successivo usare il tasto TAB"));

        f.Show();
        QVERIFY(!f.Ui()->ModificaBtn->isVisible());
        QVERIFY(!f.Ui()->Cancellabtn->isVisible());
        QVERIFY(!f.Ui()->EditC->isVisible());
        for (const char* shown : {"SalvaBtn", "MostraBtn", "ChiudiBtn", "ListBox1", "CCNR", "Edit1", "Clock1"})
            QVERIFY2(form->findChild<QWidget*>(shown)->isVisible(), shown);
        // A new archive, 0 bytes, and the first activation: focus in CCNR, offsets of no file.
        QCOMPARE(QFileInfo(f.WorkPath("Quenel3.qnl")).size(), 0);
        // The form's focusWidget() is the child the window remembers, whether or not the window is
        // active. The cast is there because QCOMPARE wants the same type on both sides.
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));
        // The form was constructed with 15 and 20; with no file of offsets to read, activation
        // puts 0 in both.
        QCOMPARE(f.Ui()->Edit1->text(), QString("0"));
        QCOMPARE(f.Ui()->Edit2->text(), QString("0"));
        QCOMPARE(f.Ui()->EditC->text(), QString("0"));
    }

    void tabChain()
    {
        TMainFixture f;
        f.Show();
        // CCNR stands at both ends so that the last step proves the wrap-around. Buttons left out
        // of the list, such as SalvaBtn, must be skipped by Tab; one that starts taking Tab focus
        // breaks the walk at that point.
        const QStringList chain = {"CCNR", "IMPORTO", "CENTES", "INTEST1", "INTEST2", "CAUSAL1", "CAUSAL2",
            "ESEG1", "ESEG2", "VIA", "CAP", "LOCAL", "StampaBtn", "ListBox1", "PreviewBtn", "CCNR"};
        f.Ui()->CCNR->setFocus();
        for (int i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), chain[i]);
        }
        // The forward walk ended on the closing CCNR, so the way back starts one entry earlier, at
        // PreviewBtn, and finishes on the first CCNR.
        for (int i = chain.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget()->objectName(), chain[i]);
        }
    }

    void enterPressesTheFocusedButton()
    {
        // The function passed to the fixture runs before the form opens its archive, so the form
        // starts with this one record in place.
        TMainFixture f([] { TMainFixture::WriteArchive("Quenel3.qnl", {TMainFixture::Record(0, "A")}); });
        f.Show();
        Ui::TMainFM* ui = f.Ui();

        // Preview, reached by Shift+Tab from CCNR: with the fields empty, its plain box.
        ui->CCNR->setFocus();
        QTest::keyClick(ui->CCNR, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->PreviewBtn));
        TBoxAnswerer boxes;
        QTest::keyClick(ui->PreviewBtn, Qt::Key_Return);
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(boxes.Seen()[0].Text, QStringLiteral("Attenzione 1 campi C/Cn. e Intestazione 1 sono vuoti !\r"
                                                      " Caricare i dati prima di Preview"));
        // The box took the activation away. Pending events are handled and the window is made
        // active again, since QApplication::focusWidget() below depends on an active window.
        QCoreApplication::processEvents();
        f.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.Form()));

        // MOSTRA, given the focus by the program, relists on the keypad's Enter.
        ui->ListBox1->clear();
        // The list was just emptied, so a count of 1 afterwards can only come from the button's
        // handler having run.
        ui->MostraBtn->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->MostraBtn));
        // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so each needs
        // its own check.
        QTest::keyClick(ui->MostraBtn, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(ui->ListBox1->count(), 1);
        QCOMPARE(boxes.Seen().size(), 1);
        // No button became a default one on the way.
        for (QPushButton* button : f.Form()->findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
    }

    void maxLengthLimitsTypingOnly()
    {
        TMainFixture f;
        f.Show();
        TEdit* ccnr = f.Ui()->CCNR;
        ccnr->setFocus();
        // Nine digits against a limit of eight: the ninth is dropped and the first eight stay.
        QTest::keyClicks(ccnr, "123456789");
        QCOMPARE(ccnr->text(), QString("12345678"));
        TEdit* eseg = f.Ui()->ESEG1;
        eseg->setFocus();
        QTest::keyClicks(eseg, "abcdefghijklmnopqrstuvwxyz");
        QCOMPARE(eseg->text().size(), 23);
        // Text the program sets shows whole.
        const QString words = "#cinquantaquattromilaquattrocentocinquantaquattro/00#";
        f.Ui()->IMPLETT->setText(words);
        QCOMPARE(f.Ui()->IMPLETT->text(), words);
        QTest::keyClicks(f.Ui()->IMPLETT, "x");
        QCOMPARE(f.Ui()->IMPLETT->text(), words);
        // Edit1 is read-only as well, so the 0 from the first activation stays.
        QTest::keyClicks(f.Ui()->Edit1, "7");
        QCOMPARE(f.Ui()->Edit1->text(), QString("0"));
    }

    void upDownArrows()
    {
        TMainFixture f;
        f.Show();
        auto* up1 = f.Form()->findChild<TUpDown*>("UpDown1");
        auto* up2 = f.Form()->findChild<TUpDown*>("UpDown2");
        // The first activation left both fields at 0; Reset brings back 15 and 20 and gives the
        // clicks a known start.
        f.Ui()->ResetBtn->click();
        QCOMPARE(f.Ui()->Edit1->text(), QString("15"));
        QCOMPARE(f.Ui()->Edit2->text(), QString("20"));
        QWidget* upArrow = up1->findChild<QWidget*>("up");
        QWidget* downArrow = up1->findChild<QWidget*>("down");
        // A hundred clicks are more than the range needs, so the result shows the upper limit,
        // 450, and the loop after it the lower one, 0.
        for (int i = 0; i < 100; ++i)
            QTest::mouseClick(upArrow, Qt::LeftButton);
        QCOMPARE(f.Ui()->Edit1->text(), QString("450"));
        for (int i = 0; i < 100; ++i)
            QTest::mouseClick(downArrow, Qt::LeftButton);
        QCOMPARE(f.Ui()->Edit1->text(), QString("0"));
        // Each step starts from the number the field shows.
        f.Ui()->Edit2->setText("7");
        // This control moves by 2, from 7 to 9. Two presses of Down then give 7 and 5.
        up2->Step(+1);
        QCOMPARE(f.Ui()->Edit2->text(), QString("9"));
        // The Up and Down keys step while the field has the focus.
        f.Ui()->Edit2->setFocus();
        QTest::keyClick(f.Ui()->Edit2, Qt::Key_Down);
        QTest::keyClick(f.Ui()->Edit2, Qt::Key_Down);
        QCOMPARE(f.Ui()->Edit2->text(), QString("5"));
        // Thirty steps of 2 from 5 would reach 65. The value goes up to 49, and the next step
        // lands on the limit of 50 rather than being refused.
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(f.Ui()->Edit2, Qt::Key_Up);
        QCOMPARE(f.Ui()->Edit2->text(), QString("50"));
    }

    void saveDeclined_data()
    {
        QTest::addColumn<QString>("answer");
        // Three ways of saying no to the question; the rows expect the same outcome from each.
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close button") << "Close";
    }

    void saveDeclined()
    {
        QFETCH(QString, answer);
        TMainFixture f;
        f.Show();
        FillSlip(f.Ui());
        // The first answer goes to the question, the second to the warning that follows a refusal.
        // Both boxes open inside the click below, which returns only when they are closed.
        TBoxAnswerer boxes({answer, "OK"});
        f.Ui()->SalvaBtn->click();
        QCOMPARE(boxes.Seen().size(), 2);
        const TSeenBox& ask = boxes.Seen()[0];
        QCOMPARE(ask.Caption, QString("Confirm"));
        QCOMPARE(ask.Text, QString("Volete salvare i dati ?"));
        QCOMPARE(ask.Icon, QMessageBox::Question);
        // The list is compared in order, so OK must come before Cancel.
        QCOMPARE(ask.Buttons, QStringList({"OK", "Cancel"}));
        QCOMPARE(ask.DefaultButton, QString("OK"));
        const TSeenBox& warn = boxes.Seen()[1];
        QCOMPARE(warn.Caption, QString("Warning"));
        QCOMPARE(warn.Text, QString("Volete annullare il salvataggio"));
        QCOMPARE(warn.Icon, QMessageBox::Warning);
        QCOMPARE(warn.Buttons, QStringList({"OK"}));
        // FillSlip does not move the focus, so it is the refusal that puts it in ESEG1. Nothing is
        // written and the typed slip stays.
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->ESEG1));
        QCOMPARE(f.Records().size(), size_t(0));
        QCOMPARE(f.Ui()->CCNR->text(), QString("12345678"));
    }

    void saveRequiresSixFields_data()
    {
        QTest::addColumn<QString>("empty");
        // These names serve both as row labels and as object names for findChild, so they must
        // match the form exactly.
        for (const char* name : {"CCNR", "INTEST1", "ESEG1", "VIA", "CAP", "LOCAL"})
            QTest::newRow(name) << QString(name);
    }

    void saveRequiresSixFields()
    {
        QFETCH(QString, empty);
        TMainFixture f;
        f.Show();
        FillSlip(f.Ui());
        // One field is emptied while the other five required ones stay filled, so the refusal can
        // be due to that field alone.
        f.Form()->findChild<TEdit*>(empty)->clear();
        // The question comes first and the fields are checked only after it is confirmed, hence
        // two boxes.
        TBoxAnswerer boxes({"OK", "OK"});
        f.Ui()->SalvaBtn->click();
        QCOMPARE(boxes.Seen().size(), 2);
        QCOMPARE(boxes.Seen()[1].Caption, QString("Error"));
        QCOMPARE(boxes.Seen()[1].Icon, QMessageBox::Critical);
        QCOMPARE(boxes.Seen()[1].Text,
            QString::fromUtf8("Impossibile salvare i dati, nessun campo può essere lasciato vuoto !"));
        // The focus goes to CCNR whichever field was empty, and the other texts are kept for
        // another try.
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));
        QCOMPARE(f.Records().size(), size_t(0));
        QCOMPARE(f.Ui()->INTEST2->text(), QString("Ufficio tributi"));
    }

    void saveAppendsTheRecord()
    {
        // Records 1, 3 and 5 get the third argument as true, and the list leaves them out: of the
        // seven, it shows 0, 2, 4 and 6. The expected count of 4 further down rests on this.
        TMainFixture f([] {
            std::vector<TSlipRecord> seven;
            for (int i = 0; i < 7; ++i)
                seven.push_back(TMainFixture::Record(i, "old", i % 2 == 1));
            TMainFixture::WriteArchive("Quenel3.qnl", seven);
        });
        f.Show();
        FillSlip(f.Ui());
        f.Ui()->VIA->setText("   ");  // blanks count as filled
        f.Ui()->IMPLETT->setText("#cinquantaquattromilaquattrocentocinquantaquattro/00#");
        // Enter takes the box's default button, which is OK, so this one answer confirms the save.
        // A save that works shows no second box.
        TBoxAnswerer boxes({"Enter"});
        f.Ui()->SalvaBtn->click();
        QCOMPARE(boxes.Seen().size(), 1);

        const auto records = f.Records();
        QCOMPARE(records.size(), size_t(8));
        // The new record comes last, at index 7 after the seven old ones, and its Number text is
        // that same zero-based position.
        const TSlipRecord& rec = records[7];
        QCOMPARE(rec.Bytes[0], 1);
        QCOMPARE(rec.Bytes[1], ' ');
        QCOMPARE(rec.Text(TSlipField::Number), std::string("7"));
        QCOMPARE(rec.Text(TSlipField::Account), std::string("12345678"));
        // The accented letter is stored as the single byte E0, not as the two bytes it has in
        // UTF-8.
        QCOMPARE(rec.Text(TSlipField::Holder1), std::string("Comune di Citt\xE0"));
        QCOMPARE(rec.Text(TSlipField::Payer2), std::string());
        // Blanks are written as typed, not trimmed to an empty text.
        QCOMPARE(rec.Text(TSlipField::Street), std::string("   "));
        QCOMPARE(rec.Text(TSlipField::PostCode), std::string("00100"));
        // The amount in letters keeps its first 45 characters.
        QCOMPARE(rec.Text(TSlipField::AmountWords), std::string("#cinquantaquattromilaquattrocentocinquantaqua"));
        // Bytes 9 to 32: the payer's length byte and text.
        QCOMPARE(rec.Bytes[9], 11);
        QCOMPARE(std::string(reinterpret_cast<const char*>(&rec.Bytes[10]), 11), std::string("Mario Rossi"));

        // A completed save empties the fields it stored, ready for the next slip.
        for (const auto& field : f.Form()->SlipFields())
            QVERIFY2(field.Edit->text().isEmpty(), qPrintable(field.Edit->objectName()));
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->ESEG1));
        // Saving does not rebuild the list.
        QCOMPARE(f.Ui()->ListBox1->count(), 4);

        // At once again, with nothing typed: the required fields are missing.
        boxes.Clear();
        // Clear() comes first so that Seen() counts only the boxes of this second save: the
        // question and the error.
        boxes.Queue("OK");
        boxes.Queue("OK");
        f.Ui()->SalvaBtn->click();
        QCOMPARE(boxes.Seen().size(), 2);
        QCOMPARE(boxes.Seen()[1].Caption, QString("Error"));
        QCOMPARE(f.Records().size(), size_t(8));
    }

    void archiveErrorReachesTheErrorBox()
    {
        TMainFixture f;
        f.Show();
        FillSlip(f.Ui());
        // The archive goes away under the program: the append fails with code 103.
        f.Form()->SlipFile.CloseSlipFile();
        TBoxAnswerer boxes({"OK", "OK"});
        f.Ui()->SalvaBtn->click();
        QCOMPARE(boxes.Seen().size(), 2);
        const TSeenBox& error = boxes.Seen()[1];
        QCOMPARE(error.Caption, QString("Error"));
        QCOMPARE(error.Icon, QMessageBox::Critical);
        QCOMPARE(error.Text, kErrorBoxText);
        QCOMPARE(error.Buttons, QStringList({"OK"}));
        // The handler stopped at the failure: the fields keep the slip.
        QCOMPARE(f.Ui()->CCNR->text(), QString("12345678"));
    }

    void failedStart()
    {
        // A folder where the archive should be: it can be neither opened nor created.
        TBoxAnswerer boxes;
        TMainFixture f([] { QDir().mkdir("Quenel3.qnl"); });
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(boxes.Seen()[0].Caption, QString("Tarvuline 1Qev ver.3"));
        QCOMPARE(boxes.Seen()[0].Icon, QMessageBox::Critical);
        QCOMPARE(boxes.Seen()[0].Text, QString("File access denied."));
        f.Show();
        // The second box comes from the activation, which runs through the event loop, so the
        // count is polled instead of read once.
        QTRY_COMPARE(boxes.Seen().size(), 2);
        // The first activation's rebuild fails in the platform's box too; offsets not loaded.
        QCOMPARE(boxes.Seen()[1].Caption, QString("Tarvuline 1Qev ver.3"));
        QCOMPARE(boxes.Seen()[1].Text, QString("File access denied."));
        // In a normal start these two buttons are hidden. Here the rebuild stops at the error
        // before it gets that far, and since the offsets are loaded after it, 15 and 20 also
        // remain.
        QVERIFY(f.Ui()->ModificaBtn->isVisible());
        QVERIFY(f.Ui()->Cancellabtn->isVisible());
        QCOMPARE(f.Ui()->Edit1->text(), QString("15"));
        QCOMPARE(f.Ui()->Edit2->text(), QString("20"));
        QVERIFY(QFileInfo(f.WorkPath("Quenel3.qnl")).isDir());
        // With no archive open, a save fails in the platform's box with its own message.
        FillSlip(f.Ui());
        // The save adds two boxes to the two already seen: the question, answered by this OK, and
        // then the error, at index 3.
        boxes.Queue("OK");
        f.Ui()->SalvaBtn->click();
        QCOMPARE(boxes.Seen().size(), 4);
        QCOMPARE(boxes.Seen()[3].Text, QString("I/O error 103."));
        // The close still ends the program.
        f.Ui()->ChiudiBtn->click();
        QVERIFY(Application->Terminated());
    }

    // Reloading is tied to the role moving back to the main window, not to every activation event.
    // The test plants values that a reload would wipe, such as a selected row or a number in
    // Edit1, and then looks whether they survive.
    void activationRule()
    {
        TMainFixture f([] { TMainFixture::WriteArchive("Quenel3.qnl", {TMainFixture::Record(0, "A")}); });
        f.Show();
        QCOMPARE(f.Ui()->ListBox1->count(), 1);

        // A stand-in for the program's non-modal windows.
        QWidget other;
        other.setWindowTitle("stand-in");
        other.resize(200, 100);
        Application->AddRoleWindow(&other);

        // A message box closing reloads nothing.
        f.Ui()->ListBox1->setCurrentRow(0);
        f.Ui()->Edit1->setText("35");
        TBoxAnswerer boxes;
        MessageDlg("x", TMsgDlgType::mtWarning, mbOK);
        QCoreApplication::processEvents();
        QCOMPARE(f.Ui()->ListBox1->ItemIndex(), 0);
        QCOMPARE(f.Ui()->Edit1->text(), QString("35"));

        // A switch to another application and back leaves the role with the main window.
        QEvent deactivate(QEvent::WindowDeactivate);
        // The events are sent straight to the form to imitate leaving for another program and
        // returning; no registered window takes the role in between.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(f.Form(), &deactivate);
        QApplication::sendEvent(f.Form(), &activate);
        QCoreApplication::processEvents();
        QCOMPARE(f.Ui()->Edit1->text(), QString("35"));

        // The return from the other window reloads list and offsets and puts the focus in CCNR.
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(Application->RoleHolder(), &other);
        // The focus is moved away from CCNR first, so that finding it there afterwards proves the
        // activation put it back.
        f.Ui()->ESEG1->setFocus();
        f.Ui()->CCNR->setText("123");
        other.hide();
        // Hiding the window does not reload at once; the work follows through the event loop, so
        // the test waits for it.
        QTRY_COMPARE(f.Ui()->Edit1->text(), QString("0"));
        // Given the focus by the program, the field has its whole text selected.
        QCOMPARE(f.Ui()->CCNR->selectedText(), QString("123"));
        QCOMPARE(f.Ui()->ListBox1->ItemIndex(), -1);
        QCOMPARE(Application->RoleHolder(), f.Form());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));

        // A click into the main window while the other one stays open: the activation runs
        // first, then the click reaches its control.
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        f.Ui()->Edit1->setText("40");
        // -1 is never shown by the field, so it would mean the click did not arrive. A value of 40
        // would mean the click ran before the activation had reloaded the offsets; 0 is the right
        // order.
        int offsetsAtClick = -1;
        QObject::connect(f.Ui()->MostraBtn, &QPushButton::clicked, [&] { offsetsAtClick = f.Ui()->Edit1->text().toInt(); });
        QTest::mouseClick(f.Ui()->MostraBtn, Qt::LeftButton);
        QCOMPARE(offsetsAtClick, 0);
        QCOMPARE(Application->RoleHolder(), f.Form());
        other.hide();
        QTRY_COMPARE(Application->RoleHolder(), f.Form());

        // A window opened from the other one (a print's progress from the preview) hands the
        // role back to it, not to the main window.
        QWidget progress;
        Application->AddRoleWindow(&progress);
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // The marker 45 must outlive the progress window, because the role goes back to the other
        // window and the main one has no reason to reload.
        f.Ui()->Edit1->setText("45");
        progress.show();
        QCOMPARE(Application->RoleHolder(), &progress);
        progress.hide();
        // Gives a reload that was wrongly queued the chance to run before the marker is checked.
        QCoreApplication::processEvents();
        QCOMPARE(Application->RoleHolder(), &other);
        QCOMPARE(f.Ui()->Edit1->text(), QString("45"));
        // Only now does the role return to the main window, and the reload replaces 45 with 0.
        other.hide();
        QTRY_COMPARE(f.Ui()->Edit1->text(), QString("0"));
    }

    void closeEndsTheProgram()
    {
        TMainFixture f;
        f.Show();
        f.Form()->close();
        // The form object is still there after close(), so its archive can be asked whether it was
        // closed.
        QVERIFY(!f.Form()->SlipFile.IsOpen());
        QVERIFY(Application->Terminated());
    }
};

} // namespace

// The class with Q_OBJECT is defined in this .cpp, so the code moc generates for it has to be
// included here, after the definition, for the test slots to be found and linked.
SLIPDESK_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

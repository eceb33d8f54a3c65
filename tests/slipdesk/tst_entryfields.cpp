// The amount-in-letters field and the four digit-only fields, driven through the keyboard.
#include "support/boxanswer.h"
#include "support/closepreview.h"
#include "support/mainfixture.h"

#include "platform/edit.h"
#include "platform/messagebox.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "slipdesk/QREPU.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// The text is compared whole, so the carriage return and the two blanks at the end are part of
// what the box must show.
const QString kErrorBoxText = QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  ");
const QString kDigitsOnly = QStringLiteral("Accetto solo valori numerici !!");
// Put into IMPLETT before an entry as a marker. If it is still there afterwards, the handler left
// the field alone, which an empty start could not tell apart from a field that was cleared.
const QString kBefore = QStringLiteral("#prima/00#");
// A point of the main window where no control lies.
const QPoint kBackground(480, 40);

// The tests that loop over these fields hold all four to the same rule, although their length
// limits differ, so expected values there depend on MaxLength() or use text set by the program.
QList<TEdit*> DigitFields(Ui::TMainFM* ui)
{
    return {ui->CCNR, ui->IMPORTO, ui->CENTES, ui->CAP};
}

// Tab from CENTES into INTEST1, as the operator moves on after the cents.
void TabIntoHolder(Ui::TMainFM* ui)
{
    // The focus goes to CENTES first so that the Tab starts from there. Sending a real key lets Qt
    // move the focus along the tab order, where a direct setFocus on INTEST1 would test another
    // way in.
    ui->CENTES->setFocus();
    QTest::keyClick(ui->CENTES, Qt::Key_Tab);
}

// A key press with the text the platform gives it, not the one QTest would make up.
void PressWithText(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    // Click sends a press and a release, and the whole text travels in one key event, even when it
    // holds several characters or is a control character.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key(key), text, mods);
}

// A closing box hands the focus back through the window manager; offscreen, the test does.
bool ReturnFromBox(QWidget* form)
{
    // Pending events run first, so that the closing of the box is finished before the form asks
    // for activation. The result is returned, not checked here, so a caller can look at the number
    // of boxes before it judges the activation.
    QCoreApplication::processEvents();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

// Delivers text the way an input method does, with no key press at all, so it reaches the field by
// a path that a filter on key events alone would not see. sendEvent returns after delivery, which
// is why the event can live on the stack.
void Commit(QWidget* w, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(w, &event);
}

// This box has no icon and the program's own caption, unlike the Error box of the amount, so
// comparing all four properties also proves which of the two was raised. A QCOMPARE that fails
// here leaves this helper alone; the test is marked as failed, but the caller runs on.
void VerifyDigitsBox(const TSeenBox& box)
{
    QCOMPARE(box.Caption, QString("Tarvuline 1Qev ver.3"));
    QCOMPARE(box.Text, kDigitsOnly);
    QCOMPARE(box.Icon, QMessageBox::NoIcon);
    QCOMPARE(box.Buttons, QStringList({"OK"}));
}

// The test functions each build their own TMainFixture, so field contents never carry over from
// one data row to the next. A TBoxAnswerer has to exist before the step that may raise a box,
// because the box opens while that key or click is still being handled; its Seen() is read
// afterwards.
class TestEntryFields : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row. The exception
    // hook and the clipboard belong to the whole process and outlive a fixture, so a value left by
    // one row could change the result of the next.
    void init()
    {
        Application->OnException = nullptr;
        QGuiApplication::clipboard()->clear();
    }

    // ---- the amount in letters --------------------------------------------------------

    void amountInLetters_data()
    {
        // The columns hold what goes into IMPORTO and CENTES, what IMPLETT must then show, and
        // whether the Error box appears. Rows with a box expect kBefore: when the conversion
        // fails, the old words stay.
        QTest::addColumn<QString>("euros");
        QTest::addColumn<QString>("cents");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<bool>("errorBox");
        // The last argument defaults to false, so a row names the box only when it expects one.
        auto row = [](const char* name, const QString& e, const QString& c, const QString& l, bool box = false) {
            QTest::newRow(name) << e << c << l << box;
        };
        // The result is the euros in words, a slash and the cents as typed, between two # signs.
        row("150", "150", "00", "#centocinquanta/00#");
        // Zero has its own form, with a capital and a blank before the slash. The next row shows
        // that a single cent digit is not padded: "5" stays "/5#".
        row("layout default", "00", "00", "#Zero /00#");
        row("zero, one cent digit", "0", "5", "#Zero /5#");
        // The words come from the value and not from the digits typed: "007" converts to 7 and
        // gives "sette".
        row("leading zeros", "007", "50", "#sette/50#");
        // A single thousand is the word "Mille" with a capital, while 2001 in the next row is
        // built from "duemila" and "uno".
        row("1000", "1000", "00", "#Mille/00#");
        row("2001", "2001", "10", "#duemilauno/10#");
        row("12345", "12345", "67", "#dodicimilatrecentoquarantacinque/67#");
        row("99999", "99999", "99", "#novantanovemilanovecentonovantanove/99#");
        // 48 letters, two # signs, the slash and two cent digits make 53 characters, and IMPLETT
        // must hold them all uncut.
        row("53 characters", "54454", "00", "#cinquantaquattromilaquattrocentocinquantaquattro/00#");
        row("36000", "36000", "00", "#trentaseimila/00#");
        // A negative amount converts without error but has no words, so the frame is left empty.
        // That differs from a failed conversion, which keeps the old text and raises the box.
        row("negative", "-5", "00", "#/00#");
        // If either field is empty, IMPLETT is cleared and no box appears; the marker must not
        // survive here.
        row("euros empty", "", "00", "");
        row("cents empty", "12", "", "");
        // The cents are copied into the result without being converted, so even a letter passes
        // through.
        row("cents not checked", "12", "x", "#dodici/x#");
        // Here the conversion of the euros fails: one box, and IMPLETT keeps what it held.
        row("not a number", "12a", "00", kBefore, true);
        // Amounts longer than the field takes, as loaded or set by the program.
        row("millions", "2500000", "00", "#duemilionicinquecentomila/00#");
        // The two leading blanks and "uno" in full belong to the expected text. The next row adds
        // a thousand and gets "Mille" joined straight on, capital included.
        row("one thousand millions", "1000000000", "00", "#  unomilliardo/00#");
        row("one thousand millions and a thousand", "1000001000", "00", "#  unomilliardoMille/00#");
        row("two thousand millions", "2000000000", "00", "#duemilliardi/00#");
        row("a million millions", "1000000000000", "00", "#Millemilliardi/00#");
        // Fifteen nines are read in groups of three: 999999 thousand millions, then 999 millions,
        // 999 thousands and 999. This is the last value that gets words; one more is 10^15, in the
        // next row, which gives the empty frame without a box.
        row("largest composed", "999999999999999", "00",
            "#novecentonovantanovemilanovecentonovantanovemilliardi"
            "novecentonovantanovemilioninovecentonovantanovemilanovecentonovantanove/00#");
        row("10^15", "1000000000000000", "00", "#/00#");
        // The signed 64-bit conversion.
        row("leading blanks", "  12", "00", "#dodici/00#");
        // A leading plus sign is part of a valid number, as are leading blanks, so neither raises
        // the box.
        row("plus sign", "+12", "00", "#dodici/00#");
        row("minus zero", "-0", "00", "#Zero /00#");
        row("blanks then sign", " -5", "00", "#/00#");
        // 2^63 - 1 still converts, so there is no box, but it lies far above the range that has
        // words. One more, two rows down, no longer fits in 64 bits and is an error.
        row("largest", "9223372036854775807", "00", "#/00#");
        row("smallest", "-9223372036854775808", "00", "#/00#");
        row("one above the largest", "9223372036854775808", "00", kBefore, true);
        row("one below the smallest", "-9223372036854775809", "00", kBefore, true);
        // Blanks are accepted in front of the number but not behind it or inside it.
        row("trailing blank", "12 ", "00", kBefore, true);
        row("blank inside", "1 2", "00", kBefore, true);
        row("blank only", " ", "00", kBefore, true);
        row("sign only", "-", "00", kBefore, true);
        row("two signs", "+-1", "00", kBefore, true);
        row("hexadecimal", "$10", "00", kBefore, true);
        // Arabic-Indic digits are digits in Unicode, yet the conversion takes none but 0 to 9.
        row("other digits", QString::fromUtf8("١٢"), "00", kBefore, true);
    }

    // Fills the fields directly, enters INTEST1 by Tab and reads what the entry left in IMPLETT.
    // setText is used because many rows are longer than the keyboard would allow.
    void amountInLetters()
    {
        QFETCH(QString, euros);
        QFETCH(QString, cents);
        QFETCH(QString, letters);
        QFETCH(bool, errorBox);

        TMainFixture f;
        f.Show();
        f.Ui()->IMPORTO->setText(euros);
        f.Ui()->CENTES->setText(cents);
        f.Ui()->IMPLETT->setText(kBefore);
        TBoxAnswerer boxes;
        TabIntoHolder(f.Ui());
        // The form's own focusWidget() is asked, not the application's: after an error box the
        // form may not be active again yet, but it still remembers which control holds its focus.
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->INTEST1));
        QCOMPARE(f.Ui()->IMPLETT->text(), letters);
        QCOMPARE(boxes.Seen().size(), errorBox ? 1 : 0);
        // The guard matters, since Seen() is empty in the rows without a box and has no first
        // element to read.
        if (errorBox) {
            QCOMPARE(boxes.Seen()[0].Caption, QString("Error"));
            QCOMPARE(boxes.Seen()[0].Text, kErrorBoxText);
        }
        // The fields read are left as they were.
        QCOMPARE(f.Ui()->IMPORTO->text(), euros);
        QCOMPARE(f.Ui()->CENTES->text(), cents);
    }

    void enterRunsForEveryWayIn_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Tab from CENTES") << "tab";
        QTest::newRow("Shift+Tab from INTEST2") << "backtab";
        QTest::newRow("click") << "click";
    }

    // CENTES is not set here, so the "/00" in the result comes from the value the form starts
    // with.
    void enterRunsForEveryWayIn()
    {
        QFETCH(QString, way);
        TMainFixture f;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        ui->IMPORTO->setText("150");
        if (way == "tab") {
            TabIntoHolder(ui);
        } else if (way == "backtab") {
            ui->INTEST2->setFocus();
            // Moving the focus to INTEST2 must not compute anything. With IMPLETT proved empty at
            // this point, the words found at the end can have come from the Backtab alone.
            QCOMPARE(ui->IMPLETT->text(), QString());
            QTest::keyClick(ui->INTEST2, Qt::Key_Backtab);
        } else {
            QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        QCOMPARE(ui->IMPLETT->text(), QString("#centocinquanta/00#"));
    }

    void enterRunsForAClickThatActivatesTheWindow_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("twice");
        QTest::newRow("the preview window holds the focus") << true << false;
        QTest::newRow("another application holds the focus") << false << false;
        QTest::newRow("another application holds the focus, two clicks before the activation") << false << true;
    }

    // A click that arrives while another window is active gives INTEST1 its focus late, with the
    // activation. The entry must still count, and a second click before the activation must not
    // spoil it.
    void enterRunsForAClickThatActivatesTheWindow()
    {
        QFETCH(bool, preview);
        QFETCH(bool, twice);
        TMainFixture f;
        TQRFM report;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        ui->CCNR->setText("12345678");
        ui->INTEST1->setText("Comune");
        QWidget other;
        other.resize(200, 100);
        // Set as the last statement of the lambda. A failed check inside the lambda returns from
        // the lambda and not from the test, and in the preview case it may never be called, so the
        // test checks this flag at the end.
        bool clicked = false;

        // The press reaches the window while it is still inactive, as X11 delivers it; the
        // focus it gives comes with the activation.
        const auto clickIntoHolder = [&](QWidget* active) {
            // Closes the preview on every way out of the lambda, including the early return of a
            // failed check, so that the call that opened it can come to an end.
            ClosePreviewOnExit closer{&report};
            QVERIFY(QTest::qWaitForWindowActive(active));
            // The fields are filled after the form has lost the activation, so the words for 150
            // and 50 can come from no earlier entry.
            ui->IMPORTO->setText("150");
            ui->CENTES->setText("50");
            ui->IMPLETT->setText(kBefore);
            QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
            if (twice)
                QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
            // With the preview open the test does not activate the form itself; the activation has
            // to follow from the click.
            if (!preview)
                f.Form()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.Form()));
            // The focus can arrive a little after the activation, so this comparison is retried
            // for a while instead of made once.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
            QCOMPARE(ui->IMPLETT->text(), QString("#centocinquanta/50#"));
            clicked = true;
        };
        if (preview) {
            // The timer is queued before the click because the step must run while click() is
            // still showing the preview. It would not run at all if click() did not process events
            // before returning.
            QTimer::singleShot(0, [&] { clickIntoHolder(report.QREP->PreviewWindow()); });
            ui->PreviewBtn->click();
        } else {
            other.show();
            other.activateWindow();
            clickIntoHolder(&other);
        }
        QVERIFY(clicked);
    }

    // A click into INTEST1 whose activation does not follow, as a window manager may keep the
    // focus where it is: what the operator does next ends its wait, and a later activation
    // is a return.
    void clickWithoutActivationIsForgotten_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("a key in the other window") << "key";
        QTest::newRow("a click in the other window") << "click";
        QTest::newRow("the focus moves in the other window") << "focus";
    }

    // The opposite of the test before: the waiting click is followed by other activity, so when
    // the form is activated later INTEST1 has the focus but IMPLETT keeps its marker. A click that
    // was still remembered would write "#centocinquanta/00#".
    void clickWithoutActivationIsForgotten()
    {
        QFETCH(QString, next);
        TMainFixture f;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        ui->IMPORTO->setText("150");
        ui->IMPLETT->setText(kBefore);
        QWidget other;
        other.resize(200, 100);
        // Two fields are needed, one to hold the focus when the window becomes active and one for
        // the focus to move to.
        auto* first = new QLineEdit(&other);
        auto* second = new QLineEdit(&other);
        second->move(0, 50);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(first));

        QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
        // Both states hold at once: the form already names INTEST1 as its focus control, but the
        // field has no keyboard focus while the other window is active.
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        QVERIFY(!ui->INTEST1->hasFocus());
        if (next == "key")
            QTest::keyClick(first, Qt::Key_A);
        else if (next == "click")
            QTest::mouseClick(second, Qt::LeftButton);
        else
            second->setFocus();
        f.Form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.Form()));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        QCOMPARE(ui->IMPLETT->text(), kBefore);
    }

    void enterDoesNotRunOnReturn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a message box closes") << "box";
        QTest::newRow("the window is activated again") << "switch";
        QTest::newRow("a click into the field activates the window") << "click";
    }

    // Getting the focus back is not an entry. The "click" case differs from the clicks that do
    // count because INTEST1 was already the form's focus control before the window lost the
    // activation.
    void enterDoesNotRunOnReturn()
    {
        QFETCH(QString, how);
        TMainFixture f;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        ui->IMPORTO->setText("12");
        TabIntoHolder(ui);
        QCOMPARE(ui->IMPLETT->text(), QString("#dodici/00#"));

        // Changing the euros later leaves the words of the amount entered with.
        ui->IMPORTO->setText("13");
        if (how == "box") {
            TBoxAnswerer boxes;
            // Returns after the box has been answered, so the number of boxes can be checked at
            // once.
            ShowMessage("x");
            QCOMPARE(boxes.Seen().size(), 1);
            QVERIFY(ReturnFromBox(f.Form()));
        } else {
            // Another application's window, not one of the program's own.
            QWidget other;
            other.resize(200, 100);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            if (how == "click")
                QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
            f.Form()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.Form()));
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        QCOMPARE(ui->IMPLETT->text(), QString("#dodici/00#"));

        // Entering again computes the words anew.
        QTest::keyClick(ui->INTEST1, Qt::Key_Backtab);
        // The Backtab went back to CENTES, so this Tab is a true entry, and it reads the 13 that
        // the returns above had to ignore.
        QTest::keyClick(ui->CENTES, Qt::Key_Tab);
        QCOMPARE(ui->IMPLETT->text(), QString("#tredici/00#"));
    }

    void pastedBadAmountShowsOneErrorBox_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("back");
        // How the window gets the focus back after the box: from the window system, or only
        // at the next click into it, as on an X server with no window manager.
        for (const char* back : {"activation", "click"}) {
            // Two ways in and two ways back give four rows, and the row name joins both so that a
            // failure tells which pair it was.
            QTest::newRow(qPrintable(QString("Tab from CENTES, back by %1").arg(back))) << "tab" << back;
            QTest::newRow(qPrintable(QString("click from CCNR, back by %1").arg(back))) << "click" << back;
        }
    }

    // The box takes the focus away from INTEST1 while the entry is being handled and gives it back
    // when it closes. If that return counted as an entry, the same bad amount would raise box
    // after box.
    void pastedBadAmountShowsOneErrorBox()
    {
        QFETCH(QString, way);
        QFETCH(QString, back);
        TMainFixture f;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        // Makes sure the later clicks on this point hit the bare form; a control placed there
        // would take the focus and change the test.
        QVERIFY(!f.Form()->childAt(kBackground));
        TabIntoHolder(ui);
        QCOMPARE(ui->IMPLETT->text(), QString("#Zero /00#"));

        // Pasted text is not filtered: the euros can hold a letter.
        QGuiApplication::clipboard()->setText("12a");
        TBoxAnswerer boxes;
        ui->IMPORTO->setFocus();
        QTest::keyClick(ui->IMPORTO, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(ui->IMPORTO->text(), QString("12a"));
        QCOMPARE(boxes.Seen().size(), 0);

        if (way == "tab") {
            // Two Tabs are needed, from IMPORTO to CENTES and from there to INTEST1, where the bad
            // amount is first read.
            QTest::keyClick(ui->IMPORTO, Qt::Key_Tab);
            QTest::keyClick(ui->CENTES, Qt::Key_Tab);
        } else {
            QTest::mouseClick(ui->CCNR, Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->CCNR));
            QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
        }
        QCOMPARE(boxes.Seen().size(), 1);
        const TSeenBox& box = boxes.Seen()[0];
        QCOMPARE(box.Caption, QString("Error"));
        QCOMPARE(box.Text, kErrorBoxText);
        QCOMPARE(box.Icon, QMessageBox::Critical);
        QCOMPARE(box.Buttons, QStringList({"OK"}));
        QCOMPARE(ui->IMPLETT->text(), QString("#Zero /00#"));

        // The focus comes back to INTEST1 when the box closes, and that raises nothing more.
        if (back == "click")
            QTest::mouseClick(f.Form(), Qt::LeftButton, Qt::NoModifier, kBackground);
        // The result is kept and checked after the count of boxes, because a second box would
        // itself stop the form from becoming active, and the count names that cause better.
        const bool returned = ReturnFromBox(f.Form());
        QCOMPARE(boxes.Seen().size(), 1);
        QVERIFY(returned);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        // Nor do later clicks into the window and into the field that holds the focus.
        QTest::mouseClick(f.Form(), Qt::LeftButton, Qt::NoModifier, kBackground);
        QTest::mouseClick(ui->INTEST1, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->INTEST1));
        // Lets events that are still queued run, so that a box raised late would be counted too.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.Seen().size(), 1);

        // Entering again runs the handler again.
        QTest::keyClick(ui->INTEST1, Qt::Key_Backtab);
        QTest::keyClick(ui->CENTES, Qt::Key_Tab);
        QCOMPARE(boxes.Seen().size(), 2);
    }

    // ---- the digit-only fields --------------------------------------------------------

    void typingKeepsDigitsOnly()
    {
        // The digit typed after the refused letter must still arrive: "12a3" gives "123" with one
        // box, so closing the box neither loses the next key nor moves the focus.
        TMainFixture f;
        f.Show();
        TEdit* ccnr = f.Ui()->CCNR;
        TBoxAnswerer boxes;
        QTest::keyClicks(ccnr, "12a3");
        QCOMPARE(ccnr->text(), QString("123"));
        QCOMPARE(boxes.Seen().size(), 1);
        VerifyDigitsBox(boxes.Seen()[0]);
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(ccnr));
    }

    // Any key that carries a character other than 0 to 9 must be refused with the box, including
    // keys that normally edit, such as Backspace and Ctrl+V. Many keys appear twice because the
    // text QTest attaches can differ from what the platform sends.
    void rejectedCharacters_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("qtestText");  // true: the text QTest makes for the key
        QTest::addColumn<QString>("text");
        auto qtest = [](const char* name, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::newRow(name) << key << int(mods) << true << QString();
        };
        auto platform = [](const char* name, int key, Qt::KeyboardModifiers mods, const QString& text) {
            QTest::newRow(name) << key << int(mods) << false << text;
        };
        qtest("Backspace", Qt::Key_Backspace);
        platform("Backspace as X11 sends it", Qt::Key_Backspace, Qt::NoModifier, "\b");
        qtest("Enter", Qt::Key_Return);
        platform("Enter as X11 sends it", Qt::Key_Return, Qt::NoModifier, "\r");
        platform("keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r");
        qtest("Escape", Qt::Key_Escape);
        platform("Escape as X11 sends it", Qt::Key_Escape, Qt::NoModifier, "\x1b");
        qtest("Ctrl+V", Qt::Key_V, Qt::ControlModifier);
        // Ctrl with a letter sends the letter's place in the alphabet as a control character: V is
        // the 22nd, hence 0x16. Ctrl+[ below gives 0x1b in the same way, the same character as
        // Escape.
        platform("Ctrl+V as X11 sends it", Qt::Key_V, Qt::ControlModifier, "\x16");
        platform("Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03");
        platform("Ctrl+X", Qt::Key_X, Qt::ControlModifier, "\x18");
        platform("Ctrl+A", Qt::Key_A, Qt::ControlModifier, "\x01");
        platform("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a");
        platform("Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16");
        platform("Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, "\x1b");
        qtest("blank", Qt::Key_Space);
        qtest("letter", Qt::Key_A);
        qtest("plus", Qt::Key_Plus);
        qtest("minus", Qt::Key_Minus);
        qtest("comma", Qt::Key_Comma);
        qtest("point", Qt::Key_Period);
        platform("keypad minus", Qt::Key_Minus, Qt::KeypadModifier, "-");
        platform("superscript two", Qt::Key_twosuperior, Qt::NoModifier, QString::fromUtf8("²"));
        platform("superscript one", Qt::Key_onesuperior, Qt::NoModifier, QString::fromUtf8("¹"));
        // This and the next row are decimal digits in Unicode, so a check with QChar::isDigit
        // would let them in. The filter has to compare with 0 to 9.
        platform("fullwidth one", 0, Qt::NoModifier, QString::fromUtf8("１"));
        platform("Arabic-Indic three", 0, Qt::NoModifier, QString::fromUtf8("٣"));
        platform("dead key composed", Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"));
        // The character takes two UTF-16 units in a QString but must raise one box, not two.
        platform("outside the basic plane", 0, Qt::NoModifier, QString::fromUtf8("😀"));
    }

    void rejectedCharacters()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, qtestText);
        QFETCH(QString, text);

        TMainFixture f;
        f.Show();
        // Something to paste, should Ctrl+V get through.
        QGuiApplication::clipboard()->setText("99");
        for (TEdit* field : DigitFields(f.Ui())) {
            // CENTES is too short for four digits, so the starting text follows the limit of the
            // field.
            const QString start = field->MaxLength() >= 4 ? "1234" : "12";
            field->setText(start);
            field->setFocus();
            // Selects the second digit. A key that got through would delete or replace it, so the
            // checks below on text, selection and caret show that the refusal touched nothing.
            field->setSelection(1, 1);
            TBoxAnswerer boxes;
            if (qtestText)
                QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(mods));
            else
                PressWithText(field, key, Qt::KeyboardModifiers(mods), text);
            QCOMPARE(boxes.Seen().size(), 1);
            VerifyDigitsBox(boxes.Seen()[0]);
            // The form must be active again before the loop moves on, or the next field would not
            // get the keyboard focus.
            QVERIFY(ReturnFromBox(f.Form()));
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
            QCOMPARE(field->text(), start);
            QCOMPARE(field->selectionStart(), 1);
            QCOMPARE(field->selectedText(), start.mid(1, 1));
            QCOMPARE(field->cursorPosition(), 2);
        }
    }

    void keysWithoutCharacterPass_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        // From "1234" with the caret after "12".
        QTest::newRow("Delete") << int(Qt::Key_Delete) << QString() << "124" << 2;
        // Delete arrives with a control character, 0x7f, and still passes, while Backspace with
        // "\b" is refused, so the text alone does not decide.
        QTest::newRow("Delete as X11 sends it") << int(Qt::Key_Delete) << QString("\x7f") << "124" << 2;
        QTest::newRow("Left") << int(Qt::Key_Left) << QString() << "1234" << 1;
        QTest::newRow("Right") << int(Qt::Key_Right) << QString() << "1234" << 3;
        QTest::newRow("Home") << int(Qt::Key_Home) << QString() << "1234" << 0;
        QTest::newRow("End") << int(Qt::Key_End) << QString() << "1234" << 4;
    }

    void keysWithoutCharacterPass()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, after);
        QFETCH(int, cursor);

        TMainFixture f;
        f.Show();
        for (TEdit* field : DigitFields(f.Ui())) {
            // CENTES gets four digits as well: the limit applies to what is typed or pasted, not
            // to setText, so the same expected values serve all the fields.
            field->setText("1234");
            field->setFocus();
            field->setCursorPosition(2);
            TBoxAnswerer boxes;
            PressWithText(field, key, Qt::NoModifier, text);
            QCOMPARE(field->text(), after);
            QCOMPARE(field->cursorPosition(), cursor);
            QCOMPARE(boxes.Seen().size(), 0);
        }
    }

    void keypadDigitsPass()
    {
        TMainFixture f;
        f.Show();
        TEdit* ccnr = f.Ui()->CCNR;
        TBoxAnswerer boxes;
        for (int key = Qt::Key_0; key <= Qt::Key_7; ++key)
            QTest::keyClick(ccnr, Qt::Key(key), Qt::KeypadModifier);
        QCOMPARE(ccnr->text(), QString("01234567"));
        // CCNR takes eight characters, which 0 to 7 have filled, so it is emptied before the last
        // two digits are tried.
        ccnr->clear();
        QTest::keyClick(ccnr, Qt::Key_8, Qt::KeypadModifier);
        QTest::keyClick(ccnr, Qt::Key_9, Qt::KeypadModifier);
        QCOMPARE(ccnr->text(), QString("89"));
        QCOMPARE(boxes.Seen().size(), 0);
    }

    void lengthLimitRefusesWithoutMessage()
    {
        TMainFixture f;
        f.Show();
        for (TEdit* field : DigitFields(f.Ui())) {
            field->clear();
            field->setFocus();
            TBoxAnswerer boxes;
            // Nine digits are one more than the longest of these fields takes. The surplus digits
            // are dropped silently, since the box is for wrong characters and not for a full
            // field.
            QTest::keyClicks(field, "123456789");
            QCOMPARE(field->text(), QString("123456789").left(field->MaxLength()));
            QCOMPARE(boxes.Seen().size(), 0);
        }
    }

    void pasteIsUnfiltered_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("after");
        // The caret at the end; IMPORTO's "00" is selected whole, as the program's focus leaves
        // it, but the middle button pastes where it is pressed, past the end.
        for (const char* way : {"Shift+Insert", "menu", "middle button"}) {
            auto row = [way](const char* name, const char* field, const char* start, const char* clip, const char* after) {
                QTest::newRow(qPrintable(QString("%1: %2").arg(way, name))) << way << field << start << clip << after;
            };
            const bool middle = QByteArray(way) == "middle button";
            row("letters cut at the limit", "CAP", "", "ab1cdefg", "ab1cd");
            row("after what is there", "CCNR", "12", "x-yz.7890", "12x-yz.7");
            // Over the selected "00" the first five characters fit, giving "ab12c". The middle
            // button keeps the "00" and leaves room for three, giving "00ab1".
            row("over the selection", "IMPORTO", "00", "ab12cdef", middle ? "00ab1" : "ab12c");
            row("first line only", "CENTES", "", "a\nb", "a");
        }
    }

    void pasteIsUnfiltered()
    {
        QFETCH(QString, way);
        QFETCH(QString, field);
        QFETCH(QString, start);
        QFETCH(QString, clip);
        QFETCH(QString, after);

        const bool selection = way == "middle button";
        // The middle button pastes the selection, which is kept apart from the clipboard and does
        // not exist on every platform; its rows are skipped where it is missing.
        if (selection && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP("this platform has no selection to paste");

        TMainFixture f;
        f.Show();
        auto* edit = f.Form()->findChild<TEdit*>(field);
        edit->setText(start);
        edit->setFocus();
        // Drops the selection made by setFocus and puts the caret at the end. IMPORTO is left out
        // so that its selection stays for the paste to replace.
        if (field != "IMPORTO")
            edit->end(false);
        QGuiApplication::clipboard()->setText(clip, selection ? QClipboard::Selection : QClipboard::Clipboard);
        TBoxAnswerer boxes;
        if (way == "Shift+Insert") {
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (selection) {
            // Pressed four pixels from the right edge, beyond the short text, so the caret lands
            // after the last character.
            QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, QPoint(edit->width() - 4, edit->height() / 2));
        } else {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), edit->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(edit, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction* paste = nullptr;
            // The text of the action can carry its shortcut after the name, so only the start is
            // compared, using Qt's own translation in case the menu is not in English.
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QLineEdit::tr("&Paste")))
                    paste = action;
            QVERIFY(paste && paste->isEnabled());
            paste->trigger();
            menu->close();
        }
        QCOMPARE(edit->text(), after);
        QCOMPARE(boxes.Seen().size(), 0);
        // Nothing reaches these fields by dragging.
        QVERIFY(!edit->acceptDrops());
    }

    // A character outside the Basic Multilingual Plane takes one place of MaxLength, however it
    // comes in, and a cut never splits it.
    void charactersOutsideTheBasicPlane_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("after");
        // ESEG2 takes 23 characters, so 21 letters leave room for two more and 22 for one. Three
        // are always sent, and the surplus must be dropped whole. Counted in UTF-16 units the
        // first result is 25 long, which a limit on QString::size() would cut.
        const QString a21(21, QLatin1Char('a'));
        const QString smile = QString::fromUtf8("\U0001F600");
        for (const char* way : {"typed", "pasted", "committed"}) {
            QTest::newRow(qPrintable(QString("%1, room for two").arg(way))) << way << a21 << a21 + smile + smile;
            QTest::newRow(qPrintable(QString("%1, room for one").arg(way))) << way << a21 + "a" << a21 + "a" + smile;
        }
    }

    void charactersOutsideTheBasicPlane()
    {
        QFETCH(QString, way);
        QFETCH(QString, start);
        QFETCH(QString, after);
        const QString smile = QString::fromUtf8("\U0001F600");
        TMainFixture f;
        f.Show();
        TEdit* edit = f.Ui()->ESEG2; // MaxLength 23
        edit->setText(start);
        edit->setFocus();
        edit->end(false);
        if (way == "typed") {
            // Sent as three separate key events, where the other two ways deliver the three
            // characters in one piece.
            for (int i = 0; i < 3; ++i)
                PressWithText(edit, Qt::Key_unknown, Qt::NoModifier, smile);
        } else if (way == "pasted") {
            QGuiApplication::clipboard()->setText(smile + smile + smile);
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else {
            Commit(edit, smile + smile + smile);
        }
        QCOMPARE(edit->text(), after);
    }

    void inputMethodCommitIsFiltered_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("rejected");
        QTest::newRow("a digit") << "CCNR" << "7" << "7" << 0;
        QTest::newRow("a letter") << "CCNR" << "a" << "" << 1;
        QTest::newRow("composed accent") << "CAP" << QString::fromUtf8("é") << "" << 1;
        QTest::newRow("superscript") << "CAP" << QString::fromUtf8("²") << "" << 1;
        QTest::newRow("outside the basic plane") << "CCNR" << QString::fromUtf8("😀") << "" << 1;
        QTest::newRow("digits around a letter") << "CCNR" << "1a2" << "12" << 1;
        QTest::newRow("one box a character") << "CCNR" << "x y" << "" << 3;
        // The 1 goes in, the letter raises the one box, the 2 fills the field, and the 3 is
        // dropped without a message because it is a digit with no room left.
        QTest::newRow("cut at the limit") << "CENTES" << "1a23" << "12" << 1;
    }

    // A commit is filtered character by character: digits go in, and each other character is
    // refused with its own box, so the number of boxes equals the number of characters refused.
    void inputMethodCommitIsFiltered()
    {
        QFETCH(QString, field);
        QFETCH(QString, commit);
        QFETCH(QString, after);
        QFETCH(int, rejected);

        TMainFixture f;
        f.Show();
        auto* edit = f.Form()->findChild<TEdit*>(field);
        edit->clear();
        edit->setFocus();
        TBoxAnswerer boxes;
        Commit(edit, commit);
        QCOMPARE(edit->text(), after);
        QCOMPARE(boxes.Seen().size(), rejected);
        for (const TSeenBox& box : boxes.Seen())
            VerifyDigitsBox(box);
    }

    void severalCharactersFromOneKey()
    {
        // Each is a character of its own, as the platform would send them one by one.
        TMainFixture f;
        f.Show();
        TEdit* ccnr = f.Ui()->CCNR;
        TBoxAnswerer boxes;
        // The digits on both sides of the letter must survive; refusing the whole event would
        // leave the field empty.
        PressWithText(ccnr, 0, Qt::NoModifier, "1a2");
        QCOMPARE(ccnr->text(), QString("12"));
        QCOMPARE(boxes.Seen().size(), 1);
    }

    void fieldEntrySelects_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("selected");
        QTest::newRow("Tab") << "tab" << true;
        QTest::newRow("Shift+Tab") << "backtab" << true;
        QTest::newRow("by the program") << "program" << true;
        QTest::newRow("click") << "click" << false;
    }

    // Entering IMPORTO by key or by program selects its "00", while a click only places the caret
    // where it was pressed.
    void fieldEntrySelects()
    {
        QFETCH(QString, way);
        QFETCH(bool, selected);

        TMainFixture f;
        f.Show();
        Ui::TMainFM* ui = f.Ui();
        if (way == "tab") {
            QTest::keyClick(ui->CCNR, Qt::Key_Tab);
        } else if (way == "backtab") {
            ui->CENTES->setFocus();
            QTest::keyClick(ui->CENTES, Qt::Key_Backtab);
        } else if (way == "program") {
            ui->IMPORTO->setFocus();
        } else {
            QTest::mouseClick(ui->IMPORTO, Qt::LeftButton);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui->IMPORTO));
        QCOMPARE(ui->IMPORTO->selectedText(), selected ? QString("00") : QString());
        if (selected) {
            // With the "00" selected the first digit replaces it, so the field ends as "150";
            // without the selection the zeros would remain and use up part of the limit.
            QTest::keyClicks(ui->IMPORTO, "150");
            QCOMPARE(ui->IMPORTO->text(), QString("150"));
        }
    }
};

} // namespace

// The .moc file included after this supplies the meta-object code that Q_OBJECT needs when the
// class is declared in a .cpp file; without it the test would not link.
SLIPDESK_TEST_MAIN(TestEntryFields)
#include "tst_entryfields.moc"

// The archive list, and the loading, changing and deleting of archived slips through it.
#include "support/boxanswer.h"
#include "support/mainfixture.h"

#include "platform/ansi.h"
#include "platform/edit.h"
#include "platform/listbox.h"
#include "slipdesk/listline.h"
#include "slipdesk/slipfile.h"

// Qt includes
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// system includes
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

using F = TSlipField;

// Reads of the archive pass through the seam below. Armed, it runs an action once, just
// before the read of one record: another copy of the program appending in the middle of a
// rebuild, or a failing read (the action's errno).
struct TReadSeam {
    // Guards the target, the action and Fired. Armed is atomic so that Before can test it without
    // taking this lock.
    std::mutex Lock;
    std::atomic<bool> Armed{false};
    // The file is known by device and inode because pread receives a descriptor and no path. A
    // second descriptor on the same file matches too.
    dev_t Device = 0;
    ino_t Inode = 0;
    // Byte offset at which the awaited read must start, not just a byte it must cover.
    off_t At = 0;
    // Returns the errno for the read, or 0 to let the read go on after the action's side effects.
    std::function<int()> Action;
    bool Fired = false;

    // The archive must exist already, since its identity is taken with stat. Record 2, for
    // instance, waits for a read starting at twice TSlipRecord::Size. If stat fails, QVERIFY
    // returns from here before any state changes, and the test itself continues.
    void Arm(const QString& archive, int record, std::function<int()> action)
    {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(archive).constData(), &st) == 0);
        std::lock_guard<std::mutex> hold(Lock);
        Device = st.st_dev;
        Inode = st.st_ino;
        At = off_t(record) * off_t(TSlipRecord::Size);
        Action = std::move(action);
        Fired = false;
        // Set last, once the target and the action are complete.
        Armed = true;
    }
    // Whether the action ran; the seam is disarmed either way.
    bool Disarm()
    {
        std::lock_guard<std::mutex> hold(Lock);
        Armed = false;
        Action = nullptr;
        return Fired;
    }
    // The errno the read is to fail with, 0 to let it go on.
    int Before(int fd, off_t offset)
    {
        // Each pread call the program makes through this symbol comes here, so the usual disarmed
        // case costs one atomic load.
        if (!Armed)
            return 0;
        std::function<int()> action;
        {
            std::lock_guard<std::mutex> hold(Lock);
            struct stat st {};
            // Action is tested again under the lock because another thread may have taken it since
            // the Armed check. The offset is compared before fstat, which spares a system call for
            // reads elsewhere in a file.
            if (!Action || offset != At || ::fstat(fd, &st) != 0 || st.st_dev != Device || st.st_ino != Inode)
                return 0;
            // Emptied before it runs, which makes it fire once: reads of the same record made by
            // the action itself find the seam disarmed.
            action = std::exchange(Action, nullptr);
            Armed = false;
            Fired = true;
        }
        // Runs after the lock is released, because the mutex is not recursive and an action that
        // came back to the seam's lock would block on itself.
        return action();
    }
};

// A function-local static is built on first use, so the seam exists even if pread is called before
// this file's globals are initialised.
TReadSeam& ReadSeam()
{
    static TReadSeam seam;
    return seam;
}

} // namespace

// Stands in for the C library's pread in this test program, so the archive file's own reads
// come through the seam.
extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset)
{
    // A non-zero result is reported the way pread reports failure, with -1 and errno set, and the
    // real read is not made.
    if (const int err = ReadSeam().Before(fd, offset)) {
        errno = err;
        return -1;
    }
    // Goes straight to the kernel, because calling pread by name would enter this function again.
    // The syscall wrapper sets errno itself when the read fails.
    return ::syscall(SYS_pread64, fd, buf, count, offset);
}

namespace {

const QString kErrorBoxText = QString::fromUtf8("Non è stato selezionato niente da cancellare !\r  ");
// Used as it stands in the fixture's set-up callbacks, and through WorkPath once the fixture
// exists.
const QString kArchive = QStringLiteral("Quenel3.qnl");

// A slip whose texts tell it apart by its tag; Holder1 is "H" and the tag.
TSlipRecord Slip(int number, const std::string& tag, const std::string& status = " ")
{
    TSlipRecord r;
    r.SetText(F::Status, status);
    r.SetText(F::Number, std::to_string(number));
    r.SetText(F::Payer1, "ROSSI " + tag);
    r.SetText(F::Payer2, "");
    r.SetText(F::Holder1, "H" + tag);
    r.SetText(F::Holder2, "UFFICIO");
    r.SetText(F::Street, "VIA ROMA " + tag);
    r.SetText(F::PostCode, "00100");
    r.SetText(F::Town, "ROMA");
    r.SetText(F::Account, "1234567");
    r.SetText(F::Euros, "150");
    r.SetText(F::Cents, "50");
    r.SetText(F::Reason1, "TASSA " + tag);
    r.SetText(F::Reason2, "");
    r.SetText(F::AmountWords, "#centocinquanta/50#");
    return r;
}

// Slips numbered by their index, one status character each (' ', '*', ...; '_' for an empty
// status), tagged with their number.
std::vector<TSlipRecord> Slips(const QString& statuses)
{
    std::vector<TSlipRecord> out;
    for (int i = 0; i < statuses.size(); ++i) {
        // An underscore stands for a status of length zero, which is different from the one blank
        // that a space gives.
        const char s = statuses[i].toLatin1();
        out.push_back(Slip(i, std::to_string(i), s == '_' ? std::string() : std::string(1, s)));
    }
    return out;
}

// Takes the keys from the text of the lines shown, not from the archive, so the result reflects
// what a user's selection would name.
QStringList Keys(const TListBox* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i)
        keys << FromAnsi(ListLineKey(ToAnsi(list->item(i)->text())));
    return keys;
}

// With no line selected the result is a null string, which compares equal to an empty one.
QString SelectedKey(const TListBox* list)
{
    const int row = list->ItemIndex();
    return row < 0 ? QString() : Keys(list).at(row);
}

// Gives the first row where several lines share a key, and -1 where none has it.
int RowOfKey(const TListBox* list, const QString& key)
{
    return int(Keys(list).indexOf(key));
}

// Where a click on the line lands: the middle of the part of it the viewport shows.
QPoint LinePoint(TListBox* list, int row)
{
    // Scrolling has to come first, since visualItemRect depends on the scroll position. A line can
    // be far wider than the viewport, so the centre of its full rectangle might lie outside; the
    // intersection keeps the point on a visible part.
    list->scrollToItem(list->item(row));
    return list->visualItemRect(list->item(row)).intersected(list->viewport()->rect()).center();
}

void ClickLine(TListBox* list, int row, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
{
    // Sent to the viewport because an item view receives its mouse events there, in the same
    // coordinates as LinePoint.
    QTest::mouseClick(list->viewport(), button, mods, LinePoint(list, row));
}

// Texts come in the order of SlipFields, which StoredTexts and Rewritten follow too, so the lists
// can be compared and indexed by position.
QStringList FieldTexts(const TMainFM* form)
{
    QStringList texts;
    for (const auto& f : form->SlipFields())
        texts << f.Edit->text();
    return texts;
}

// Gives what the form should show for a record: its stored bytes converted from the ANSI code
// page, without trimming.
QStringList StoredTexts(const TSlipRecord& rec, const TMainFM* form)
{
    QStringList texts;
    for (const auto& f : form->SlipFields())
        texts << FromAnsi(rec.View(f.Field));
    return texts;
}

// The record as a rewrite with these field texts must leave it.
TSlipRecord Rewritten(TSlipRecord rec, const TMainFM* form, const QStringList& texts)
{
    const auto fields = form->SlipFields();
    // Works on a copy of the stored record, so whatever the form has no field for keeps its old
    // bytes. The texts must come from FieldTexts of the same form, as they are paired by position.
    for (size_t i = 0; i < fields.size(); ++i)
        rec.SetText(fields[i].Field, ToAnsi(texts.at(int(i))));
    return rec;
}

// Compares raw bytes, not texts, so a change in the leftover bytes beyond a text's length counts
// as a difference.
bool SameBytes(const std::vector<TSlipRecord>& a, const std::vector<TSlipRecord>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Bytes != b[i].Bytes)
            return false;
    return true;
}

QStringList Captions(const TBoxAnswerer& boxes)
{
    QStringList captions;
    for (const TSeenBox& box : boxes.Seen())
        captions << box.Caption;
    return captions;
}

// Looks the field up by object name; findChild gives null for an unknown name, so callers must use
// names the form has.
TEdit* Field(TMainFixture& f, const QString& name)
{
    return f.Form()->findChild<TEdit*>(name);
}

// Each test writes an archive in the fixture's set-up, shows the form, drives the real widgets and
// then reads the archive back from disk. Slips are mostly numbered by their index, so a key, a
// slip index and a record position agree unless a test breaks that on purpose. Box answerers are
// created before the action that opens a box, and click spies after the selections that prepare
// the test.
class TestArchiveList : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        Application->OnException = nullptr;
    }

    // Runs after a failed test as well. An action left armed could otherwise fire in the next
    // test, with references to a fixture that is already destroyed.
    void cleanup()
    {
        ReadSeam().Disarm();
    }

    // ---- the rebuild ---------------------------------------------------------------------

    void rebuildListsLiveSlipsInFileOrder_data()
    {
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("empty archive") << "" << QStringList();
        QTest::newRow("all deleted") << "***" << QStringList();
        // The third line has the key 2 though it stands in row 1: keys follow the slip's number,
        // not the row.
        QTest::newRow("middle one deleted") << " * " << QStringList({"0", "2"});
        // Indexes 0 to 3 have an empty status, x, a star and a blank. Index 2 is left out, giving
        // 0, 1 and 3.
        QTest::newRow("any status but a star is live") << "_x* " << QStringList({"0", "1", "3"});
    }

    void rebuildListsLiveSlipsInFileOrder()
    {
        QFETCH(QString, statuses);
        QFETCH(QStringList, keys);
        const auto slips = Slips(statuses);
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        // The first activation has listed the archive already.
        QCOMPARE(Keys(list), keys);

        // Selects a line first, so that the -1 below shows the rebuild dropping a selection. An
        // empty list has nothing to click.
        if (list->count())
            ClickLine(list, list->count() - 1);
        // Created after the click above, so it counts just the signals of the rebuild, of which
        // there must be none.
        QSignalSpy clicks(list, &TListBox::Click);
        TBoxAnswerer boxes;
        f.Ui()->MostraBtn->click();
        QCOMPARE(Keys(list), keys);
        // Each key serves as an index into slips, which works because Slips numbers them by
        // position.
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->text(), FromAnsi(FormatListLine(slips.at(size_t(keys[i].toInt())))));
        QCOMPARE(list->ItemIndex(), -1);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(boxes.Seen().size(), 0);
        QVERIFY(f.Form()->SlipFile.IsOpen());
    }

    void lineAsJoined()
    {
        TMainFixture f([] { TMainFixture::WriteArchive(kArchive, {TMainFixture::Record(0, "A")}); });
        f.Show();
        QCOMPARE(f.Ui()->ListBox1->count(), 1);
        QCOMPARE(f.Ui()->ListBox1->item(0)->text(), QString("0 1234567  A       150,00          "));
    }

    void longestLineShowsWhole()
    {
        // Every field at its capacity, in the capitals and digits slips are written in.
        TSlipRecord full;
        full.SetText(F::Status, " ");
        full.SetText(F::Number, "0");
        const std::pair<F, std::string> texts[] = {
            {F::Account, "12345678"},
            {F::Holder1, "COMUNE DI ROMA SERVIZIO TRIBUTI XY"},
            {F::Holder2, "UFFICIO ENTRATE E RISCOSSIONE ABCD"},
            {F::Reason1, "TASSA RIFIUTI ANNO 2024 RATA UNICA A SALDO XY"},
            {F::Reason2, "RIFERIMENTO PRATICA NUMERO 1234567890 ABCDEFG"},
            {F::Euros, "999999"},
            {F::Cents, "99"},
            {F::Payer1, "ROSSI MARIO GIUSEPPE XY"},
            {F::Payer2, "BIANCHI MARIA GIOVANNA "},
            {F::Street, "VIA DEL CORSO 123 SCALA"},
            {F::PostCode, "00186"},
            {F::Town, "ROMA CAPITALE XYZ"},
            {F::AmountWords, "#novecentonovantanovemilanovecentonovantanove"},
        };
        for (const auto& [field, text] : texts) {
            // Fails if a sample no longer fills its field exactly, for example after a capacity
            // change, since the line would then not be the longest.
            QCOMPARE(int(text.size()), TSlipRecord::Capacity(field));
            full.SetText(field, text);
        }
        // Six copies, numbered 999994 to 999999, so the number in each line has six digits as
        // well.
        std::vector<TSlipRecord> slips(6, full);
        for (int i = 0; i < 6; ++i)
            slips[size_t(i)].SetText(F::Number, std::to_string(999994 + i));
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        QCOMPARE(list->count(), 6);
        const QString line = list->item(5)->text();
        QCOMPARE(line.size(), 337);
        QCOMPARE(line, FromAnsi(FormatListLine(slips[5])));

        // The line's cell holds the whole text, and the scroll bar reaches the end of it.
        const int textWidth = list->fontMetrics().horizontalAdvance(line);
        const QRect cell = list->visualItemRect(list->item(5));
        // Strictly wider than the text, so its last character is not cut by the edge of the cell.
        QVERIFY2(cell.width() > textWidth, qPrintable(QString("%1 %2").arg(cell.width()).arg(textWidth)));
        QScrollBar* bar = list->horizontalScrollBar();
        QVERIFY(bar->isVisible());
        // A scroll bar's maximum is the content width less the visible width. Adding the viewport
        // back must give the full extent, or the end of the line could not be reached.
        QCOMPARE(bar->maximum() + list->viewport()->width(), list->HorizontalExtent());
        QVERIFY(list->HorizontalExtent() > textWidth);
        // Any other elide mode could replace part of a long line with an ellipsis.
        QCOMPARE(list->textElideMode(), Qt::ElideNone);
    }

    // Another copy of the program appends while the list is being filled: the count is asked
    // again before every record, so the same rebuild lists the new slips.
    void appendDuringRebuildIsListed()
    {
        TMainFixture f([] { TMainFixture::WriteArchive(kArchive, Slips("   ")); });
        f.Show();
        // Fires before record 1 is read, when the rebuild is under way and the archive still holds
        // three slips. The two appended become records 3 and 4.
        ReadSeam().Arm(f.WorkPath(kArchive), 1, [&] {
            // A separate TSlipFile opens the same path for itself, as another running copy would,
            // and shares no state with the form's own.
            TSlipFile other(f.WorkPath(kArchive).toStdString());
            other.OpenSlipFile();
            // The callback sets just the holder. The numbers 3 and 4 seen in the keys below come
            // from AppendSlip.
            for (const char* name : {"other A", "other B"})
                other.AppendSlip([name](TSlipRecord& rec) { rec.SetText(F::Holder1, name); });
            return 0;
        });
        TBoxAnswerer boxes;
        f.Ui()->MostraBtn->click();
        // Proves that the append took place during the rebuild; without this a seam that was not
        // reached would go unnoticed.
        QVERIFY(ReadSeam().Disarm());
        QCOMPARE(boxes.Seen().size(), 0);
        QCOMPARE(Keys(f.Ui()->ListBox1), QStringList({"0", "1", "2", "3", "4"}));
        QCOMPARE(f.Ui()->ListBox1->item(4)->text(), FromAnsi(FormatListLine(f.Records().at(4))));
    }

    // The archive's name taken by a folder: the re-open fails, the list stays empty and the
    // archive closed; the next listing that can open it recovers. An activation that fails so
    // skips its offsets load.
    void failedReopen_data()
    {
        QTest::addColumn<bool>("byActivation");
        QTest::newRow("MOSTRA") << false;
        QTest::newRow("activation") << true;
    }

    void failedReopen()
    {
        QFETCH(bool, byActivation);
        TMainFixture f([] { TMainFixture::WriteArchive(kArchive, Slips("  ")); });
        {
            QFile settings(f.SettingsFile());
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("[ALLINEA]\r\nEDITC=0\r\nEDIT1=7\r\nEDIT2=9\r\n");
        }
        f.Show();
        QCOMPARE(f.Ui()->ListBox1->count(), 2);
        QCOMPARE(f.Ui()->Edit1->text(), QString("7"));
        // An unsaved value that differs from the stored 7, so the field tells whether an offsets
        // load ran.
        f.Ui()->Edit1->setText("35");
        // Focus is placed away from CCNR, so that finding it there later shows the activation
        // moved it.
        f.Ui()->ESEG1->setFocus();
        auto rebuild = [&] {
            if (byActivation)
                f.Form()->FormActivate();
            else
                f.Ui()->MostraBtn->click();
        };

        QVERIFY(QFile::remove(f.WorkPath(kArchive)));
        // The name has to be freed before mkdir. A folder in its place makes opening the archive
        // as a file fail.
        QVERIFY(QDir(f.WorkPath(".")).mkdir(kArchive));
        TBoxAnswerer boxes;
        rebuild();
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(boxes.Seen()[0].Caption, QString("Error"));
        QCOMPARE(boxes.Seen()[0].Text, kErrorBoxText);
        QCOMPARE(f.Ui()->ListBox1->count(), 0);
        QVERIFY(!f.Form()->SlipFile.IsOpen());
        // Holds in both rows: MOSTRA does not load the offsets, and the activation stops at the
        // failed open before it gets to them.
        QCOMPARE(f.Ui()->Edit1->text(), QString("35"));
        // The focus has moved to CCNR even though the activation failed, so that step comes before
        // the listing.
        if (byActivation)
            QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));

        QVERIFY(QDir(f.WorkPath(".")).rmdir(kArchive));
        TMainFixture::WriteArchive(f.WorkPath(kArchive), Slips("   "));
        rebuild();
        // Still the one box from the failed attempt: the recovery itself shows none.
        QCOMPARE(boxes.Seen().size(), 1);
        QCOMPARE(Keys(f.Ui()->ListBox1), QStringList({"0", "1", "2"}));
        QVERIFY(f.Form()->SlipFile.IsOpen());
        // The completed activation loads the stored 7, while a listing by the button leaves the
        // typed 35.
        QCOMPARE(f.Ui()->Edit1->text(), QString(byActivation ? "7" : "35"));
    }

    // A read that fails stops the handler where it is: what it did before stays, nothing is
    // written, one error box.
    void failedRead_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("holder");
        // Slips 0 and 2 both carry the number 0; a whole selection scan would load slip 2.
        QTest::newRow("rebuild") << "MOSTRA" << 2 << QStringList({"0", "1"}) << "typed";
        // Record 0 matches the key and is loaded before the read of record 1 fails. H0 therefore
        // stays, where a full scan would have gone on to show H2.
        QTest::newRow("selection") << "click" << 1 << QStringList({"0", "1", "0", "3"}) << "H0";
        QTest::newRow("MODIFICA") << "MODIFICA" << 1 << QStringList({"0", "1", "0", "3"}) << "typed";
        QTest::newRow("CANCELLA") << "CANCELLA" << 1 << QStringList({"0", "1", "0", "3"}) << "typed";
    }

    void failedRead()
    {
        QFETCH(QString, action);
        QFETCH(int, failAt);
        QFETCH(QStringList, keys);
        QFETCH(QString, holder);
        auto slips = Slips("    ");
        slips[2] = Slip(0, "2");
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        // These two act on a selected line. The click must come before the text is typed and the
        // seam armed, because it loads a slip and reads the archive.
        if (action == "MODIFICA" || action == "CANCELLA")
            ClickLine(list, 1);
        // Typed over whatever the click loaded, to show whether the failing handler touches the
        // fields.
        f.Ui()->INTEST1->setText("typed");
        const int selected = list->ItemIndex();

        ReadSeam().Arm(f.WorkPath(kArchive), failAt, [] { return EIO; });
        // CANCELLA asks before it reads, so a Yes is queued to get it as far as the failing read.
        TBoxAnswerer boxes(action == "CANCELLA" ? QStringList({"Yes"}) : QStringList());
        if (action == "MOSTRA")
            f.Ui()->MostraBtn->click();
        else if (action == "click")
            ClickLine(list, 0);
        else if (action == "MODIFICA")
            f.Ui()->ModificaBtn->click();
        else
            f.Ui()->Cancellabtn->click();
        QVERIFY(ReadSeam().Disarm());

        // Counts the error boxes alone, since CANCELLA also shows its question.
        QCOMPARE(int(Captions(boxes).count("Error")), 1);
        QCOMPARE(boxes.Seen().last().Text, kErrorBoxText);
        QCOMPARE(Keys(list), keys);
        QCOMPARE(f.Ui()->INTEST1->text(), holder);
        QVERIFY(SameBytes(f.Records(), slips));
        // MOSTRA and the click change the selection themselves, so it is compared just for the two
        // buttons.
        if (action == "MODIFICA" || action == "CANCELLA")
            QCOMPARE(list->ItemIndex(), selected);
        // A failed read leaves the archive open, unlike the failed re-open tested above.
        QVERIFY(f.Form()->SlipFile.IsOpen());
    }

    // ---- selecting a line ----------------------------------------------------------------

    void selectionLoadsTheStoredTexts()
    {
        // Texts no operator could type: blanks kept, an euros of six digits, an empty cents,
        // 8-bit bytes, an amount in letters of the full 45 characters.
        TSlipRecord odd;
        odd.SetText(F::Status, " ");
        odd.SetText(F::Number, "1");
        const std::pair<F, std::string> texts[] = {
            {F::Payer1, " Rossi "},
            {F::Payer2, "presso Citt\xE0"},
            {F::Holder1, "Comune \x80 \x81\x8D"},
            {F::Holder2, ""},
            {F::Street, "Via\tRoma"},
            {F::PostCode, "0010"},
            {F::Town, "Forl\xEC"},
            {F::Account, "00000001"},
            {F::Euros, "123456"},
            {F::Cents, ""},
            {F::Reason1, std::string(45, 'R')},
            {F::Reason2, "  "},
            {F::AmountWords, "#centoventitremilaquattrocentocinquantasei/##"},
        };
        for (const auto& [field, text] : texts)
            odd.SetText(field, text);
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, {Slip(0, "0"), odd, Slip(2, "2")}); });
        f.Show();
        // Both buttons are hidden until the first line is selected.
        QVERIFY(!f.Ui()->ModificaBtn->isVisible());
        QVERIFY(!f.Ui()->Cancellabtn->isVisible());

        TBoxAnswerer boxes;
        ClickLine(f.Ui()->ListBox1, 1);
        QCOMPARE(f.Ui()->ListBox1->ItemIndex(), 1);
        QVERIFY(f.Ui()->ModificaBtn->isVisible());
        QVERIFY(f.Ui()->Cancellabtn->isVisible());
        // Compares with the stored bytes as decoded, so trimming, case changes or a length limit
        // in any field would show up here.
        QCOMPARE(FieldTexts(f.Form()), StoredTexts(odd, f.Form()));
        QCOMPARE(f.Ui()->IMPORTO->text(), QString("123456"));
        // In Windows-1252 the byte 80 is the euro sign, while 81 and 8D have no character
        // assigned. Those two must come through as the control codes U+0081 and U+008D and not be
        // lost.
        QCOMPARE(f.Ui()->INTEST1->text(), QString::fromUtf8("Comune € \u0081\u008D"));
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->ListBox1));
        QCOMPARE(boxes.Seen().size(), 0);

        // The buttons stay once shown, whatever becomes of the list.
        f.Ui()->MostraBtn->click();
        QVERIFY(f.Ui()->ModificaBtn->isVisible());
        QVERIFY(f.Ui()->Cancellabtn->isVisible());
    }

    // What the mouse does to the selection, and when the click loads the slip.
    void mouseSelection_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("clicks");
        QTest::newRow("click on another line") << "click 2" << "2" << 1;
        // A click on the line already selected still counts as a click and reloads the slip, so
        // the unsaved edit is undone.
        QTest::newRow("click on the selected line") << "click 1" << "1" << 1;
        // Ctrl does not toggle the line off, as it would in a multiple-selection view.
        QTest::newRow("Ctrl+click on the selected line") << "ctrl-click 1" << "1" << 1;
        QTest::newRow("right click") << "right-click 2" << "1" << 0;
        QTest::newRow("middle click") << "middle-click 2" << "1" << 0;
        QTest::newRow("drag to a line, release off the lines") << "drag 2" << "2" << 1;
        QTest::newRow("click below the lines") << "click-below 0" << "1" << 0;
    }

    void mouseSelection()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, selected);
        QFETCH(int, clicks);
        TMainFixture f([] { TMainFixture::WriteArchive(kArchive, Slips("   ")); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        ClickLine(list, 1);
        QCOMPARE(f.Ui()->INTEST1->text(), QString("H1"));
        // Unsaved edits, which a load undoes.
        f.Ui()->INTEST1->setText("edited");

        // Created after the first selection, so the counts in the table leave that click out.
        QSignalSpy spy(list, &TListBox::Click);
        TBoxAnswerer boxes;
        const QStringList parts = gesture.split(' ');
        const int row = parts[1].toInt();
        if (parts[0] == "click")
            ClickLine(list, row);
        else if (parts[0] == "ctrl-click")
            ClickLine(list, row, Qt::LeftButton, Qt::ControlModifier);
        else if (parts[0] == "right-click")
            ClickLine(list, row, Qt::RightButton);
        else if (parts[0] == "middle-click")
            ClickLine(list, row, Qt::MiddleButton);
        else if (parts[0] == "click-below")
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, list->viewport()->height() - 2));
        else if (parts[0] == "drag") {
            QWidget* port = list->viewport();
            QTest::mousePress(port, Qt::LeftButton, {}, LinePoint(list, 0));
            // The move events are built by hand to carry the left button as held down, which is
            // what makes them a drag.
            QMouseEvent move(QEvent::MouseMove, LinePoint(list, row), port->mapToGlobal(LinePoint(list, row)),
                Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            const QPoint below(LinePoint(list, row).x(), port->height() - 2);
            // Checks that the point really lies under the last line; a list long enough to fill
            // the viewport would turn this into an ordinary release on a line.
            QVERIFY(!list->itemAt(below));
            QMouseEvent moveOff(QEvent::MouseMove, below, port->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                Qt::NoModifier);
            QApplication::sendEvent(port, &moveOff);
            QTest::mouseRelease(port, Qt::LeftButton, {}, below);
        }
        QCOMPARE(boxes.Seen().size(), 0);
        QCOMPARE(SelectedKey(list), selected);
        QCOMPARE(spy.count(), clicks);
        // A click loads the slip and so shows H and its number. Without one the unsaved text must
        // still be there.
        QCOMPARE(f.Ui()->INTEST1->text(), clicks ? "H" + selected : QString("edited"));
    }

    // Arrows and type-to-search from line "3" selected; slip 5 is deleted, so no line "5".
    void keyboardSelection_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Down") << QStringList({"Down"}) << "4" << 1;
        // From 3 the first key goes to 4, and the second to 6, as slip 5 has no line.
        QTest::newRow("Down over the deleted slip") << QStringList({"Down", "Down"}) << "6" << 2;
        QTest::newRow("Up") << QStringList({"Up"}) << "2" << 1;
        // Home moves from 3 to 0 and gives the one click. Up then has nowhere to go and adds none.
        QTest::newRow("Up at the first line") << QStringList({"Home", "Up"}) << "0" << 1;
        QTest::newRow("End") << QStringList({"End"}) << "12" << 1;
        QTest::newRow("a digit") << QStringList({"1"}) << "1" << 1;
        QTest::newRow("two digits together") << QStringList({"1", "2"}) << "12" << 2;
        QTest::newRow("two digits apart") << QStringList({"1", "pause", "2"}) << "2" << 2;
        // The selection does not move, yet a match counts as a click and reloads the slip.
        QTest::newRow("the selected line's own number") << QStringList({"3"}) << "3" << 1;
        QTest::newRow("no line begins so") << QStringList({"5"}) << "3" << 0;
        QTest::newRow("no line begins so, after a match") << QStringList({"1", "x"}) << "1" << 1;
        // Goes to 1, to 12, and back to 1 when the search text is shortened: three selections,
        // three clicks.
        QTest::newRow("Backspace takes back the last") << QStringList({"1", "2", "Backspace"}) << "1" << 3;
        QTest::newRow("Backspace empties: first line") << QStringList({"9", "Backspace"}) << "0" << 2;
        QTest::newRow("Backspace alone: first line") << QStringList({"Backspace"}) << "0" << 1;
    }

    void keyboardSelection()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, selected);
        QFETCH(int, clicks);
        TMainFixture f([] { TMainFixture::WriteArchive(kArchive, Slips("     *       ")); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        // Thirteen slips, 0 to 12, less the deleted slip 5.
        QCOMPARE(list->count(), 12);
        ClickLine(list, RowOfKey(list, "3"));
        f.Ui()->INTEST1->setText("edited");

        QSignalSpy spy(list, &TListBox::Click);
        TBoxAnswerer boxes;
        for (const QString& key : keys) {
            // 600 ms is long enough for the list to drop the search text typed so far.
            if (key == "pause")
                QTest::qWait(600);
            else if (key == "Down")
                QTest::keyClick(list, Qt::Key_Down);
            else if (key == "Up")
                QTest::keyClick(list, Qt::Key_Up);
            else if (key == "Home")
                QTest::keyClick(list, Qt::Key_Home);
            else if (key == "End")
                QTest::keyClick(list, Qt::Key_End);
            else if (key == "Backspace")
                QTest::keyClick(list, Qt::Key_Backspace);
            else
                QTest::keyClicks(list, key);
        }
        QCOMPARE(boxes.Seen().size(), 0);
        QCOMPARE(SelectedKey(list), selected);
        QCOMPARE(spy.count(), clicks);
        QCOMPARE(f.Ui()->INTEST1->text(), clicks ? "H" + selected : QString("edited"));
    }

    void backspaceInAnEmptyList()
    {
        TMainFixture f;
        f.Show();
        f.Ui()->ListBox1->setFocus();
        TBoxAnswerer boxes;
        QTest::keyClick(f.Ui()->ListBox1, Qt::Key_Backspace);
        QCOMPARE(Captions(boxes), QStringList({"Error"}));
        QCOMPARE(boxes.Seen()[0].Text, kErrorBoxText);
        // The buttons come into view even though the selection ends in an error, so they are shown
        // before the step that fails.
        QVERIFY(f.Ui()->ModificaBtn->isVisible());
        QVERIFY(f.Ui()->Cancellabtn->isVisible());
    }

    // Records carrying the same number, written by other means: a selection loads the last of
    // them in file order, deleted ones included; MODIFICA writes the one the number indexes.
    void duplicateNumbers()
    {
        const std::vector<TSlipRecord> slips = {
            Slip(0, "first"), Slip(1, "one"), Slip(0, "second"), Slip(0, "third", "*"), Slip(1, "one again"),
        };
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        QCOMPARE(Keys(list), QStringList({"0", "1", "0", "1"}));
        ClickLine(list, 0);
        // Slips 0, 2 and 3 all carry the number 0. The last of them, slip 3, is loaded although it
        // is deleted and has no line.
        QCOMPARE(FieldTexts(f.Form()), StoredTexts(slips[3], f.Form()));
        ClickLine(list, 1);
        QCOMPARE(f.Ui()->INTEST1->text(), QString("Hone again"));

        // The line of slip 4 gives the key 1, which names slip 1.
        ClickLine(list, 3);
        f.Ui()->INTEST1->setText("changed");
        const QStringList texts = FieldTexts(f.Form());
        f.Ui()->ModificaBtn->click();
        // Slip 4 was the line clicked and its texts are the ones in the fields, yet record 1
        // receives them and slip 4 stays as it was.
        auto expected = slips;
        expected[1] = Rewritten(slips[1], f.Form(), texts);
        QVERIFY(SameBytes(f.Records(), expected));
    }

    // ---- MODIFICA --------------------------------------------------------------------------

    void modifyRewritesInPlace_data()
    {
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("nothing changed: every byte kept") << QStringList() << true;
        // The amount in letters has 53 characters here, eight more than the record holds.
        QTest::newRow("edited, amount in letters cut to 45")
            << QStringList({"INTEST1=NUOVO ENTE", "ESEG2=", "IMPORTO=99",
                   "IMPLETT=#cinquantaquattromilaquattrocentocinquantaquattro/00#"})
            << false;
        QTest::newRow("every field empty")
            << QStringList({"ESEG1=", "ESEG2=", "INTEST1=", "INTEST2=", "VIA=", "CAP=", "LOCAL=", "CCNR=",
                   "IMPORTO=", "CENTES=", "CAUSAL1=", "CAUSAL2=", "IMPLETT="})
            << false;
    }

    void modifyRewritesInPlace()
    {
        QFETCH(QStringList, edits);
        QFETCH(bool, unchanged);
        auto slips = Slips("   ");
        // Bytes past a text's length (8-bit ones here) go back as they were.
        slips[1].SetText(F::Holder1, "COMUNE DI CITT\xC0 \x81");
        slips[1].SetText(F::Holder1, "H1");
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        ClickLine(list, 1);
        for (const QString& edit : edits) {
            // Splits at the first equals sign. With nothing after it, as in ESEG2=, the field is
            // set empty.
            const int eq = int(edit.indexOf('='));
            Field(f, edit.left(eq))->setText(edit.mid(eq + 1));
        }
        // Read before the click, because a successful MODIFICA empties the fields.
        const QStringList texts = FieldTexts(f.Form());
        f.Ui()->ESEG2->setFocus();
        QSignalSpy spy(list, &TListBox::Click);
        TBoxAnswerer boxes;
        f.Ui()->ModificaBtn->click();
        QCOMPARE(boxes.Seen().size(), 0);

        auto expected = slips;
        // Built from the original slip and the field texts, so its status, its number and the
        // bytes past each text must come back as they were.
        expected[1] = Rewritten(slips[1], f.Form(), texts);
        QVERIFY(SameBytes(f.Records(), expected));
        // Compares the expected record with the original, which confirms that the edits of the row
        // really change something, or nothing in the first row.
        QCOMPARE(expected[1].Bytes == slips[1].Bytes, unchanged);
        for (const QString& text : FieldTexts(f.Form()))
            QCOMPARE(text, QString());
        QCOMPARE(list->count(), 0);
        // Emptying the list must not count as a selection, which would try to load a slip.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->ESEG2));

        f.Ui()->MostraBtn->click();
        QCOMPARE(Keys(list), QStringList({"0", "1", "2"}));
        QCOMPARE(list->item(1)->text(), FromAnsi(FormatListLine(expected[1])));
    }

    void modifyOfADeletedRecordKeepsItDeleted()
    {
        // The live line of slip 2 carries the number 1, which names slip 1, deleted.
        const std::vector<TSlipRecord> slips = {Slip(0, "0"), Slip(1, "1", "*"), Slip(1, "live")};
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        // Row 1 is slip 2, because slip 1 is deleted and not listed.
        ClickLine(f.Ui()->ListBox1, 1);
        QCOMPARE(f.Ui()->INTEST1->text(), QString("Hlive"));
        f.Ui()->ModificaBtn->click();
        const auto records = f.Records();
        // The rewrite puts the new texts into the deleted record but leaves its star, so it stays
        // out of the list.
        QCOMPARE(records[1].Text(F::Status), std::string("*"));
        QCOMPARE(records[1].Text(F::Holder1), std::string("Hlive"));
        QVERIFY(records[2].Bytes == slips[2].Bytes);
    }

    // ---- CANCELLA --------------------------------------------------------------------------

    void cancelAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("Yes") << "Yes" << true;
        // Enter presses the default button, Yes, so it deletes.
        QTest::newRow("Enter") << "Enter" << true;
        QTest::newRow("No") << "No" << false;
        // Escape and the close button both count as No.
        QTest::newRow("Escape") << "Escape" << false;
        QTest::newRow("close button") << "Close" << false;
    }

    void cancelAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deletes);
        auto slips = Slips("   ");
        // A status stored with bytes past its length: the mark keeps them.
        slips[1].SetText(F::Status, "");
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        ClickLine(list, 1);
        // Taken after the load, to check that a refused deletion leaves the fields alone.
        const QStringList loaded = FieldTexts(f.Form());
        f.Ui()->ESEG2->setFocus();
        TBoxAnswerer boxes({answer});
        f.Ui()->Cancellabtn->click();

        QCOMPARE(boxes.Seen().size(), 1);
        const TSeenBox& ask = boxes.Seen()[0];
        QCOMPARE(ask.Caption, QString("Information"));
        QCOMPARE(ask.Text, QString("ATTENZIONE, siete sicuri di voler\r cancellare questo record ?"));
        QCOMPARE(ask.Icon, QMessageBox::Information);
        QCOMPARE(ask.Buttons, QStringList({"Yes", "No"}));
        QCOMPARE(ask.DefaultButton, QString("Yes"));
        QCOMPARE(ask.EscapeButton, QString("No"));

        const auto records = f.Records();
        if (deletes) {
            auto expected = slips;
            // A text is stored as a length byte followed by its characters. The mark is therefore
            // 1 and then a star, set by hand here so that the check does not depend on SetText.
            expected[1].Bytes[size_t(TSlipRecord::Offset(F::Status))] = 1;
            expected[1].Bytes[size_t(TSlipRecord::Offset(F::Status)) + 1] = '*';
            QVERIFY(SameBytes(records, expected));
            for (const QString& text : FieldTexts(f.Form()))
                QCOMPARE(text, QString());
            QCOMPARE(list->count(), 0);
            QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->ESEG2));
            f.Ui()->MostraBtn->click();
            QCOMPARE(Keys(list), QStringList({"0", "2"}));
        } else {
            QVERIFY(SameBytes(records, slips));
            QCOMPARE(FieldTexts(f.Form()), loaded);
            QCOMPARE(Keys(list), QStringList({"0", "1", "2"}));
            QCOMPARE(list->ItemIndex(), 1);
            // A refusal moves the focus to CCNR, while a deletion leaves it on ESEG2, where it was
            // set before the click.
            QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->CCNR));
        }
    }

    // ---- the key and the record ------------------------------------------------------------

    // Slip 0 carries the number 1, and slip 1 the number 0 (a file written by other means):
    // MODIFICA and CANCELLA on the line of slip 0 end without a word and write nothing.
    void keyNamesARecordOfAnotherNumber_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("MODIFICA") << "ModificaBtn" << QStringList();
        // CANCELLA asks its question before it compares the numbers, so the box appears although
        // nothing is deleted.
        QTest::newRow("CANCELLA") << "Cancellabtn" << QStringList({"Information"});
    }

    void keyNamesARecordOfAnotherNumber()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, captions);
        const std::vector<TSlipRecord> slips = {Slip(1, "A"), Slip(0, "B")};
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        TListBox* list = f.Ui()->ListBox1;
        ClickLine(list, 0);
        // The line of slip 0 has the key 1. Loading searches by number and finds slip 0 itself,
        // whereas the buttons go to record 1, find the number 0 there and stop.
        QCOMPARE(f.Ui()->INTEST1->text(), QString("HA"));
        f.Ui()->INTEST1->setText("edited");
        f.Ui()->ESEG2->setFocus();
        // The Yes is used by CANCELLA alone; MODIFICA must open no box.
        TBoxAnswerer boxes({"Yes"});
        f.Form()->findChild<QPushButton*>(button)->click();
        QCOMPARE(Captions(boxes), captions);
        QVERIFY(SameBytes(f.Records(), slips));
        QCOMPARE(f.Ui()->INTEST1->text(), QString("edited"));
        QCOMPARE(Keys(list), QStringList({"1", "0"}));
        QCOMPARE(list->ItemIndex(), 0);
        QCOMPARE(f.Form()->focusWidget(), static_cast<QWidget*>(f.Ui()->ESEG2));
    }

    // With no line selected, MODIFICA and CANCELLA (after its Yes) end in the error box with
    // nothing written; the fields keep their texts.
    void noLineSelected_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("captions");
        // The first MODIFICA succeeds and empties the list, which leaves the second without a
        // line.
        QTest::newRow("MODIFICA after MODIFICA") << "ModificaBtn" << "ModificaBtn" << "" << QStringList({"Error"});
        QTest::newRow("CANCELLA after CANCELLA")
            << "Cancellabtn" << "Cancellabtn" << "Yes" << QStringList({"Information", "Error"});
        QTest::newRow("MODIFICA after MOSTRA") << "MostraBtn" << "ModificaBtn" << "" << QStringList({"Error"});
        QTest::newRow("CANCELLA after MOSTRA, Yes")
            << "MostraBtn" << "Cancellabtn" << "Yes" << QStringList({"Information", "Error"});
        QTest::newRow("CANCELLA after MOSTRA, No")
            << "MostraBtn" << "Cancellabtn" << "No" << QStringList({"Information"});
    }

    void noLineSelected()
    {
        QFETCH(QString, before);
        QFETCH(QString, button);
        QFETCH(QString, answer);
        QFETCH(QStringList, captions);
        TMainFixture f([] { TMainFixture::WriteArchive(kArchive, Slips("   ")); });
        f.Show();
        ClickLine(f.Ui()->ListBox1, 1);
        // Answers the question of the first step when that is CANCELLA. In the other rows it stays
        // unused and is cleared below.
        TBoxAnswerer boxes({"Yes"});
        f.Form()->findChild<QPushButton*>(before)->click();
        QCOMPARE(f.Ui()->ListBox1->ItemIndex(), -1);
        // Read after the first step, which may itself have rewritten or marked record 1. The
        // comparison below covers just the second step.
        const auto written = f.Records();
        f.Ui()->CCNR->setText("555");
        f.Ui()->INTEST1->setText("typed");
        const QStringList typed = FieldTexts(f.Form());

        boxes.Clear();
        // An empty answer means that the button should ask nothing, so nothing is queued.
        if (!answer.isEmpty())
            boxes.Queue(answer);
        f.Form()->findChild<QPushButton*>(button)->click();
        QCOMPARE(Captions(boxes), captions);
        if (captions.last() == "Error")
            QCOMPARE(boxes.Seen().last().Text, kErrorBoxText);
        QVERIFY(SameBytes(f.Records(), written));
        QCOMPARE(FieldTexts(f.Form()), typed);
        QVERIFY(f.Ui()->ModificaBtn->isVisible());
        QVERIFY(f.Ui()->Cancellabtn->isVisible());
    }

    // A copy renamed over the archive while the program runs: SALVA, MODIFICA and CANCELLA
    // each end in the error box with nothing written anywhere and the fields as typed; the
    // next listing opens the new file, where the same save then lands.
    void writesIntoAReplacedArchive_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("answers");
        // SALVA goes through two boxes here, the second being the error; MODIFICA shows the error
        // at once.
        QTest::newRow("SALVA") << "SalvaBtn" << QStringList({"OK", "OK"});
        QTest::newRow("MODIFICA") << "ModificaBtn" << QStringList({"OK"});
        QTest::newRow("CANCELLA") << "Cancellabtn" << QStringList({"Yes", "OK"});
    }

    void writesIntoAReplacedArchive()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, answers);
        const auto slips = Slips("   ");
        TMainFixture f([&] { TMainFixture::WriteArchive(kArchive, slips); });
        f.Show();
        ClickLine(f.Ui()->ListBox1, 1);
        f.Ui()->INTEST1->setText("typed");
        const QStringList typed = FieldTexts(f.Form());

        const QString archive = f.WorkPath(kArchive);
        const QString old = f.WorkPath("old.qnl");
        // A second hard link keeps the old file reachable by name after the rename, so that its
        // size can be checked.
        QVERIFY(::link(QFile::encodeName(archive), QFile::encodeName(old)) == 0);
        const std::vector<TSlipRecord> restored = {Slip(0, "restored")};
        TMainFixture::WriteArchive(f.WorkPath("copy.qnl"), restored);
        // The rename gives the name to another inode, while the program's open descriptor still
        // refers to the old file. The copy is written in full beforehand, so the name never points
        // to a partial archive.
        QVERIFY(::rename(QFile::encodeName(f.WorkPath("copy.qnl")), QFile::encodeName(archive)) == 0);

        TBoxAnswerer boxes(answers);
        f.Form()->findChild<QPushButton*>(button)->click();
        // The last box is checked because SALVA and CANCELLA show another one before the error.
        QCOMPARE(boxes.Seen().last().Text, kErrorBoxText);
        QVERIFY(SameBytes(f.Records(), restored));
        QFile oldFile(old);
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        // An unchanged size shows that SALVA did not append to the file that lost its name.
        QCOMPARE(oldFile.size(), qint64(slips.size() * TSlipRecord::Size));
        QCOMPARE(FieldTexts(f.Form()), typed);
        // The list still shows the old archive's three lines, since the failed write does not
        // rebuild it.
        QCOMPARE(f.Ui()->ListBox1->count(), int(slips.size()));

        f.Ui()->MostraBtn->click();
        QCOMPARE(Keys(f.Ui()->ListBox1), QStringList({"0"}));
        boxes.Clear();
        boxes.Queue("OK");
        // The fields were not retyped: the save that failed is repeated with the same texts.
        f.Ui()->SalvaBtn->click();
        const auto records = f.Records();
        // The restored slip and the saved one, which lands at index 1.
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[1].Text(F::Holder1), std::string("typed"));
    }
};

} // namespace

SLIPDESK_TEST_MAIN(TestArchiveList)
#include "tst_archivelist.moc"

/*
 * Exercises a slip archive made of fixed-size records, first the record layout alone, then the
 * file class that opens, counts, reads, writes and appends. The file tests work on a real file in
 * a temporary working folder, compare its bytes with archives built in memory, and turn I/O
 * exceptions into plain numbers through CodeOf. AppendSlip takes a callback that fills the texts,
 * while the archive itself supplies the slip number, which is the record's index. Child processes,
 * file size limits and held locks create the conditions a single process cannot produce on its
 * own. Tests share nothing through files, but they change the process's working folder, so they
 * cannot run side by side in threads of one process.
 */
#include "platform/errors.h"
#include "slipdesk/slipfile.h"
#include "slipdesk/sliprecord.h"
#include "support/childprocess.h"
#include "support/testfiles.h"

// Qt includes
#include <QDir>
#include <QTemporaryDir>

// test includes
#include <gtest/gtest.h>

// system includes
#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kRec = TSlipRecord::Size;
// A relative name, so it means whichever folder is current at that moment. Tests must have an
// InTempFolder alive before they use it.
const char* const kArchive = "Quenel3.qnl";

// A fresh temporary folder as the working folder for the life of the object.
class InTempFolder {
public:
    // Dir is declared before Old, so the new folder exists before the current one is noted.
    // Neither step changes the working folder; only the body does.
    InTempFolder() : Old(QDir::currentPath())
    {
        EXPECT_TRUE(Dir.isValid());
        EXPECT_TRUE(QDir::setCurrent(Dir.path()));
    }
    // The body runs before the members are destroyed, so the process has left the folder by the
    // time Dir removes it. Nested objects unwind in reverse order, each going back to the folder
    // it found.
    ~InTempFolder() { QDir::setCurrent(Old); }
    // Gives the full path in this folder, which stays valid when a later InTempFolder makes
    // another folder current.
    std::string Path(const std::string& name) const { return Dir.filePath(QString::fromStdString(name)).toStdString(); }

private:
    QTemporaryDir Dir;
    QString Old;
};

void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Returns -1 when the name cannot be looked up, which keeps a missing file apart from an empty one
// at 0. Links are followed, so the size is that of the target.
off_t SizeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A live record with the given number and payer, its unused bytes set to a marker.
std::string RecordBytes(int number, const std::string& payer, unsigned char filler = 0xEE)
{
    TSlipRecord r;
    // The marker must go in before the texts, since SetText leaves the bytes past a text as they
    // were.
    r.Bytes.fill(filler);
    r.SetText(TSlipField::Status, " ");
    r.SetText(TSlipField::Number, std::to_string(number));
    r.SetText(TSlipField::Payer1, payer);
    // Walks the enum by value, so it relies on Payer2 to AmountWords being consecutive and in
    // record order.
    for (int f = int(TSlipField::Payer2); f <= int(TSlipField::AmountWords); ++f)
        r.SetText(TSlipField(f), "");
    return {reinterpret_cast<const char*>(r.Bytes.data()), kRec};
}

// Record i carries number i and "payer i", and nothing varies between calls. Tests can therefore
// call it again later to get the expected bytes, and Archive(2) is also the exact beginning of
// Archive(3).
std::string Archive(int records)
{
    std::string bytes;
    for (int i = 0; i < records; ++i)
        bytes += RecordBytes(i, "payer " + std::to_string(i));
    return bytes;
}

// Gives 0 when the operation throws nothing. Only EInOutError is turned into a code; other
// exceptions pass through and fail the test.
int CodeOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    }
    return 0;
}

// Builds the callback for AppendSlip. It blanks every text from Payer1 on and then sets the payer,
// but leaves Status and Number alone, because those are the append's to fill. The text is captured
// by copy, so the callback may outlive the argument.
std::function<void(TSlipRecord&)> Payer(const std::string& text)
{
    return [text](TSlipRecord& r) {
        for (int f = int(TSlipField::Payer1); f <= int(TSlipField::AmountWords); ++f)
            r.SetText(TSlipField(f), "");
        r.SetText(TSlipField::Payer1, text);
    };
}

// Has to ask from a child process: fcntl locks belong to a process, so a request from this one
// would never conflict with its own lock, and closing the extra descriptor here would drop that
// lock.
bool OtherProcessCanLock(const std::string& path)
{
    return ChildPassed(RunInChild([&] {
        const int fd = ::open(path.c_str(), O_RDWR);
        // The zeroed start and length cover the whole file however far it grows. F_SETLK answers
        // at once instead of waiting, and a lock obtained here ends with the child.
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        return ::fcntl(fd, F_SETLK, &lk) == 0;
    }));
}

// ---- the record ----------------------------------------------------------------------------

struct FieldCase {
    TSlipField field;
    // Place of the length byte; the characters start one byte later.
    int offset;
    int capacity;
};

// Each field takes one length byte plus its capacity, and the next follows without a gap. Number
// at 2 with capacity 6 fills bytes 2 to 8, so Payer1 starts at 9. The numbers are written out
// rather than computed, so a change of the layout on disk shows up here.
const FieldCase kFields[] = {
    {TSlipField::Status, 0, 1},        {TSlipField::Number, 2, 6},
    {TSlipField::Payer1, 9, 23},       {TSlipField::Payer2, 33, 23},
    {TSlipField::Holder1, 57, 34},     {TSlipField::Holder2, 92, 34},
    {TSlipField::Street, 127, 23},     {TSlipField::PostCode, 151, 5},
    {TSlipField::Town, 157, 17},       {TSlipField::Account, 175, 8},
    {TSlipField::Euros, 184, 6},       {TSlipField::Cents, 191, 2},
    {TSlipField::Reason1, 194, 45},    {TSlipField::Reason2, 240, 45},
    {TSlipField::AmountWords, 286, 45},
};

TEST(SlipRecord, TextsAreCutToCapacityAndStoredAtTheirPlace)
{
    for (const auto& c : kFields) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(TSlipRecord::Offset(c.field), c.offset);
        EXPECT_EQ(TSlipRecord::Capacity(c.field), c.capacity);

        const std::string exact(size_t(c.capacity), '\xE8'); // 8-bit text stays as it is
        const std::string longer = exact + "Z";
        const struct {
            std::string text;
            // Spaces are kept and only the capacity cuts. " a " is stored whole in most fields, as
            // " a" in Cents with capacity 2, and as a single space in Status with capacity 1.
            std::string stored;
        } texts[] = {{exact, exact}, {longer, exact}, {"", ""}, {" a ", std::string(" a ").substr(0, size_t(c.capacity))}};
        for (const auto& t : texts) {
            TSlipRecord r;
            r.SetText(c.field, t.text);
            EXPECT_EQ(r.Text(c.field), t.stored);
            // Looks at the raw bytes as well, since a matching mistake in SetText and Text would
            // cancel out when read back through Text.
            EXPECT_EQ(r.Bytes[size_t(c.offset)], t.stored.size());
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.Bytes[size_t(c.offset) + 1]), t.stored.size()), t.stored);
        }
    }
}

// A length byte can hold up to 255, more than any field has room for. Reading must stop at the
// capacity, or the text would run on into the next field. One above the capacity checks the edge,
// 255 the extreme.
TEST(SlipRecord, LengthByteAboveCapacityReadsAsCapacity)
{
    for (const auto& c : kFields) {
        for (unsigned char length : {static_cast<unsigned char>(c.capacity + 1), static_cast<unsigned char>(255)}) {
            SCOPED_TRACE(std::to_string(c.offset) + " length " + std::to_string(length));
            TSlipRecord r;
            r.Bytes.fill('q');
            r.Bytes[size_t(c.offset)] = length;
            EXPECT_EQ(r.Text(c.field), std::string(size_t(c.capacity), 'q'));
        }
    }
}

// Both records get the same texts over different backgrounds, so their bytes differ while their
// texts agree. Records must therefore be compared by their texts, not by their bytes.
TEST(SlipRecord, BytesPastTheLengthAreNoPartOfTheText)
{
    TSlipRecord a, b;
    a.Bytes.fill(0x00);
    b.Bytes.fill(0xA7);
    b.SetText(TSlipField::Holder1, "OLDTEXT");
    for (TSlipRecord* r : {&a, &b}) {
        r->SetText(TSlipField::Holder1, "NEW");
        r->SetText(TSlipField::Status, " ");
    }
    EXPECT_NE(a.Bytes, b.Bytes);
    EXPECT_EQ(a.Text(TSlipField::Holder1), "NEW");
    EXPECT_EQ(b.Text(TSlipField::Holder1), "NEW");
    // The writer leaves what stood past the new length.
    const auto* past = reinterpret_cast<const char*>(&b.Bytes[size_t(TSlipRecord::Offset(TSlipField::Holder1)) + 4]);
    EXPECT_EQ(std::string(past, 4), "TEXT");
}

TEST(SlipRecord, OnlyAStatusOfStarIsDeleted)
{
    // The flag follows the text, not the raw character: with length 0 the star is no part of the
    // text, while length 7 is read as capacity 1 and the star counts.
    const struct {
        unsigned char length;
        char ch;
        bool deleted;
    } cases[] = {
        {1, '*', true}, {1, ' ', false}, {0, '*', false}, {1, 'x', false}, {7, '*', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.ch) + std::to_string(c.length));
        TSlipRecord r;
        r.Bytes[0] = c.length;
        r.Bytes[1] = static_cast<unsigned char>(c.ch);
        EXPECT_EQ(r.Deleted(), c.deleted);
    }
}

// ---- opening -------------------------------------------------------------------------------

TEST(SlipFile, MissingArchiveIsCreatedEmptyInTheFolderOfTheMomentOfOpening)
{
    InTempFolder elsewhere;
    TSlipFile file; // bound now, looked up only when opened
    InTempFolder here;
    file.OpenSlipFile();
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(SizeOf(here.Path(kArchive)), 0);
    EXPECT_EQ(SizeOf(elsewhere.Path(kArchive)), -1);
    EXPECT_EQ(file.CountSlips(), 0);

    file.AppendSlip(Payer("FIRST"));
    const std::string bytes = ReadAll(here.Path(kArchive));
    ASSERT_EQ(bytes.size(), kRec);
    // Status is length 1 and a space, Number is length 1 and "0". The literal is split because
    // "\x010" would take the 0 as a further hex digit.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x01 \x01" "0", 4));
    file.ReadSlip(0);
    EXPECT_EQ(file.SlipRec.Text(TSlipField::Payer1), "FIRST");
}

TEST(SlipFile, ExistingArchiveIsOpenedAsItIs)
{
    InTempFolder tmp;
    const std::string content = Archive(3);
    WriteAll(kArchive, content);
    TSlipFile file;
    file.OpenSlipFile();
    EXPECT_EQ(file.CountSlips(), 3);
    file.ReadSlip(2);
    EXPECT_EQ(file.SlipRec.Text(TSlipField::Payer1), "payer 2");
    file.CloseSlipFile();
    // Opening, counting, reading and closing must not change a single byte.
    EXPECT_EQ(ReadAll(kArchive), content);
}

TEST(SlipFile, ArchiveThatCannotBeOpenedIsLeftUntouched)
{
    enum class Op { Open, Reopen };
    const struct Case {
        const char* what;
        std::string name;
        Op op;
        int code;
    } cases[] = {
        {"directory in place of the archive", kArchive, Op::Open, 5},
        {"directory in place of the archive", kArchive, Op::Reopen, 5},
        {"archive under a regular file", std::string("plain/") + kArchive, Op::Open, 3},
        {"archive under a regular file", std::string("plain/") + kArchive, Op::Reopen, 3},
        {"missing archive is never created by a reopen", "absent.qnl", Op::Reopen, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InTempFolder tmp;
        // All the obstacles are laid out for every case, and the name in the case decides which
        // one is met. The checks at the end can then look at the same things each time.
        ASSERT_TRUE(QDir().mkdir(kArchive));
        WriteAll(std::string(kArchive) + "/inside", "kept");
        WriteAll("plain", "plain bytes");

        TSlipFile file(c.name);
        const int code = CodeOf([&] { c.op == Op::Open ? file.OpenSlipFile() : file.ReopenSlipFile(); });
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(file.IsOpen());
        // 103 is the code of an archive that is not open, so the failed open must leave no
        // half-open state behind.
        EXPECT_EQ(CodeOf([&] { file.CountSlips(); }), 103);

        EXPECT_EQ(ReadAll("plain"), "plain bytes");
        EXPECT_EQ(ReadAll(std::string(kArchive) + "/inside"), "kept");
        // The listing shows that nothing was created inside the directory that stands in the
        // archive's place.
        EXPECT_EQ(QDir(kArchive).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"inside"});
        EXPECT_EQ(SizeOf("absent.qnl"), -1);
    }
}

TEST(SlipFile, NameThatLeadsToNoRegularFileIsRefusedWithoutBlocking)
{
    enum class Op { Open, Reopen };
    const struct Case {
        const char* what;
        std::function<QString()> make; // empty, or why it cannot be made here
    } cases[] = {
        {"link to a device that swallows writes", [] { return LinkToDevice(kArchive, TDevice::Null); }},
        {"link to a device of endless bytes", [] { return LinkToDevice(kArchive, TDevice::Zero); }},
        // Opened for reading alone, a FIFO with no writer would block the open.
        {"FIFO", [] { return ::mkfifo(kArchive, 0666) == 0 ? QString() : QString("no FIFO"); }},
    };
    // A kind of file that cannot be made here is noted and passed over, so the others still run.
    // The skip is reported only after the loop, because GTEST_SKIP leaves the test.
    QStringList skipped;
    for (const auto& c : cases) {
        for (Op op : {Op::Open, Op::Reopen}) {
            const std::string what = std::string(c.what) + (op == Op::Open ? " at start" : " at a reopen");
            SCOPED_TRACE(what);
            InTempFolder tmp;
            // Must come after InTempFolder, as it creates the archive's name in the current
            // folder.
            const QString unavailable = c.make();
            if (!unavailable.isEmpty()) {
                skipped << QString::fromStdString(what) + ": " + unavailable;
                continue;
            }
            TSlipFile file;
            EXPECT_EQ(CodeOf([&] { op == Op::Open ? file.OpenSlipFile() : file.ReopenSlipFile(); }), 5);
            EXPECT_FALSE(file.IsOpen());
            // Had the null device been accepted, this append would seem to succeed and the slip
            // would be gone.
            EXPECT_EQ(CodeOf([&] { file.AppendSlip(Payer("LOST")); }), 103);
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.join("; ").toStdString();
}

// A program waiting to feed a FIFO of the archive's name is not let through: the kind is learnt
// without opening the name, at start and at every reopen.
TEST(SlipFile, WriterWaitingOnAFifoOfThatNameKeepsWaiting)
{
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopen" : "start");
        InTempFolder tmp;
        const QByteArray offered = QByteArray::fromStdString(Archive(1));
        TFifoWriter writer(kArchive, offered);
        // The writer has to be blocked before the open is tried, otherwise the test would show
        // nothing.
        ASSERT_TRUE(writer.Waiting());
        TSlipFile file;
        EXPECT_EQ(CodeOf([&] { reopen ? file.ReopenSlipFile() : file.OpenSlipFile(); }), 5);
        // Getting all the offered bytes here proves that the archive took none of them on its way
        // to refusing the name.
        EXPECT_EQ(writer.Collect(), offered);
    }
}

// An open that breaks another program's read lease, as a file server's, waits for the lease to
// be let go instead of failing at once with "I/O error 11".
TEST(SlipFile, ArchiveUnderALeaseIsOpenedOnceTheLeaseIsLetGo)
{
    InTempFolder tmp;
    WriteAll(kArchive, Archive(2));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The signal handler is a lambda turned into a plain function pointer, so it can capture
    // nothing and reaches the descriptor through static storage.
    static int leased = -1;
    const pid_t holder = StartChild([&] {
        ::close(ready[0]);
        // Read-only on purpose, since a read lease is granted only on a descriptor opened for
        // reading.
        leased = ::open(kArchive, O_RDONLY);
        // The lease breaker's open waits until the holder lets go, which it does at the signal.
        struct sigaction onBreak {};
        // Set up before the lease is taken, because SIGIO without a handler ends the process.
        // Letting go of the lease here is what allows the waiting open to go on.
        onBreak.sa_handler = [](int) { ::fcntl(leased, F_SETLEASE, F_UNLCK); };
        ::sigaction(SIGIO, &onBreak, nullptr);
        const char answer = leased >= 0 && ::fcntl(leased, F_SETLEASE, F_RDLCK) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        if (answer != 'y')
            return false;
        // The child must stay alive to answer the signal, so it sleeps until the parent kills it.
        for (;;)
            ::pause();
    });
    ::close(ready[1]);
    char answer = 0;
    // Waits until the lease is in place, so the open below is sure to meet it. With the parent's
    // write end closed, a child that dies early gives end of file here instead of a hang.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    if (answer != 'y') {
        ::kill(holder, SIGKILL);
        WaitForChild(holder);
        GTEST_SKIP() << "this file system takes no leases";
    }
    TSlipFile file;
    EXPECT_EQ(CodeOf([&] { file.OpenSlipFile(); }), 0);
    EXPECT_TRUE(file.IsOpen());
    // The holder does not take its lease again, so this reopen finds the file free.
    EXPECT_EQ(CodeOf([&] { file.ReopenSlipFile(); }), 0);
    if (file.IsOpen()) {
        EXPECT_EQ(file.CountSlips(), 2);
    }
    ::kill(holder, SIGKILL);
    WaitForChild(holder);
}

TEST(SlipFile, LinkToAnArchiveNotMadeYetCreatesIt)
{
    InTempFolder tmp;
    ASSERT_TRUE(QDir().mkdir("data"));
    // The link points at a name that does not exist yet, inside a folder that does. Creation must
    // follow it.
    ASSERT_EQ(::symlink("data/real.qnl", kArchive), 0);
    TSlipFile file;
    file.OpenSlipFile();
    EXPECT_EQ(SizeOf("data/real.qnl"), 0);
    file.AppendSlip(Payer("THROUGH THE LINK"));
    EXPECT_EQ(ReadAll("data/real.qnl").size(), kRec);
    struct stat st;
    ASSERT_EQ(::lstat(kArchive, &st), 0);
    // lstat looks at the link itself: the archive was made at the target, and the link was not
    // replaced by a regular file.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SlipFile, FailedStartRecoversAtTheNextReopen)
{
    InTempFolder tmp;
    ASSERT_TRUE(QDir().mkdir(kArchive));
    TSlipFile file;
    EXPECT_EQ(CodeOf([&] { file.OpenSlipFile(); }), 5);
    ASSERT_TRUE(QDir().rmdir(kArchive));
    WriteAll(kArchive, Archive(2));
    // The object keeps its name through the failed open, so a reopen alone is enough to recover
    // once the obstacle is gone.
    file.ReopenSlipFile();
    EXPECT_EQ(file.CountSlips(), 2);
}

TEST(SlipFile, ReopenThatFailsLeavesTheArchiveClosed)
{
    InTempFolder tmp;
    WriteAll(kArchive, Archive(2));
    TSlipFile file;
    file.OpenSlipFile();
    // The open file lives on under another name, while its old name now leads to a directory. The
    // failed reopen must not fall back on the file opened before, so the read below gives 103.
    ASSERT_EQ(::rename(kArchive, "moved.qnl"), 0);
    ASSERT_TRUE(QDir().mkdir(kArchive));
    EXPECT_EQ(CodeOf([&] { file.ReopenSlipFile(); }), 5);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(CodeOf([&] { file.ReadSlip(0); }), 103);
    EXPECT_EQ(ReadAll("moved.qnl"), Archive(2));
}

// ---- closed archive ------------------------------------------------------------------------

TEST(SlipFile, ClosedArchiveRefusesWithCode103AndCloseDoesNothing)
{
    InTempFolder tmp;
    WriteAll(kArchive, Archive(2));
    const std::function<void(TSlipFile&)> ops[] = {
        [](TSlipFile& f) { f.CountSlips(); },
        [](TSlipFile& f) { f.ReadSlip(0); },
        [](TSlipFile& f) { f.WriteSlip(0); },
        [](TSlipFile& f) { f.AppendSlip(Payer("x")); },
    };
    // Covers both ways of being closed: never opened, and opened then closed. In the second case
    // the close below is a second one and must still do nothing.
    for (bool wasOpen : {false, true}) {
        for (const auto& op : ops) {
            TSlipFile file;
            if (wasOpen) {
                file.OpenSlipFile();
                file.CloseSlipFile();
            }
            EXPECT_NO_THROW(file.CloseSlipFile());
            EXPECT_EQ(CodeOf([&] { op(file); }), 103);
            EXPECT_FALSE(file.IsOpen());
        }
    }
    EXPECT_EQ(ReadAll(kArchive), Archive(2));
}

// ---- reading, writing, appending -----------------------------------------------------------

TEST(SlipFile, StrayBytesAreNotCountedAndTheAppendOverwritesThem)
{
    InTempFolder tmp;
    // Four bytes too few for a record, as an interrupted write might leave. The count rounds down
    // to 3, so the next record goes to 3 * kRec, covers the stray bytes and makes the size a whole
    // number of records again.
    WriteAll(kArchive, Archive(3) + "\xDE\xAD\xBE\xEF");
    TSlipFile file;
    file.OpenSlipFile();
    EXPECT_EQ(file.CountSlips(), 3);
    EXPECT_EQ(CodeOf([&] { file.ReadSlip(3); }), 100);

    file.AppendSlip(Payer("FOURTH"));
    const std::string bytes = ReadAll(kArchive);
    ASSERT_EQ(bytes.size(), 4 * kRec);
    EXPECT_EQ(bytes.substr(0, 3 * kRec), Archive(3));
    file.ReadSlip(3);
    EXPECT_EQ(file.SlipRec.Text(TSlipField::Number), "3");
    EXPECT_EQ(file.SlipRec.Text(TSlipField::Payer1), "FOURTH");
}

TEST(SlipFile, ReadAtOrPastTheCountFailsWithCode100)
{
    InTempFolder tmp;
    WriteAll(kArchive, Archive(5));
    TSlipFile file;
    file.OpenSlipFile();
    for (int i : {5, 6, 1000}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CodeOf([&] { file.ReadSlip(i); }), 100);
    }
    // The last record still reads after the failures, so a read past the end does not spoil the
    // open file.
    EXPECT_EQ(CodeOf([&] { file.ReadSlip(4); }), 0);
}

TEST(SlipFile, NumbersStayTheIndexAfterDeletionsAndRewrites)
{
    InTempFolder tmp;
    TSlipFile file;
    file.OpenSlipFile();
    for (int i = 0; i < 3; ++i)
        file.AppendSlip(Payer("p" + std::to_string(i)));
    for (int i : {0, 1}) {
        file.ReadSlip(i);
        // Deleting only marks the record; it keeps its place in the file. The count therefore
        // stays at 3 and the next slip gets number 3, not a freed one.
        file.SlipRec.SetText(TSlipField::Status, "*");
        file.WriteSlip(i);
    }
    EXPECT_EQ(file.CountSlips(), 3);
    file.AppendSlip(Payer("p3"));
    for (int i = 0; i < 4; ++i) {
        file.ReadSlip(i);
        EXPECT_EQ(file.SlipRec.Text(TSlipField::Number), std::to_string(i));
        EXPECT_EQ(file.SlipRec.Deleted(), i < 2);
    }
}

TEST(SlipFile, CountIsAskedOfTheFileAtEveryCall)
{
    InTempFolder tmp;
    // Two objects on one file stand for two running programs. A count remembered at opening would
    // give mine number 0 and write over the other's slip.
    TSlipFile mine, other;
    mine.OpenSlipFile();
    other.OpenSlipFile();
    other.AppendSlip(Payer("theirs"));
    EXPECT_EQ(mine.CountSlips(), 1);
    mine.AppendSlip(Payer("mine"));
    mine.ReadSlip(1);
    EXPECT_EQ(mine.SlipRec.Text(TSlipField::Number), "1");
}

TEST(SlipFile, FullDiskFailsWithCode101AndKeepsWholeRecords)
{
    // Room for none of the next record, and room for part of it.
    for (size_t room : {size_t(0), size_t(100)}) {
        SCOPED_TRACE(room);
        InTempFolder tmp;
        WriteAll(kArchive, Archive(2));
        TSlipFile file;
        file.OpenSlipFile();
        {
            // With room 100 the file can grow by 100 bytes, so the append leaves part of a record
            // behind. The count is still 2, as that part does not make a whole record, and the
            // next append writes over it once the limit is gone.
            FileSizeLimit limit(2 * kRec + room);
            ASSERT_TRUE(limit.Lowered());
            EXPECT_EQ(CodeOf([&] { file.AppendSlip(Payer("LOST")); }), 101);
            EXPECT_EQ(SizeOf(kArchive), off_t(2 * kRec + room));
            EXPECT_EQ(file.CountSlips(), 2);
            EXPECT_EQ(CodeOf([&] { file.ReadSlip(2); }), 100);
        }
        file.AppendSlip(Payer("KEPT"));
        const std::string bytes = ReadAll(kArchive);
        ASSERT_EQ(bytes.size(), 3 * kRec);
        EXPECT_EQ(bytes.substr(0, 2 * kRec), Archive(2));
        file.ReadSlip(2);
        EXPECT_EQ(file.SlipRec.Text(TSlipField::Number), "2");
        EXPECT_EQ(file.SlipRec.Text(TSlipField::Payer1), "KEPT");
    }
}

TEST(SlipFile, FullArchiveRefusesTheAppendAndWritesNothing)
{
    // Number holds six digits, so the last number is 999999 and the archive is full at 1000000
    // records. With 999999 records one more fits and the next is refused; 1000001 checks that a
    // file already beyond the limit is refused too.
    const struct {
        off_t records;
        bool refused;
    } cases[] = {{999999, false}, {1000000, true}, {1000001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        InTempFolder tmp;
        {
            // Sparse: only the size matters to the count.
            const int fd = ::open(kArchive, O_RDWR | O_CREAT, 0666);
            ASSERT_EQ(::ftruncate(fd, c.records * off_t(kRec)), 0);
            ::close(fd);
        }
        TSlipFile file;
        file.OpenSlipFile();
        bool filled = false;
        auto fill = [&](TSlipRecord& r) {
            filled = true;
            Payer("LAST")(r);
        };
        if (c.refused) {
            try {
                file.AppendSlip(fill);
                ADD_FAILURE() << "append was not refused";
            } catch (const EInOutError& e) {
                EXPECT_NE(std::string(e.what()).find("Archive full"), std::string::npos) << e.what();
            }
            // The refusal comes before the callback runs, so no slip is filled in for nothing.
            EXPECT_FALSE(filled);
            EXPECT_EQ(SizeOf(kArchive), c.records * off_t(kRec));
        } else {
            file.AppendSlip(fill);
            // The count before the append is the index of the new record, here 999999.
            file.ReadSlip(int(c.records));
            EXPECT_EQ(file.SlipRec.Text(TSlipField::Number), std::to_string(c.records));
            EXPECT_EQ(CodeOf([&] { file.AppendSlip(fill); }), 101);
            EXPECT_EQ(file.CountSlips(), 1000000);
        }
        EXPECT_TRUE(OtherProcessCanLock(kArchive));
    }
}

TEST(SlipFile, AppendLocksTheArchiveFromCountToWriteAndAlwaysUnlocks)
{
    InTempFolder tmp;
    TSlipFile file;
    file.OpenSlipFile();
    ASSERT_TRUE(OtherProcessCanLock(kArchive));

    file.AppendSlip([&](TSlipRecord& r) {
        // The callback runs between the count and the write, so a lock seen here shows that no
        // other program can append in between and get the same number.
        EXPECT_FALSE(OtherProcessCanLock(kArchive));
        Payer("one")(r);
    });
    EXPECT_TRUE(OtherProcessCanLock(kArchive));

    // An exception from the callback must reach the caller unchanged and still release the lock;
    // otherwise other programs would stay locked out while this one keeps the file open.
    EXPECT_THROW(file.AppendSlip([](TSlipRecord&) { throw std::runtime_error("fill failed"); }), std::runtime_error);
    EXPECT_TRUE(OtherProcessCanLock(kArchive));

    {
        // One record is already in the file, so the limit leaves no room at all and the write
        // itself fails while the lock is held.
        FileSizeLimit limit(kRec);
        ASSERT_TRUE(limit.Lowered());
        EXPECT_EQ(CodeOf([&] { file.AppendSlip(Payer("two")); }), 101);
    }
    EXPECT_TRUE(OtherProcessCanLock(kArchive));
    EXPECT_EQ(file.CountSlips(), 1);
}

// What became of the archive's name while the file stayed open.
struct GoneCase {
    const char* what;
    std::function<void()> make;
    // Code expected of a write through the file still open: 5 when the name now leads to another
    // file, 2 when it leads to none.
    int code;
    bool reopens; // whether a reopen by name then finds an archive
};

const GoneCase kGone[] = {
    {"a copy renamed over it", [] {
         WriteAll("copy.qnl", Archive(1));
         ASSERT_EQ(::rename("copy.qnl", kArchive), 0);
     }, 5, true},
    {"deleted", [] { ASSERT_EQ(::unlink(kArchive), 0); }, 2, false},
    {"its folder removed", [] {
         // The archive goes first, since rmdir removes only an empty folder.
         ASSERT_EQ(::unlink(kArchive), 0);
         ASSERT_EQ(::rmdir(QDir::currentPath().toStdString().c_str()), 0);
     }, 2, false},
};

TEST(SlipFile, WriteIntoAFileNoLongerNamedIsRefused)
{
    enum class Op { Append, Rewrite };
    for (const GoneCase& c : kGone) {
        for (Op op : {Op::Append, Op::Rewrite}) {
            SCOPED_TRACE(std::string(c.what) + (op == Op::Append ? ", append" : ", rewrite"));
            InTempFolder tmp;
            WriteAll(kArchive, Archive(2));
            // Another name for the file that stays open, to read it after its own is gone.
            const std::string opened = QDir::tempPath().toStdString() + "/opened-" + std::to_string(::getpid()) + ".qnl";
            // This second name lies outside the test's folder, so that folder can still be emptied
            // and removed. A hard link works only within one file system, which fits because
            // QTemporaryDir puts its folder under the same temporary path. The process number
            // keeps parallel runs apart.
            ASSERT_EQ(::link(kArchive, opened.c_str()), 0);
            TSlipFile file;
            file.OpenSlipFile();
            c.make();
            const std::string named = c.reopens ? ReadAll(kArchive) : std::string();

            const int code = CodeOf([&] {
                if (op == Op::Append) {
                    file.AppendSlip(Payer("NEW"));
                } else {
                    file.ReadSlip(1);
                    file.SlipRec.SetText(TSlipField::Status, "*");
                    file.WriteSlip(1);
                }
            });
            EXPECT_EQ(code, c.code);
            // Writing on would have succeeded as far as the system is concerned, but into a file
            // nobody finds by name. The old file must stay as it was.
            EXPECT_EQ(ReadAll(opened), Archive(2));
            ::unlink(opened.c_str());
            if (!c.reopens) {
                EXPECT_EQ(CodeOf([&] { file.ReopenSlipFile(); }), 2);
                EXPECT_FALSE(file.IsOpen());
                continue;
            }
            EXPECT_EQ(ReadAll(kArchive), named);
            // Listing opens the archive by name again, and the same save lands there.
            file.ReopenSlipFile();
            file.AppendSlip(Payer("NEW"));
            // The copy renamed into place holds one record, so the slip lands at index 1 with
            // number 1, not at 2 as it would have in the old file.
            file.ReadSlip(1);
            EXPECT_EQ(file.SlipRec.Text(TSlipField::Number), "1");
            EXPECT_EQ(file.SlipRec.Text(TSlipField::Payer1), "NEW");
        }
    }
}

TEST(SlipFile, ForeignLockHeldTooLongRefusesTheAppend)
{
    InTempFolder tmp;
    WriteAll(kArchive, Archive(2));
    TSlipFile file;
    file.OpenSlipFile();
    {
        TForeignLock lock(kArchive);
        ASSERT_TRUE(lock.Held());
        bool filled = false;
        EXPECT_EQ(CodeOf([&] { file.AppendSlip([&](TSlipRecord& r) { filled = true; Payer("LATE")(r); }); }), 5);
        // The wait for the lock comes before the count and the callback, so giving up leaves
        // nothing filled and nothing written.
        EXPECT_FALSE(filled);
        EXPECT_EQ(ReadAll(kArchive), Archive(2));
    }
    // A lock let go while the append waits for it: the slip lands.
    {
        TForeignLock lock(kArchive);
        ASSERT_TRUE(lock.Held());
        lock.Release(200);
        file.AppendSlip(Payer("WAITED"));
    }
    file.ReadSlip(2);
    EXPECT_EQ(file.SlipRec.Text(TSlipField::Payer1), "WAITED");
}

TEST(SlipFile, CopiesAppendingAtTheSameMomentKeepEverySlip)
{
    InTempFolder tmp;
    const std::string path = tmp.Path(kArchive);
    {
        // The archive is made before the fork, so the children compete only in appending, not in
        // creating the file.
        TSlipFile create(path);
        create.OpenSlipFile();
    }
    constexpr int kCopies = 6;
    constexpr int kSlipsEach = 300;

    // The copies wait on the pipe so that they start together.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < kCopies; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            char c;
            // Nothing is ever written to the pipe. The read returns 0 only when every write end is
            // closed, in the parent and in each child, and that is the common start.
            while (::read(start[0], &c, 1) > 0) {
            }
            int rc = 0;
            try {
                // Opened after the fork, so each child has its own descriptor and file position,
                // as separate programs would.
                TSlipFile file(path);
                file.OpenSlipFile();
                for (int j = 0; j < kSlipsEach; ++j)
                    file.AppendSlip(Payer(std::to_string(k) + "/" + std::to_string(j)));
            } catch (...) {
                // Catching everything keeps the child from unwinding into the test, where leaving
                // the scope would remove the temporary folder under the others. Ending by _exit
                // skips those destructors as well.
                rc = 1;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    TSlipFile file(path);
    file.OpenSlipFile();
    // 6 copies of 300 slips make 1800 records. Two copies using the same count would write to the
    // same place, and the total would fall short.
    ASSERT_EQ(file.CountSlips(), kCopies * kSlipsEach);
    EXPECT_EQ(SizeOf(path), off_t(kCopies * kSlipsEach * kRec));
    std::set<std::string> payers;
    for (int i = 0; i < file.CountSlips(); ++i) {
        file.ReadSlip(i);
        // Together with the search below, this shows that numbers have neither gaps nor repeats
        // and that each of the 1800 texts, "0/0" to "5/299", is there.
        EXPECT_EQ(file.SlipRec.Text(TSlipField::Number), std::to_string(i));
        payers.insert(file.SlipRec.Text(TSlipField::Payer1));
    }
    for (int k = 0; k < kCopies; ++k)
        for (int j = 0; j < kSlipsEach; ++j)
            EXPECT_EQ(payers.count(std::to_string(k) + "/" + std::to_string(j)), 1u);
}

} // namespace

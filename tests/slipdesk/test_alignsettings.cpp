#include "slipdesk/alignsettings.h"

#include "platform/errors.h"
#include "support/childprocess.h"
#include "support/testfiles.h"

// Qt includes
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <vector>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void ExpectValues(const TAlignSettings& got, const char* edit1, const char* edit2,
                  const char* editC)
{
    EXPECT_EQ(got.Edit1, QString::fromUtf8(edit1));
    EXPECT_EQ(got.Edit2, QString::fromUtf8(edit2));
    EXPECT_EQ(got.EditC, QString::fromUtf8(editC));
}

struct LoadCase {
    const char* name;
    QByteArray file;
    const char* edit1;
    const char* edit2;
    const char* editC;
};

const LoadCase kLoadCases[] = {
    {"as saved", "[ALLINEA]\r\nEDITC=0\r\nEDIT1=15\r\nEDIT2=20\r\n", "15", "20", "0"},
    {"other cases, blanks, LF lines", "[allinea]\nedit1 = 7\n  Edit2=\t9 \neDitC= x y \n",
     "7", "9", "x y"},
    {"blanks in the section line", "[ ALLINEA ]\r\nEDIT2=4\r\n", "0", "4", "0"},
    {"no final line end", "[ALLINEA]\r\nEDIT1=5", "5", "0", "0"},
    {"empty file", "", "0", "0", "0"},
    {"keys only in another section", "[OTHER]\nEDIT1=5\nEDIT2=6\nEDITC=7\n", "0", "0", "0"},
    {"keys before any section", "EDIT1=5\n[ALLINEA]\nEDIT2=6\n", "0", "6", "0"},
    {"other sections and key order",
     "; note\r\n[A]\r\nX=1\r\n[ALLINEA]\r\nEDIT2=2\r\nOTHER=9\r\nEDIT1=1\r\n[B]\r\nEDITC=5\r\n",
     "1", "2", "0"},
    {"empty values", "[ALLINEA]\nEDIT1=\nEDIT2=  \nEDITC=\n", "", "", ""},
    {"not numbers", "[ALLINEA]\nEDIT1=abc 12\nEDIT2=-3\nEDITC=1.5\n", "abc 12", "-3", "1.5"},
    {"quotes dropped as Windows does", "[ALLINEA]\nEDIT1=\"5\"\nEDIT2='6'\nEDITC=\"x'\n", "5",
     "6", "\"x'"},
    {"first of a repeated key", "[ALLINEA]\nEDIT1=1\nEDIT1=2\n", "1", "0", "0"},
    {"8-bit text", "[ALLINEA]\nEDITC=\xE9\x80\x81\n", "0", "0", "\u00E9\u20AC\u0081"},
};

TEST(AlignSettings, LoadsTheThreeValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Allinea.ini");
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.file);
        ExpectValues(LoadAlignSettings(path), c.edit1, c.edit2, c.editC);
    }
}

TEST(AlignSettings, UnreadableFileGivesDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    const QString paths[] = {dir.filePath("Allinea.ini"), dir.filePath("folder.ini")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        ExpectValues(LoadAlignSettings(path), "0", "0", "0");
    }
}

const QByteArray kValidFile = "[ALLINEA]\r\nEDITC=7\r\nEDIT1=95\r\nEDIT2=44\r\n";

// What a name of the settings file may lead to besides a regular file; empty, or why that
// cannot be made here.
struct KindCase {
    const char* name;
    std::function<QString(const QString& path)> make;
    bool endless; // a read that ignored the kind would never end
};

const KindCase kNotRegular[] = {
    // With no writer, opening it for reading would wait for ever.
    {"FIFO", [](const QString& path) { return mkfifo(QFile::encodeName(path), 0666) == 0 ? QString() : "no FIFO"; }, false},
    {"link to a device of endless bytes", [](const QString& path) { return LinkToDevice(path, TDevice::Zero); }, true},
    {"link to a device that swallows writes", [](const QString& path) { return LinkToDevice(path, TDevice::Null); }, false},
};

TEST(AlignSettings, OnlyARegularFileIsReadOrWritten)
{
    QStringList skipped;
    for (const KindCase& c : kNotRegular) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Allinea.ini");
        const QString unavailable = c.make(path);
        if (!unavailable.isEmpty()) {
            skipped << QString::fromUtf8(c.name) + ": " + unavailable;
            continue;
        }
        const QStringList entries = QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        if (c.endless) {
            // Should the kind go unchecked, the read stops at a bound instead of taking the
            // machine's memory.
            EXPECT_TRUE(ChildPassed(RunInChild([&] {
                if (!BoundAddressSpace())
                    return false;
                const TAlignSettings got = LoadAlignSettings(path);
                return got.Edit1 == "0" && got.Edit2 == "0" && got.EditC == "0";
            })));
        } else {
            ExpectValues(LoadAlignSettings(path), "0", "0", "0");
        }

        const QFileInfo before(path);
        EXPECT_THROW(SaveAlignSettings(path, {"15", "20", "0"}), Exception);
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        EXPECT_FALSE(after.isFile());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), entries);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.join("; ").toStdString();
}

// A FIFO fed by a program that offers a whole settings file: only a load that learns the kind
// first gives the defaults, and one that learns it without opening leaves the writer waiting.
TEST(AlignSettings, FifoWithValidContentIsNeitherReadNorOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Allinea.ini");
    TFifoWriter writer(path, kValidFile);
    ASSERT_TRUE(writer.Waiting());
    ExpectValues(LoadAlignSettings(path), "0", "0", "0");
    EXPECT_THROW(SaveAlignSettings(path, {"15", "20", "0"}), Exception);
    EXPECT_EQ(writer.Collect(), kValidFile);
}

TEST(AlignSettings, FileLargerThanASettingsFileCountsAsUnreadable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Allinea.ini");
    QByteArray huge = "[ALLINEA]\r\nEDIT1=5\r\n";
    huge += QByteArray((1 << 20) + 1 - huge.size(), '\n');
    WriteBytes(path, huge);
    ExpectValues(LoadAlignSettings(path), "0", "0", "0");
    huge.chop(1);
    WriteBytes(path, huge);
    ExpectValues(LoadAlignSettings(path), "5", "0", "0");
}

struct SaveCase {
    const char* name;
    TAlignSettings values;
    QByteArray bytes;
};

TEST(AlignSettings, SaveWritesExactlyTheThreeKeys)
{
    const SaveCase cases[] = {
        {"reset values", {"15", "20", "0"}, "[ALLINEA]\r\nEDITC=0\r\nEDIT1=15\r\nEDIT2=20\r\n"},
        {"empty texts", {"", "", ""}, "[ALLINEA]\r\nEDITC=\r\nEDIT1=\r\nEDIT2=\r\n"},
        {"texts as they stand", {"abc 12", "-3", QString::fromUtf8("\u00E9\u20AC")},
         "[ALLINEA]\r\nEDITC=\xE9\x80\r\nEDIT1=abc 12\r\nEDIT2=-3\r\n"},
    };
    // Each case saves once into a new folder and once over a file with other content.
    const QByteArray older = "\xEF\xBB\xBF[B]\nK=1\n[allinea]\nedit2 = 9\nX=2\nedit1 = 8\n";
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Allinea.ini");
        SaveAlignSettings(path, c.values);
        EXPECT_EQ(ReadAll(path), c.bytes);
        WriteBytes(path, older);
        SaveAlignSettings(path, c.values);
        EXPECT_EQ(ReadAll(path), c.bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList{"Allinea.ini"});
    }
}

TEST(AlignSettings, HandEditedFileRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Allinea.ini");
    WriteBytes(path, "[Other]\nA=1\n[allinea]\nedit2 = x7 \nEDITC=abc\nedit1=1e3\n");
    SaveAlignSettings(path, LoadAlignSettings(path));
    EXPECT_EQ(ReadAll(path), "[ALLINEA]\r\nEDITC=abc\r\nEDIT1=1e3\r\nEDIT2=x7\r\n");
}

// Failures made without permission bits, which root ignores.
struct RefusedCase {
    const char* name;
    std::function<QString(const QString& folder)> prepare; // gives the path to save to
};

TEST(AlignSettings, RefusedSaveKeepsWhatWasThere)
{
    const QByteArray old = "[ALLINEA]\r\nEDITC=0\r\nEDIT1=95\r\nEDIT2=44\r\n";
    const RefusedCase cases[] = {
        {"target is a folder",
         [](const QString& folder) {
             QDir(folder).mkdir("Allinea.ini");
             return folder + "/Allinea.ini";
         }},
        {"folder is a regular file",
         [&](const QString& folder) {
             WriteBytes(folder + "/app", old);
             return folder + "/app/Allinea.ini";
         }},
        {"disk full while writing",
         [&](const QString& folder) {
             WriteBytes(folder + "/Allinea.ini", old);
             return folder + "/Allinea.ini";
         }},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = c.prepare(dir.path());
        const auto before = QDir(dir.path()).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QByteArray contents;
        for (const QFileInfo& entry : before)
            contents += entry.fileName().toUtf8() + ":" + ReadAll(entry.filePath()) + "|";

        // Below the size of the new text, so any write beyond it fails with EFBIG.
        bool thrown = false;
        {
            const FileSizeLimit limit(8);
            ASSERT_TRUE(limit.Lowered());
            try {
                SaveAlignSettings(path, {"15", "20", "0"});
            } catch (const Exception&) {
                thrown = true;
            }
        }
        EXPECT_TRUE(thrown);

        const auto after = QDir(dir.path()).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QByteArray contentsAfter;
        for (const QFileInfo& entry : after)
            contentsAfter += entry.fileName().toUtf8() + ":" + ReadAll(entry.filePath()) + "|";
        EXPECT_EQ(contentsAfter, contents);
    }
}

// Runs the check in a child without root's power over permission bits, so that a folder the
// test made read-only refuses new files; limits the check lowers end with the child.
bool RunUnprivileged(const std::function<bool()>& check)
{
    return ChildPassed(RunInChild([&] { return DropFileRights() && check(); }));
}

// A program folder the operator may not write, holding a settings file they may: saving
// there can only write the file in place. Made inside root, the folder's owner.
class InPlaceFolder {
public:
    explicit InPlaceFolder(const QString& root, const QByteArray& contents)
        : folder_(root + "/app"), path_(folder_ + "/Allinea.ini")
    {
        EXPECT_TRUE(QDir(root).mkdir("app"));
        WriteBytes(path_, contents);
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther;
        EXPECT_TRUE(QFile::setPermissions(root, kEnter));
        EXPECT_TRUE(QFile::setPermissions(path_, all));
        EXPECT_TRUE(QFile::setPermissions(folder_, kEnter & ~QFile::WriteOwner));
    }
    ~InPlaceFolder() { QFile::setPermissions(folder_, kEnter); }

    const QString& Path() const { return path_; }
    QStringList Entries() const { return QDir(folder_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
    // Whether the folder really refuses a new file to the caller, so that the fallback is what
    // gets tried.
    bool Refuses() const
    {
        QFile probe(folder_ + "/probe");
        return !probe.open(QIODevice::WriteOnly);
    }

private:
    static constexpr QFileDevice::Permissions kEnter = QFile::ReadOwner | QFile::ExeOwner
        | QFile::WriteOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QString folder_;
    QString path_;
};

const QByteArray kOldFile = "[ALLINEA]\r\nEDITC=0\r\nEDIT1=95\r\nEDIT2=44\r\n";
const QByteArray kLongOldFile = "[B]\nK=1\n[allinea]\nedit2 = 44\nX=a long line that is gone after\nedit1 = 95\n";

TEST(AlignSettings, SaveWritesInPlaceWhereTheFolderRefusesNewFiles)
{
    // Onto a shorter file and onto a longer one.
    for (const QByteArray& old : {QByteArray("[ALLINEA]\r\nEDIT1=95\r\n"), kLongOldFile}) {
        SCOPED_TRACE(old.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const InPlaceFolder app(dir.path(), old);
        const bool ok = RunUnprivileged([&] {
            if (!app.Refuses())
                return false;
            try {
                SaveAlignSettings(app.Path(), {"15", "20", "0"});
            } catch (const Exception&) {
                return false;
            }
            return true;
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(ReadAll(app.Path()), "[ALLINEA]\r\nEDITC=0\r\nEDIT1=15\r\nEDIT2=20\r\n");
        EXPECT_EQ(app.Entries(), QStringList{"Allinea.ini"});
    }
}

// A save in place that fails keeps the file as it was.
bool FailsAndKeepsTheOldFile(const InPlaceFolder& app, const TAlignSettings& values)
{
    if (!app.Refuses())
        return false;
    const QByteArray before = ReadAll(app.Path());
    try {
        SaveAlignSettings(app.Path(), values);
        return false;
    } catch (const Exception&) {
    }
    return ReadAll(app.Path()) == before;
}

TEST(AlignSettings, FailedSaveInPlaceKeepsTheOldOffsets)
{
    // Room for nothing; room for part of the new text; room for more of it than the 26 bytes
    // the old and the new text share, so that only a check before the write or the old bytes
    // put back keep the file as it was.
    for (rlim_t room : {rlim_t(0), rlim_t(20), rlim_t(27)}) {
        SCOPED_TRACE(room);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const InPlaceFolder app(dir.path(), kOldFile);
        const bool ok = RunUnprivileged([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{room, room};
            return setrlimit(RLIMIT_FSIZE, &small) == 0 && FailsAndKeepsTheOldFile(app, {"15", "20", "0"});
        });
        EXPECT_TRUE(ok);
        ExpectValues(LoadAlignSettings(app.Path()), "95", "44", "0");
    }
}

// The same on a small file system that is full, in a mount namespace of the test's own.
TEST(AlignSettings, FailedSaveInPlaceOnAFullDiskKeepsTheOldOffsets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string why;
    const int status = RunInChild([&] {
        why = EnterNamespaces(CLONE_NEWNS);
        if (!why.empty())
            ExitSkipped();
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount("tmpfs", QFile::encodeName(dir.path()), "tmpfs", 0, "size=64k,mode=0755") != 0)
            return false;
        // Nearly a page, so that the longer new text needs a page more.
        const InPlaceFolder app(dir.path(), "; " + QByteArray(4000, '-') + "\r\n" + kOldFile);
        // Fill what room is left.
        QFile filler(dir.path() + "/filler");
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'x');
        while (filler.write(block) > 0) {
        }
        const bool ok = RunUnprivileged([&] {
            return FailsAndKeepsTheOldFile(app, {"150", "200", QString(5000, QLatin1Char('c'))});
        });
        const TAlignSettings kept = LoadAlignSettings(app.Path());
        return ok && kept.Edit1 == "95" && kept.Edit2 == "44" && kept.EditC == "0";
    });
    if (ChildSkipped(status))
        GTEST_SKIP() << "no mount namespace of our own here, not even inside a user namespace";
    EXPECT_TRUE(ChildPassed(status));
}

bool Same(const TAlignSettings& x, const TAlignSettings& y)
{
    return x.Edit1 == y.Edit1 && x.Edit2 == y.Edit2 && x.EditC == y.EditC;
}

// A copy of the program that saves the values over and over, in place, until it is killed.
pid_t StartSaving(const InPlaceFolder& app, const std::vector<TAlignSettings>& values)
{
    return StartChild([&] {
        if (!DropFileRights() || !app.Refuses())
            return false;
        for (;;)
            for (const TAlignSettings& v : values)
                SaveAlignSettings(app.Path(), v);
    });
}

// Killed by the test's own SIGKILL, not ended by anything else on the way.
bool Killed(pid_t child)
{
    kill(child, SIGKILL);
    const int status = WaitForChild(child);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Saves in place, of a short text and of one long enough to move the other keys, into a program
// folder that refuses new files; the file starts as the short one.
class InPlaceSaves : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        app_ = std::make_unique<InPlaceFolder>(dir_.path(), kOldFile);
        ASSERT_TRUE(RunUnprivileged([&] {
            SaveAlignSettings(app_->Path(), kShort);
            return true;
        }));
    }

    // The file reads as neither of the two.
    bool Torn() const
    {
        const TAlignSettings got = LoadAlignSettings(app_->Path());
        return !Same(got, kShort) && !Same(got, kLong);
    }

    const TAlignSettings kShort{"5", "2", "0"};
    const TAlignSettings kLong{"450", "50", "a value long enough to move the other keys"};
    QTemporaryDir dir_;
    std::unique_ptr<InPlaceFolder> app_;
};

// Saves in place killed at any moment leave a file that reads as one of the two values the
// saves alternate between, never as neither.
TEST_F(InPlaceSaves, KilledAtAnyMomentKeepOneOfTheValues)
{
    int torn = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = StartSaving(*app_, {kLong, kShort});
        ASSERT_GT(child, 0);
        usleep(useconds_t(200 + (round * 37) % 3000));
        ASSERT_TRUE(Killed(child)) << "the saves did not run in place to the end";
        torn += Torn();
    }
    EXPECT_EQ(torn, 0);
}

// Two copies saving in place at the same moment, each killed at a moment of its own: one never
// cuts the file under the other's text.
TEST_F(InPlaceSaves, TwoCopiesAtOnceKeepOneOfTheirValues)
{
    int torn = 0;
    for (int round = 0; round < 100; ++round) {
        const pid_t first = StartSaving(*app_, {kShort});
        const pid_t second = StartSaving(*app_, {kLong});
        ASSERT_GT(first, 0);
        ASSERT_GT(second, 0);
        usleep(useconds_t(300 + (round * 53) % 2500));
        ASSERT_TRUE(Killed(first)) << "the first copy's saves did not run in place to the end";
        usleep(useconds_t((round * 29) % 1500));
        ASSERT_TRUE(Killed(second)) << "the second copy's saves did not run in place to the end";
        torn += Torn();
    }
    EXPECT_EQ(torn, 0);
}

// Another program that keeps its lock on the file for the whole wait: the save in place gives up
// with the file as it was.
TEST(AlignSettings, SaveInPlaceGivesUpOnALockHeldByAnotherProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const InPlaceFolder app(dir.path(), kOldFile);
    const TForeignLock lock(app.Path().toStdString());
    ASSERT_TRUE(lock.Held());
    EXPECT_TRUE(RunUnprivileged([&] { return FailsAndKeepsTheOldFile(app, {"15", "20", "0"}); }));
    ExpectValues(LoadAlignSettings(app.Path()), "95", "44", "0");
}

// A hand-edited value of any length loads whole and is saved back whole; a text the next load
// would refuse for its size is not saved at all.
TEST(AlignSettings, LongValuesAreKeptAndTooLongOnesRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Allinea.ini");
    const QByteArray longValue(40000, 'x');
    WriteBytes(path, "[ALLINEA]\r\nEDITC=" + longValue + "\r\nEDIT1=95\r\nEDIT2=44\r\n");
    const TAlignSettings loaded = LoadAlignSettings(path);
    EXPECT_EQ(loaded.EditC.size(), longValue.size());
    SaveAlignSettings(path, loaded);
    EXPECT_EQ(LoadAlignSettings(path).EditC, QString::fromLatin1(longValue));

    const QByteArray before = ReadAll(path);
    EXPECT_THROW(SaveAlignSettings(path, {"15", "20", QString(1 << 20, QLatin1Char('y'))}), Exception);
    EXPECT_EQ(ReadAll(path), before);
}

TEST(AlignSettings, PathIsInTheProgramsFolderNotTheWorkingFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    int argc = 1;
    char name[] = "test_alignsettings";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const QFileInfo path(AlignSettingsPath());
    EXPECT_TRUE(path.isAbsolute());
    EXPECT_EQ(path.fileName(), "Allinea.ini");
    EXPECT_EQ(path.absolutePath(), QFileInfo("/proc/self/exe").canonicalFilePath().section('/', 0, -2));
    QDir::setCurrent(before);
}

} // namespace

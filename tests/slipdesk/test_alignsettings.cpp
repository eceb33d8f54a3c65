#include "slipdesk/alignsettings.h"

#include "platform/errors.h"

// Qt includes
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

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

// What a name of the settings file may lead to besides a regular file. The devices are nodes
// of the test's own beside the link, so that a save that wrongly renames over one replaces
// nothing of the system's.
struct KindCase {
    const char* name;
    std::function<void(const QString& path)> make;
};

void LinkToDevice(const QString& path, dev_t device)
{
    const QString node = path + ".device";
    ASSERT_EQ(mknod(QFile::encodeName(node), S_IFCHR | 0666, device), 0) << "mknod needs root";
    ASSERT_TRUE(QFile::link(node, path));
}

const KindCase kNotRegular[] = {
    // With no writer, opening it for reading would wait for ever.
    {"FIFO", [](const QString& path) { ASSERT_EQ(mkfifo(QFile::encodeName(path), 0666), 0); }},
    {"link to a device of endless bytes", [](const QString& path) { LinkToDevice(path, makedev(1, 5)); }},
    {"link to a device that swallows writes", [](const QString& path) { LinkToDevice(path, makedev(1, 3)); }},
};

TEST(AlignSettings, OnlyARegularFileIsReadOrWritten)
{
    for (const KindCase& c : kNotRegular) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Allinea.ini");
        c.make(path);
        ExpectValues(LoadAlignSettings(path), "0", "0", "0");

        const QFileInfo before(path);
        EXPECT_THROW(SaveAlignSettings(path, {"15", "20", "0"}), Exception);
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), before.symLinkTarget());
        EXPECT_FALSE(after.isFile());
        QStringList entries{"Allinea.ini"};
        if (before.isSymLink())
            entries << "Allinea.ini.device";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System), entries);
    }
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
        EXPECT_EQ(ReadBytes(path), c.bytes);
        WriteBytes(path, older);
        SaveAlignSettings(path, c.values);
        EXPECT_EQ(ReadBytes(path), c.bytes);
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
    EXPECT_EQ(ReadBytes(path), "[ALLINEA]\r\nEDITC=abc\r\nEDIT1=1e3\r\nEDIT2=x7\r\n");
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
            contents += entry.fileName().toUtf8() + ":" + ReadBytes(entry.filePath()) + "|";

        // Below the size of the new text, so any write beyond it fails with EFBIG.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 8;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool thrown = false;
        try {
            SaveAlignSettings(path, {"15", "20", "0"});
        } catch (const Exception&) {
            thrown = true;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(thrown);

        const auto after = QDir(dir.path()).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries);
        QByteArray contentsAfter;
        for (const QFileInfo& entry : after)
            contentsAfter += entry.fileName().toUtf8() + ":" + ReadBytes(entry.filePath()) + "|";
        EXPECT_EQ(contentsAfter, contents);
    }
}

// Runs the check as an ordinary user, in a child process when we are root.
bool RunUnprivileged(const std::function<bool()>& check)
{
    if (geteuid() != 0)
        return check();
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = setgid(65534) == 0 && setuid(65534) == 0 && check();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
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
        EXPECT_EQ(ReadBytes(app.Path()), "[ALLINEA]\r\nEDITC=0\r\nEDIT1=15\r\nEDIT2=20\r\n");
        EXPECT_EQ(app.Entries(), QStringList{"Allinea.ini"});
    }
}

// A save in place that fails keeps the file as it was.
bool FailsAndKeepsTheOldFile(const InPlaceFolder& app, const TAlignSettings& values)
{
    if (!app.Refuses())
        return false;
    const QByteArray before = ReadBytes(app.Path());
    try {
        SaveAlignSettings(app.Path(), values);
        return false;
    } catch (const Exception&) {
    }
    return ReadBytes(app.Path()) == before;
}

TEST(AlignSettings, FailedSaveInPlaceKeepsTheOldOffsets)
{
    for (rlim_t room : {rlim_t(0), rlim_t(20)}) {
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
    const pid_t child = fork();
    if (child == 0) {
        int rc = 2;
        if (unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && mount("tmpfs", QFile::encodeName(dir.path()), "tmpfs", 0, "size=64k,mode=0755") == 0) {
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
            rc = ok && kept.Edit1 == "95" && kept.Edit2 == "44" && kept.EditC == "0" ? 0 : 1;
        }
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Saves in place killed at any moment leave a file that reads as one of the two values the
// saves alternate between, never as neither.
TEST(AlignSettings, SaveInPlaceKilledAtAnyMomentKeepsOneOfTheValues)
{
    const TAlignSettings a{"5", "2", "0"};
    const TAlignSettings b{"450", "50", "a value long enough to move the other keys"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const InPlaceFolder app(dir.path(), kOldFile);
    SaveAlignSettings(app.Path(), a);
    const auto same = [](const TAlignSettings& x, const TAlignSettings& y) {
        return x.Edit1 == y.Edit1 && x.Edit2 == y.Edit2 && x.EditC == y.EditC;
    };
    int torn = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) == 0 && setuid(65534) == 0 && app.Refuses())
                for (;;) {
                    SaveAlignSettings(app.Path(), b);
                    SaveAlignSettings(app.Path(), a);
                }
            _exit(1);
        }
        usleep(useconds_t(200 + (round * 37) % 3000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saves did not run in place";
        const TAlignSettings got = LoadAlignSettings(app.Path());
        torn += !same(got, a) && !same(got, b);
    }
    EXPECT_EQ(torn, 0);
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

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
#include <sys/resource.h>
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

TEST(AlignSettings, SaveWritesInPlaceWhereTheFolderRefusesNewFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("app");
    const QString path = folder + "/Allinea.ini";
    ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
    WriteBytes(path, "[ALLINEA]\r\nEDIT1=95\r\n");
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ReadOther | QFile::WriteOther;
    const auto enter = QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), enter));
    ASSERT_TRUE(QFile::setPermissions(path, all));
    ASSERT_TRUE(QFile::setPermissions(folder, enter & ~QFile::WriteOwner));

    const bool ok = RunUnprivileged([&] {
        // The folder must really refuse a new file, or the fallback is not what is tried.
        QFile probe(folder + "/probe");
        if (probe.open(QIODevice::WriteOnly))
            return false;
        try {
            SaveAlignSettings(path, {"15", "20", "0"});
        } catch (const Exception&) {
            return false;
        }
        return true;
    });
    QFile::setPermissions(folder, enter);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadBytes(path), "[ALLINEA]\r\nEDITC=0\r\nEDIT1=15\r\nEDIT2=20\r\n");
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Allinea.ini"});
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

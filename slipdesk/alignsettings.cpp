#include "slipdesk/alignsettings.h"

// Qt includes
#include <QCoreApplication>
#include <QDir>
#include <QFile>

// project includes
#include "platform/ansi.h"
#include "platform/errors.h"
#include "platform/regularfile.h"

// Bytes pass through untouched; FromAnsi gives them their code page 1252 meaning.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

// system includes
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kSection[] = "ALLINEA";

// No settings file of the program's comes near this.
constexpr qint64 kMaxFileSize = 1 << 20;

[[noreturn]] void CannotSave(const QString& path, const QString& reason)
{
    throw Exception(("Cannot save " + QDir::toNativeSeparators(path) + ": " + reason).toStdString());
}

[[noreturn]] void CannotSave(const QString& path, int err)
{
    CannotSave(path, QString::fromLocal8Bit(std::strerror(err)));
}

// Where the folder takes no new file but the file itself may be written. At every moment,
// a kill included, the file reads as the old values or as the new ones: first the room for the
// new text is made with blank lines after the old text, which read as nothing; then the new
// text goes over the start in one write within the file's size, so its keys come first and
// win over any old line left after them; last the file is cut to the new text. Another copy
// saving at the same moment waits for the lock, so that it cannot cut this copy's text.
void WriteInPlace(const QString& path, const std::string& text)
{
    int fd = -1;
    switch (OpenRegularFile(QFile::encodeName(path).toStdString(), O_RDWR, fd)) {
    case TOpenResult::Opened:
        break;
    case TOpenResult::NotRegular:
        CannotSave(path, QStringLiteral("it is not a regular file"));
    case TOpenResult::Failed:
        CannotSave(path, errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    const TWriteLock lock(fd);
    if (lock.State() == TWriteLock::Busy)
        CannotSave(path, QStringLiteral("another program holds a lock on it"));
    if (lock.State() == TWriteLock::Failed)
        CannotSave(path, lock.Error());

    // Sized under the lock: another copy may have changed it meanwhile.
    struct stat st;
    if (::fstat(fd, &st) < 0)
        CannotSave(path, errno);
    const off_t oldSize = st.st_size;
    const off_t newSize = off_t(text.size());
    // A file-size limit below the new text would cut the one write over the start short.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(newSize) > limit.rlim_cur)
        CannotSave(path, EFBIG);

    if (newSize > oldSize) {
        std::string room = newSize - oldSize == 1 ? std::string("\n") : std::string("\r\n");
        room.resize(size_t(newSize - oldSize), ' ');
        if (!WriteAllAt(fd, room.data(), room.size(), oldSize)) {
            const int err = errno;
            (void)!::ftruncate(fd, oldSize);
            CannotSave(path, err);
        }
    }
    // What the write over the start replaces, to put back should it stop short.
    std::string old(text.size(), '\0');
    const ssize_t got = ReadAllAt(fd, old.data(), old.size(), 0);
    if (got < 0)
        CannotSave(path, errno);
    if (size_t(got) < old.size())
        CannotSave(path, QStringLiteral("the file came up short while it was read"));
    if (!WriteAllAt(fd, text.data(), text.size(), 0)) {
        const int err = errno;
        WriteAllAt(fd, old.data(), old.size(), 0);
        (void)!::ftruncate(fd, oldSize);
        CannotSave(path, err);
    }
    if (newSize < oldSize && ::ftruncate(fd, newSize) < 0)
        CannotSave(path, errno);
    if (::fsync(fd) < 0)
        CannotSave(path, errno);
}

// Windows profile reading drops one pair of matching single or double quotes around a value.
std::string StripQuotes(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

QString ReadValue(const CSimpleIniA& ini, const char* key)
{
    return FromAnsi(StripQuotes(ini.GetValue(kSection, key, "0")));
}

} // namespace

QString AlignSettingsPath()
{
    Q_ASSERT(QCoreApplication::instance());
    return QDir(QCoreApplication::applicationDirPath()).filePath("Allinea.ini");
}

TAlignSettings LoadAlignSettings(const QString& path)
{
    TAlignSettings values;
    // A FIFO would block the window and a device or a huge file fill the memory: anything but
    // a regular file of a sensible size counts as unreadable.
    const std::optional<QByteArray> read = ReadRegularFile(path, kMaxFileSize);
    if (!read)
        return values;
    const QByteArray& data = *read;

    // CSimpleIniA is SimpleIni's case-insensitive form (CSimpleIniCaseA is the case-sensitive one).
    CSimpleIniA ini;
    ini.SetUnicode(false);
    // A key given twice keeps its first value, as the profile functions find it.
    ini.SetMultiKey(true);
    if (ini.LoadData(data.constData(), size_t(data.size())) < 0)
        return values;

    values.Edit1 = ReadValue(ini, "EDIT1");
    values.Edit2 = ReadValue(ini, "EDIT2");
    values.EditC = ReadValue(ini, "EDITC");
    return values;
}

void SaveAlignSettings(const QString& path, const TAlignSettings& values)
{
    // Composed by hand: SimpleIni writes LF line ends off Windows and blanks around "=".
    const std::string text = std::string("[") + kSection + "]\r\n"
        + "EDITC=" + ToAnsi(values.EditC) + "\r\n"
        + "EDIT1=" + ToAnsi(values.Edit1) + "\r\n"
        + "EDIT2=" + ToAnsi(values.Edit2) + "\r\n";

    // What the next load would refuse is not written: the stored offsets would be lost.
    if (qint64(text.size()) > kMaxFileSize)
        CannotSave(path, QStringLiteral("the values are too long for a settings file"));

    // The new file is written beside the old one and renamed over it, so a failed save never
    // loses the stored offsets; where the folder refuses a new file, it is written in place.
    bool newFileRefused = false;
    const QString failure = SaveWholeFile(path, QByteArray::fromStdString(text), &newFileRefused);
    if (failure.isEmpty())
        return;
    if (newFileRefused && FileKindAt(path) == TFileKind::Regular)
        WriteInPlace(path, text);
    else
        CannotSave(path, failure);
}

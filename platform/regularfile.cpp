#include "platform/regularfile.h"

// Qt includes
#include <QFile>
#include <QSaveFile>

// system includes
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TOpenResult OpenRegularFile(const std::string& path, int flags, int& fd, unsigned mode)
{
    int opened;
    do
        opened = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t(mode));
    while (opened < 0 && errno == EINTR);
    if (opened < 0)
        return TOpenResult::Failed;
    struct stat st;
    const bool known = ::fstat(opened, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(opened);
        errno = err;
        return known ? TOpenResult::NotRegular : TOpenResult::Failed;
    }
    // Reads and writes of a regular file wait as they always do.
    ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    return TOpenResult::Opened;
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes)
{
    int fd = -1;
    if (OpenRegularFile(QFile::encodeName(path).toStdString(), O_RDONLY, fd) != TOpenResult::Opened)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) < 0 || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Read to the end, not to the size of the moment, but never past the limit: the file may
    // grow while it is read.
    QByteArray data;
    data.resize(qsizetype(st.st_size) + 1);
    qsizetype done = 0;
    for (;;) {
        if (done == data.size()) {
            if (done > maxBytes)
                break;
            data.resize(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2 + 4096));
        }
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                done = -1;
            break;
        }
        done += n;
    }
    ::close(fd);
    if (done < 0 || done > maxBytes)
        return std::nullopt;
    data.resize(done);
    return data;
}

TFileKind FileKindAt(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) < 0)
        return errno == ENOENT ? TFileKind::Missing : TFileKind::Other;
    return S_ISREG(st.st_mode) ? TFileKind::Regular : TFileKind::Other;
}

bool WriteAllAt(int fd, const void* bytes, size_t size, off_t at)
{
    const char* from = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, from + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

QString SaveWholeFile(const QString& path, const QByteArray& bytes, bool* newFileRefused)
{
    if (newFileRefused)
        *newFileRefused = false;
    // The rename would put a plain file in the place of a FIFO or a device.
    if (FileKindAt(path) == TFileKind::Other)
        return QStringLiteral("it is not a regular file");
    QSaveFile file(path);
    // Unbuffered, so that each write reports its own failure: commit() does not see a buffered
    // last flush that failed, and would put a cut file in the old one's place (Qt 6.4).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (newFileRefused)
            *newFileRefused = true;
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.error() == QFileDevice::NoError
            ? QStringLiteral("the file was not written whole")
            : file.errorString();
        file.cancelWriting();
        return reason;
    }
    return QString();
}

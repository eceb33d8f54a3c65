#include "platform/regularfile.h"

// Qt includes
#include <QFile>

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

#include "platform/regularfile.h"

// Qt includes
#include <QFile>
#include <QSaveFile>

// system includes
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a lock is waited for, and how often it is asked for.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(20);

int OpenRetried(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseKeepingErrno(int fd)
{
    const int err = errno;
    ::close(fd);
    errno = err;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether fd is a regular file (the same one as same, where given), learnt into st. Anything
// else is closed again; errno is set where fstat failed.
TOpenResult CheckRegular(int fd, struct stat& st, const struct stat* same = nullptr)
{
    if (::fstat(fd, &st) < 0) {
        CloseKeepingErrno(fd);
        return TOpenResult::Failed;
    }
    if (!S_ISREG(st.st_mode) || (same && !SameFile(st, *same))) {
        ::close(fd);
        return TOpenResult::NotRegular;
    }
    return TOpenResult::Opened;
}

} // namespace

TOpenResult OpenRegularFile(const std::string& path, int flags, int& fd, unsigned mode)
{
    const int openFlags = (flags & ~O_CREAT) | O_NOCTTY;
    // A path descriptor learns what the name leads to without opening it for reading or writing.
    const int at = OpenRetried(path.c_str(), O_PATH);
    if (at < 0) {
        if (errno != ENOENT || !(flags & O_CREAT))
            return TOpenResult::Failed;
        // Nothing there yet. What a create makes is a regular file; O_NONBLOCK and the check
        // after it cover a FIFO or a device put there in between. No O_EXCL, so that a link to a
        // file not made yet creates it.
        const int created = OpenRetried(path.c_str(), openFlags | O_CREAT | O_NONBLOCK, mode_t(mode));
        if (created < 0)
            return TOpenResult::Failed;
        struct stat st;
        const TOpenResult result = CheckRegular(created, st);
        if (result == TOpenResult::Opened) {
            ::fcntl(created, F_SETFL, ::fcntl(created, F_GETFL) & ~O_NONBLOCK);
            fd = created;
        }
        return result;
    }
    struct stat kind;
    const TOpenResult known = CheckRegular(at, kind);
    if (known != TOpenResult::Opened)
        return known;
    // The same file, not the name again, which may lead elsewhere by now; in blocking mode, so
    // that an open which breaks a file server's lease waits for it to be let go.
    const std::string same = "/proc/self/fd/" + std::to_string(at);
    const int opened = OpenRetried(same.c_str(), openFlags & ~O_NONBLOCK);
    CloseKeepingErrno(at);
    if (opened < 0)
        return TOpenResult::Failed;
    struct stat st;
    const TOpenResult result = CheckRegular(opened, st, &kind);
    if (result == TOpenResult::Opened)
        fd = opened;
    return result;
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

ssize_t ReadAllAt(int fd, void* bytes, size_t size, off_t at)
{
    char* to = static_cast<char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, to + done, size - done, at + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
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

TFileKind FileKindAt(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) < 0)
        return errno == ENOENT ? TFileKind::Missing : TFileKind::Other;
    return S_ISREG(st.st_mode) ? TFileKind::Regular : TFileKind::Other;
}

TWriteLock::TWriteLock(int fd) : fd_(fd)
{
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
    for (;;) {
        if (::fcntl(fd_, F_SETLK, &lk) == 0) {
            state_ = Held;
            return;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == ENOLCK || err == EINVAL || err == EOPNOTSUPP) {
            state_ = Unsupported;
            return;
        }
        if (err != EACCES && err != EAGAIN) {
            state_ = Failed;
            error_ = err;
            return;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            state_ = Busy;
            return;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

TWriteLock::~TWriteLock()
{
    if (state_ != Held)
        return;
    struct flock lk {};
    lk.l_type = F_UNLCK;
    lk.l_whence = SEEK_SET;
    ::fcntl(fd_, F_SETLK, &lk);
}

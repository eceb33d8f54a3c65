#include "support/testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether device nodes on the file system that holds path can be opened as devices.
bool HonoursDevices(const QString& path)
{
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0 && !(fs.f_flag & ST_NODEV);
}

// What the process waits in, as the kernel names it; empty where it does not tell.
QByteArray WaitChannel(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/wchan").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray channel = file.readAll().trimmed();
    return channel == "0" ? QByteArray() : channel;
}

char ProcessState(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray stat = file.readAll();
    const int end = stat.lastIndexOf(')');
    return end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : '?';
}

} // namespace

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string ReadAll(const std::string& path)
{
    return ReadAll(QString::fromStdString(path)).toStdString();
}

std::string ReadAll(const char* path)
{
    return ReadAll(std::string(path));
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction_);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    lowered_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::sigaction(SIGXFSZ, &oldAction_, nullptr);
}

QString LinkToDevice(const QString& link, TDevice device)
{
    const dev_t number = device == TDevice::Null ? makedev(1, 3) : makedev(1, 5);
    const QString system = device == TDevice::Null ? QStringLiteral("/dev/null") : QStringLiteral("/dev/zero");
    const QString own = link + QStringLiteral(".device");
    const QString folder = QFileInfo(link).absolutePath();

    QString target;
    if (HonoursDevices(folder) && ::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0666, number) == 0) {
        target = own;
    } else if (::access("/dev", W_OK) == 0) {
        return QStringLiteral("no device node of our own can be made here, and %1 may not be put at risk").arg(system);
    } else if (!HonoursDevices(system)) {
        return QStringLiteral("no device node of our own can be made here, and %1 does not open as a device").arg(system);
    } else {
        target = system;
    }
    if (!QFile::link(target, link))
        return QStringLiteral("no link could be made at %1").arg(link);
    return QString();
}

TFifoWriter::TFifoWriter(const QString& path, const QByteArray& bytes) : path_(path)
{
    const QByteArray name = QFile::encodeName(path);
    int ready[2];
    int collect[2];
    if (::mkfifo(name.constData(), 0666) != 0 || ::pipe(ready) != 0)
        return;
    if (::pipe2(collect, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    child_ = ::fork();
    if (child_ == 0) {
        // Only calls that are safe after a fork of a process with threads.
        ::close(ready[0]);
        ::close(collect[1]);
        (void)!::write(ready[1], "r", 1);
        ::close(ready[1]);
        const int fd = ::open(name.constData(), O_WRONLY);
        if (fd < 0)
            ::_exit(2);
        // Let through by anything but Collect: the bytes are not offered to it.
        ::fcntl(collect[0], F_SETFL, O_NONBLOCK);
        char go = 0;
        if (::read(collect[0], &go, 1) != 1)
            ::_exit(4);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                ::_exit(3);
            done += n;
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(collect[0]);
    collecting_ = collect[1];
    char byte = 0;
    const bool started = child_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started)
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(waiting_ = InOpen()) && std::chrono::steady_clock::now() < giveUp)
        QThread::msleep(5);
}

// Waiting in its open: named so where the kernel tells, else at least asleep. An open of the
// FIFO's other end wakes it at once, so the answer right after that open is already no.
bool TFifoWriter::InOpen() const
{
    if (child_ <= 0)
        return false;
    const QByteArray channel = WaitChannel(child_);
    return channel.isEmpty() ? ProcessState(child_) == 'S' : channel.contains("partner") || channel.contains("fifo");
}

TFifoWriter::~TFifoWriter()
{
    if (collecting_ >= 0)
        ::close(collecting_);
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

QByteArray TFifoWriter::Collect()
{
    QByteArray got;
    if (!InOpen() || ::write(collecting_, "c", 1) != 1)
        return got;
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return got;
    // A writer still waiting comes through now; until its open has returned, the FIFO reads as
    // having none. The bound is generous: it only ends a writer that never comes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool connected = false;
    while (std::chrono::steady_clock::now() < giveUp) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
            connected = true;
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            connected = true;
        } else if (n == 0) {
            if (connected)
                break; // it has written all and gone
            if (child_ > 0 && ::waitpid(child_, nullptr, WNOHANG) == child_) {
                child_ = -1; // gone before it ever wrote here
                break;
            }
        } else if (errno != EINTR) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) < 0 && errno != EINTR)
            break;
        if (p.revents & POLLHUP)
            QThread::msleep(1);
    }
    ::close(fd);
    return got;
}

TForeignLock::TForeignLock(const std::string& path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    if (::pipe(release_) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        release_[0] = release_[1] = -1;
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(release_[1]);
        const int fd = ::open(path.c_str(), O_RDWR);
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lk) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release_[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    release_[0] = -1;
    char ok = 0;
    held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
    ::close(ready[0]);
}

void TForeignLock::Release(int afterMs)
{
    if (release_[1] < 0)
        return;
    if (afterMs > 0) {
        timer_ = ::fork();
        if (timer_ == 0) {
            ::usleep(useconds_t(afterMs) * 1000);
            ::_exit(0);
        }
        // The holder reads the end of the pipe once the timer, which holds its write end too,
        // has ended.
    }
    ::close(release_[1]);
    release_[1] = -1;
}

TForeignLock::~TForeignLock()
{
    Release();
    if (pid_ > 0)
        ::waitpid(pid_, nullptr, 0);
    if (timer_ > 0)
        ::waitpid(timer_, nullptr, 0);
}

#include "slipdesk/slipfile.h"

// project includes
#include "platform/errors.h"

// system includes
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReadBeyondEnd = 100;
constexpr int kDiskFull = 101;
constexpr int kFileNotOpen = 103;

constexpr off_t RecordOffset(int i)
{
    return off_t(i) * off_t(TSlipRecord::Size);
}

int OpenExisting(const std::string& name)
{
    int fd;
    do
        fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int CreateEmpty(const std::string& name)
{
    // O_EXCL: a file that appeared since the failed open is never truncated.
    int fd;
    do
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Holds a write lock on the whole archive for the life of the guard. Where the file system
// refuses locks the append goes on unlocked, as it did before locking existed.
class AppendLock {
public:
    explicit AppendLock(int fd) : Fd(fd)
    {
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        int rc;
        do
            rc = ::fcntl(Fd, F_SETLKW, &lk);
        while (rc < 0 && errno == EINTR);
        if (rc == 0)
            Held = true;
        else if (errno != ENOLCK && errno != EINVAL && errno != EOPNOTSUPP)
            throw EInOutError::FromErrno(errno);
    }
    ~AppendLock()
    {
        if (!Held)
            return;
        struct flock lk {};
        lk.l_type = F_UNLCK;
        lk.l_whence = SEEK_SET;
        ::fcntl(Fd, F_SETLK, &lk);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    int Fd;
    bool Held = false;
};

} // namespace

TSlipFile::TSlipFile(std::string fileName) : Name(std::move(fileName)) {}

TSlipFile::~TSlipFile()
{
    if (Fd >= 0)
        ::close(Fd);
}

bool TSlipFile::IsOpen() const
{
    return Fd >= 0;
}

void TSlipFile::RequireOpen() const
{
    if (Fd < 0)
        throw EInOutError(kFileNotOpen);
}

void TSlipFile::OpenSlipFile()
{
    CloseSlipFile();
    int fd = OpenExisting(Name);
    if (fd < 0 && errno == ENOENT) {
        fd = CreateEmpty(Name);
        // Another copy created it in between: open that one.
        if (fd < 0 && errno == EEXIST)
            fd = OpenExisting(Name);
    }
    if (fd < 0)
        throw EInOutError::FromErrno(errno);
    Fd = fd;
}

void TSlipFile::ReopenSlipFile()
{
    CloseSlipFile();
    const int fd = OpenExisting(Name);
    if (fd < 0)
        throw EInOutError::FromErrno(errno);
    Fd = fd;
}

void TSlipFile::CloseSlipFile()
{
    if (Fd < 0)
        return;
    const int fd = Fd;
    Fd = -1;
    // The descriptor is gone even when close reports an error, so the archive counts as
    // closed either way.
    if (::close(fd) < 0 && errno != EINTR)
        throw EInOutError::FromErrno(errno);
}

int TSlipFile::CountSlips()
{
    RequireOpen();
    struct stat st;
    if (::fstat(Fd, &st) < 0)
        throw EInOutError::FromErrno(errno);
    const off_t count = st.st_size / off_t(TSlipRecord::Size);
    return count > INT_MAX ? INT_MAX : int(count);
}

void TSlipFile::ReadSlip(int i)
{
    RequireOpen();
    unsigned char* buf = SlipRec.Bytes.data();
    const off_t at = RecordOffset(i);
    size_t done = 0;
    while (done < TSlipRecord::Size) {
        const ssize_t n = ::pread(Fd, buf + done, TSlipRecord::Size - done, at + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError::FromErrno(errno);
        }
        if (n == 0)
            throw EInOutError(kReadBeyondEnd);
        done += size_t(n);
    }
}

void TSlipFile::WriteSlip(int i)
{
    RequireOpen();
    const unsigned char* buf = SlipRec.Bytes.data();
    const off_t at = RecordOffset(i);
    size_t done = 0;
    while (done < TSlipRecord::Size) {
        const ssize_t n = ::pwrite(Fd, buf + done, TSlipRecord::Size - done, at + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError::FromErrno(errno);
        }
        if (n == 0)
            throw EInOutError(kDiskFull);
        done += size_t(n);
    }
}

void TSlipFile::AppendSlip(const std::function<void(TSlipRecord&)>& fill)
{
    RequireOpen();
    // Held from the count that gives the number to the write, so that two copies saving at
    // the same moment cannot take the same index.
    AppendLock lock(Fd);

    // A seventh digit does not fit the number, and numbers must stay unique.
    auto refuseWhenFull = [](int count) {
        if (count >= MaxSlips)
            throw EInOutError(kDiskFull, "Archive full: it already holds "
                                             + std::to_string(MaxSlips) + " slips");
    };

    const int number = CountSlips();
    refuseWhenFull(number);
    SlipRec.SetText(TSlipField::Status, " ");
    SlipRec.SetText(TSlipField::Number, std::to_string(number));
    fill(SlipRec);

    const int at = CountSlips();
    refuseWhenFull(at);
    WriteSlip(at);
}

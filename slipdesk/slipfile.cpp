#include "slipdesk/slipfile.h"

// project includes
#include "platform/errors.h"
#include "platform/regularfile.h"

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

constexpr int kAccessDenied = 5;

// The open descriptor, or -1 with errno set. Never blocks on, and never opens, anything but a
// regular file: a FIFO or a device is refused as no archive, with code 5.
int Open(const std::string& name, int flags)
{
    int fd = -1;
    switch (OpenRegularFile(name, O_RDWR | flags, fd)) {
    case TOpenResult::Opened:
        return fd;
    case TOpenResult::NotRegular:
        throw EInOutError(kAccessDenied);
    case TOpenResult::Failed:
        break;
    }
    return -1;
}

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
    // Created only where the name leads nowhere, also through a link to an archive not made yet;
    // never truncated.
    const int fd = Open(Name, O_CREAT);
    if (fd < 0)
        throw EInOutError::FromErrno(errno);
    Fd = fd;
}

void TSlipFile::ReopenSlipFile()
{
    CloseSlipFile();
    const int fd = Open(Name, 0);
    if (fd < 0)
        throw EInOutError::FromErrno(errno);
    Fd = fd;
}

void TSlipFile::RequireStillNamed() const
{
    struct stat opened;
    if (::fstat(Fd, &opened) < 0)
        throw EInOutError::FromErrno(errno);
    struct stat named;
    if (::stat(Name.c_str(), &named) < 0) {
        const int err = errno;
        // A folder on the way that became a file leads nowhere too.
        throw EInOutError::FromErrno(err == ENOTDIR ? ENOENT : err);
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        throw EInOutError(kAccessDenied, "The archive " + Name + " was replaced by another file");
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
    const ssize_t n = ReadAllAt(Fd, SlipRec.Bytes.data(), TSlipRecord::Size, RecordOffset(i));
    if (n < 0)
        throw EInOutError::FromErrno(errno);
    if (size_t(n) < TSlipRecord::Size)
        throw EInOutError(kReadBeyondEnd);
}

void TSlipFile::WriteSlip(int i)
{
    RequireOpen();
    // A write through a descriptor whose file has been renamed over, deleted or moved away
    // would be lost without a word.
    RequireStillNamed();
    if (!WriteAllAt(Fd, SlipRec.Bytes.data(), TSlipRecord::Size, RecordOffset(i)))
        throw EInOutError::FromErrno(errno);
}

void TSlipFile::AppendSlip(const std::function<void(TSlipRecord&)>& fill)
{
    RequireOpen();
    // Held from the count that gives the number to the write, so that two copies saving at
    // the same moment cannot take the same index.
    const TWriteLock lock(Fd);
    if (lock.State() == TWriteLock::Busy)
        throw EInOutError(kAccessDenied);
    if (lock.State() == TWriteLock::Failed)
        throw EInOutError::FromErrno(lock.Error());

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

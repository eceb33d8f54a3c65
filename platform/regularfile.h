#pragma once

// Qt includes
#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <sys/types.h>

// Files the program reads and writes are regular files only: a device would swallow a write or
// give endless bytes, and a FIFO would block the window. What a name leads to is learnt before
// anything is opened for reading or writing, so that nothing else is ever opened: a FIFO's
// waiting writer stays waiting and a device's own open and close never run.

enum class TOpenResult {
    Opened,     // the descriptor is a regular file
    Failed,     // the open itself failed; errno tells why
    NotRegular, // the name leads to something that is no regular file; nothing was opened
};

// Opens path with flags (O_NOCTTY and O_CLOEXEC added) when it leads to a regular file. With
// O_CREAT in flags a name that leads nowhere is created (mode), also through a link to a file not
// made yet. The open waits as any open of a regular file does, for a file server's lease among
// others. fd is set only when the result is Opened.
TOpenResult OpenRegularFile(const std::string& path, int flags, int& fd, unsigned mode = 0666);

// The whole of a regular file no larger than maxBytes; nothing for anything else (missing, of
// another kind, larger, unreadable).
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);

// Reads up to size bytes at the offset, going on after interruptions and partial reads: the
// count read, less than size where the file ends first, or -1 with errno set.
ssize_t ReadAllAt(int fd, void* bytes, size_t size, off_t at);

// Writes all of size bytes at the offset, going on after interruptions and partial writes;
// false with errno set when it stops short (ENOSPC when the system took nothing).
bool WriteAllAt(int fd, const void* bytes, size_t size, off_t at);

// Makes bytes the whole content of the file at path: they go unbuffered into a new file beside
// it, which takes its place only once every byte is written, so that a failure leaves an older
// file as it was. Only a regular file, or a name that leads to nothing yet, is written. Empty
// when it worked, else why not; newFileRefused tells that the folder took no new file, where
// the file itself may still be writable in place.
QString SaveWholeFile(const QString& path, const QByteArray& bytes, bool* newFileRefused = nullptr);

// What a name leads to, links followed.
enum class TFileKind { Missing, Regular, Other };
TFileKind FileKindAt(const QString& path);

// A write lock (fcntl) on the whole of an open file, held for the life of the object and given
// back by its end. Another program may hold a lock of its own for any time: it is asked again
// every 20 ms, without running the event loop, for at most 5 s. Where the file system refuses
// locks nothing is held, and the caller goes on unlocked.
class TWriteLock {
public:
    enum TState {
        Held,
        Unsupported, // the file system takes no locks
        Busy,        // another program kept its lock for the whole wait
        Failed,      // Error() tells why
    };

    explicit TWriteLock(int fd);
    ~TWriteLock();
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;

    TState State() const { return state_; }
    int Error() const { return error_; }

private:
    int fd_;
    TState state_ = Failed;
    int error_ = 0;
};

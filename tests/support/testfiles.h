#pragma once

#include <QByteArray>
#include <QString>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>

// Files as tests make and read them.

// The whole file; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
std::string ReadAll(const std::string& path);
std::string ReadAll(const char* path);

// A lower soft limit on file sizes for this process while the object lives, the simplest full
// disk: a write past it fails with EFBIG, SIGXFSZ being ignored meanwhile. The hard limit is
// never touched here, and both the limit and the signal's handling come back as they were.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Lowered() const { return lowered_; }

private:
    rlimit old_{};
    struct sigaction oldAction_ {};
    bool lowered_ = false;
};

// The character devices a name of the program's may be made to lead to.
enum class TDevice {
    Null, // swallows every write, reads as empty
    Zero, // endless bytes
};

// Makes link a symbolic link to such a device: to a node of the test's own at link + ".device"
// where this process may make one on a file system that honours device nodes, so that a save
// that wrongly renames over the node replaces nothing of the system's; else, for a process that
// cannot replace them, to the system's own node. Empty when it worked, else why the device could
// not be had here: the row that needs it then skips with that reason.
QString LinkToDevice(const QString& link, TDevice device);

// A writer waiting to put bytes into a FIFO, as a program that feeds it would: a child process
// blocked in its open until a reader comes. Code that learns the FIFO's kind without opening it
// leaves the writer waiting; code that opens it lets the writer through, and its bytes are lost.
class TFifoWriter {
public:
    // Makes the FIFO at path and starts the writer; returns once it waits in its open.
    TFifoWriter(const QString& path, const QByteArray& bytes);
    ~TFifoWriter();
    TFifoWriter(const TFifoWriter&) = delete;
    TFifoWriter& operator=(const TFifoWriter&) = delete;

    bool Waiting() const { return waiting_; }
    // Opens the FIFO for reading and takes what the writer offers: all of its bytes when it was
    // still waiting, nothing when something else let it through before.
    QByteArray Collect();

private:
    bool InOpen() const;

    QString path_;
    pid_t child_ = -1;
    int collecting_ = -1; // told to the writer before Collect opens the FIFO
    bool waiting_ = false;
};

// Another program holding a write lock (fcntl) on the whole of a file until told to let go: a
// child process, so that the lock is its own.
class TForeignLock {
public:
    explicit TForeignLock(const std::string& path);
    ~TForeignLock();
    TForeignLock(const TForeignLock&) = delete;
    TForeignLock& operator=(const TForeignLock&) = delete;

    bool Held() const { return held_; }
    // The child lets go and ends; with a delay it lets go by itself that much later.
    void Release(int afterMs = 0);

private:
    pid_t pid_ = -1;
    pid_t timer_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

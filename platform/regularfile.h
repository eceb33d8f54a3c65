#pragma once

// Qt includes
#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <sys/types.h>

// Files the program reads and writes are regular files only: a device would swallow a write or
// give endless bytes, and a FIFO would block the window. Opens never block.

enum class TOpenResult {
    Opened,     // the descriptor is a regular file
    Failed,     // the open itself failed; errno tells why
    NotRegular, // something opened that is no regular file; it has been closed again
};

// Opens path with flags (O_NONBLOCK, O_NOCTTY and O_CLOEXEC added; mode for O_CREAT) and keeps
// it only when it is a regular file. fd is set only when the result is Opened.
TOpenResult OpenRegularFile(const std::string& path, int flags, int& fd, unsigned mode = 0666);

// The whole of a regular file no larger than maxBytes; nothing for anything else (missing, of
// another kind, larger, unreadable).
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);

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

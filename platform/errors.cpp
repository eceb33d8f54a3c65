#include "platform/errors.h"

#include <cerrno>

std::string EInOutError::InOutMessage(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

EInOutError EInOutError::FromErrno(int err)
{
    switch (err) {
    case ENOENT:
        return EInOutError(2);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return EInOutError(3);
    case EMFILE:
    case ENFILE:
        return EInOutError(4);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return EInOutError(5);
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return EInOutError(101);
    default:
        // An errno is another numbering than the run-time codes: EIO is 5 and ENETDOWN 100,
        // which must not read as "File access denied" or "Read beyond end of file".
        return EInOutError(err, "I/O error " + std::to_string(err));
    }
}

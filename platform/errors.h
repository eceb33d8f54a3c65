#pragma once

#include <stdexcept>
#include <string>

// The failures the program reports: every handler that fails raises one of these, and the
// application object routes it to the bound exception event or to its own exception box.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// An input/output failure with its code: the errno of a failed call, or one of the run-time
// codes (100 read beyond end, 101 disk full, 103 file not open).
class EInOutError : public Exception {
public:
    EInOutError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
    explicit EInOutError(int code) : EInOutError(code, InOutMessage(code)) {}

    // The message the run-time library gives a code.
    static std::string InOutMessage(int code);
    // The error for a failed system call: the errno values of the table map onto the run-time
    // codes, any other reads "I/O error" with its errno.
    static EInOutError FromErrno(int err);

    int ErrorCode;
};

// A text that is not a whole number, or one out of range.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A line index with no line behind it.
class EStringListError : public Exception {
public:
    using Exception::Exception;
};

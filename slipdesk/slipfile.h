#pragma once

#include "slipdesk/sliprecord.h"

#include <functional>
#include <string>

// The slip archive: records of TSlipRecord::Size bytes one after another, record i at byte
// Size * i, no header. One descriptor, opened read/write and shared with other copies of the
// program; every failure raises EInOutError with its code.
class TSlipFile {
public:
    // The most slips a six-digit number can count.
    static constexpr int MaxSlips = 1000000;

    // A bare name is looked up in the working folder at the moment of opening.
    explicit TSlipFile(std::string fileName = "Quenel3.qnl");
    ~TSlipFile();
    TSlipFile(const TSlipFile&) = delete;
    TSlipFile& operator=(const TSlipFile&) = delete;

    // Opens the existing archive, or creates it empty when there is none. Any other failure
    // raises and leaves the file as it was; a name that leads to anything but a regular file
    // is refused with code 5.
    void OpenSlipFile();
    // Whole records in the file, asked of the file system at every call.
    int CountSlips();
    // Record i into SlipRec; past the end raises code 100.
    void ReadSlip(int i);
    // SlipRec as record i; with i equal to the count it appends. Refused with nothing written
    // when the name no longer leads to the file that is open: code 2 when it leads nowhere.
    void WriteSlip(int i);
    // Closes the archive if open and opens the existing file again; never creates it.
    void ReopenSlipFile();
    // Closes the archive; does nothing when none is open.
    void CloseSlipFile();
    bool IsOpen() const;

    // Saves a new live slip at the end: SlipRec gets status " " and the count as its number,
    // then fill sets the text fields, then it is written at the count asked again. Another
    // copy's append cannot come in between: the archive is locked throughout, where the file
    // system allows locks. A lock that another program holds for 5 seconds, and a full
    // archive, are refused with nothing written.
    void AppendSlip(const std::function<void(TSlipRecord&)>& fill);

    const std::string& FileName() const { return Name; }

    // The one record buffer of every operation above.
    TSlipRecord SlipRec;

private:
    void RequireOpen() const;
    void RequireStillNamed() const;

    std::string Name;
    int Fd = -1;
};

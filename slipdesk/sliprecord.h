#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The fields of an archived slip, in record order.
enum class TSlipField {
    Status,
    Number,
    Payer1,
    Payer2,
    Holder1,
    Holder2,
    Street,
    PostCode,
    Town,
    Account,
    Euros,
    Cents,
    Reason1,
    Reason2,
    AmountWords,
};

// One archived slip exactly as it lies in the archive file: fifteen length-prefixed 8-bit
// (code page 1252) texts back to back. A field of capacity N takes N + 1 bytes, a length
// byte and N character positions; whatever stands past the length is no part of the text.
struct TSlipRecord {
    static constexpr size_t Size = 332;

    std::array<unsigned char, Size> Bytes{};

    static int Capacity(TSlipField field);
    static int Offset(TSlipField field);

    // The field's characters, as many as its length byte says; a length above the capacity
    // (a damaged or foreign file) is read as the capacity.
    std::string Text(TSlipField field) const;
    // The same characters without a copy; valid while the record lives and is not changed.
    std::string_view View(TSlipField field) const;
    // Stores the text cut to the field's capacity. The bytes past the new length keep
    // whatever they held.
    void SetText(TSlipField field, std::string_view text);

    // A slip is deleted exactly when its status is "*"; any other status is a live slip.
    bool Deleted() const;
};

#include "slipdesk/listline.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct Piece {
    TSlipField field;
    std::string_view after; // the separator that follows the field
};

constexpr Piece kPieces[] = {
    {TSlipField::Number, " "},
    {TSlipField::Account, "  "},
    {TSlipField::Holder1, "  "},
    {TSlipField::Holder2, "  "},
    {TSlipField::Reason1, "  "},
    {TSlipField::Reason2, " "},
    {TSlipField::Euros, ","},
    {TSlipField::Cents, "  "},
    {TSlipField::Payer1, " "},
    {TSlipField::Payer2, " "},
    {TSlipField::Street, "  "},
    {TSlipField::PostCode, "  "},
    {TSlipField::Town, "  "},
    {TSlipField::AmountWords, ""},
};
constexpr size_t kPieceCount = std::size(kPieces);

// Every field at its capacity plus the separators.
constexpr size_t kLongestLine = 337;

struct Slice {
    int offset;
    int capacity;
    std::string_view after;
};

// Where each piece lies in the record, looked up once: the list is rebuilt from every record
// of the archive, so the per-line work is kept to plain copies.
const std::array<Slice, kPieceCount>& Slices()
{
    static const std::array<Slice, kPieceCount> slices = [] {
        std::array<Slice, kPieceCount> s{};
        for (size_t i = 0; i < kPieceCount; ++i)
            s[i] = {TSlipRecord::Offset(kPieces[i].field), TSlipRecord::Capacity(kPieces[i].field), kPieces[i].after};
        return s;
    }();
    return slices;
}

} // namespace

std::string FormatListLine(const TSlipRecord& rec)
{
    char line[kLongestLine];
    size_t length = 0;
    for (const Slice& s : Slices()) {
        // A length byte above the capacity counts as the capacity, as everywhere else.
        const size_t n = std::min<size_t>(rec.Bytes[size_t(s.offset)], size_t(s.capacity));
        std::memcpy(line + length, rec.Bytes.data() + s.offset + 1, n);
        length += n;
        std::memcpy(line + length, s.after.data(), s.after.size());
        length += s.after.size();
    }
    return std::string(line, length);
}

std::string ListLineKey(std::string_view line)
{
    return std::string(line.substr(0, line.find(' ')));
}

/*
 * Gives each text field its place in the 332-byte record and reads and writes it there. One table
 * of offsets and capacities, indexed by the enum's value, serves the accessors, and a compile-time
 * check ties it to the record's size.
 */
#include "slipdesk/sliprecord.h"

#include <algorithm>
#include <cstring>

namespace {

struct FieldPlace {
    int offset;
    int capacity;
};

// Offsets follow from the capacities: each field is its capacity plus the length byte.
constexpr FieldPlace kPlaces[] = {
    {0, 1},    // Status
    {2, 6},    // Number
    {9, 23},   // Payer1
    {33, 23},  // Payer2
    {57, 34},  // Holder1
    {92, 34},  // Holder2
    {127, 23}, // Street
    {151, 5},  // PostCode
    {157, 17}, // Town
    {175, 8},  // Account
    {184, 6},  // Euros
    {191, 2},  // Cents
    {194, 45}, // Reason1
    {240, 45}, // Reason2
    {286, 45}, // AmountWords
};

// Follows the table as a chain: Payer1 at 9 with 23 characters puts Payer2 at 9 + 23 + 1 = 33, and
// the last field has to end at 286 + 45 + 1 = 332.
constexpr bool PlacesAreContiguous()
{
    int next = 0;
    for (const auto& p : kPlaces) {
        if (p.offset != next)
            return false;
        next = p.offset + p.capacity + 1;
    }
    return next == int(TSlipRecord::Size);
}
static_assert(PlacesAreContiguous(), "the fields must fill the record exactly");

constexpr const FieldPlace& Place(TSlipField field)
{
    // The enum's value is the row number, so the rows must stay in the enum's order.
    return kPlaces[static_cast<int>(field)];
}

} // namespace

int TSlipRecord::Capacity(TSlipField field)
{
    return Place(field).capacity;
}

int TSlipRecord::Offset(TSlipField field)
{
    return Place(field).offset;
}

std::string_view TSlipRecord::View(TSlipField field) const
{
    const FieldPlace& p = Place(field);
    const int length = std::min<int>(Bytes[p.offset], p.capacity);
    return {reinterpret_cast<const char*>(Bytes.data()) + p.offset + 1, size_t(length)};
}

std::string TSlipRecord::Text(TSlipField field) const
{
    return std::string(View(field));
}

void TSlipRecord::SetText(TSlipField field, std::string_view text)
{
    const FieldPlace& p = Place(field);
    const size_t length = std::min(text.size(), size_t(p.capacity));
    Bytes[p.offset] = static_cast<unsigned char>(length);
    // An empty view may hold a null pointer, which memcpy must not be given even for no bytes.
    if (length > 0)
        std::memcpy(Bytes.data() + p.offset + 1, text.data(), length);
}

bool TSlipRecord::Deleted() const
{
    return View(TSlipField::Status) == "*";
}

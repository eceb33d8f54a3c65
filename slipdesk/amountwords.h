#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The amount of a slip in Italian words. Each routine replaces `out` with the words for n, or leaves
// it exactly as it was when n is outside its range; none of them appends or raises.
void SmallNumberInWords(uint8_t n, std::string& out);  // 0 to 100
void HundredsInWords(int32_t n, std::string& out);     // 1 to 999
void ThousandsInWords(int32_t n, std::string& out);    // 1 to 999999
void MillionsInWords(int32_t n, std::string& out);     // 1 to 999999999

// The words of the amount-in-letters line: "Zero " for 0, the routines above for 1 to 999999999,
// thousand millions up to 10^15 - 1; empty for a negative amount or a larger one.
std::string AmountInWords(int64_t v);

// The amount-in-letters text "#" words "/" cents "#", or empty when euros or cents is empty.
// The cents are copied as they stand. A euros text that is not a whole number raises EConvertError.
std::string AmountInLettersText(std::string_view euros, std::string_view cents);

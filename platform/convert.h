#pragma once

#include <cstdint>
#include <string_view>

class QString;

// Text to whole number: optional leading blanks, an optional sign, decimal digits and nothing
// after them. Anything else, or a number out of range, raises EConvertError.
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);
int32_t StrToInt(const QString& text);
int64_t StrToInt64(const QString& text);

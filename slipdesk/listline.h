#pragma once

#include "slipdesk/sliprecord.h"

#include <string>
#include <string_view>

// The archive list's line of a slip: its stored texts joined by fixed separators, number first.
// Nothing is padded or cut, so empty fields let their separators meet; at most 337 characters.
std::string FormatListLine(const TSlipRecord& rec);

// The text before the line's first blank (the whole line when it has none): for a line made
// by FormatListLine, the slip's number.
std::string ListLineKey(std::string_view line);

#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pr::text {

// Trimming drops blanks and control characters (every byte up to 0x20) at the ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// Trim without a copy: the part of text it keeps.
std::string_view TrimmedView(std::string_view text);

// Every occurrence of `from` replaced by `to`, scanning left to right without rescanning
// the replacement. An empty `from` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The items joined with commas; an item that is empty or holds a blank, a comma or a double
// quote is enclosed in double quotes, its own double quotes doubled.
std::string CommaText(const std::vector<std::string>& items);

// A decimal integer: optional sign and digits, nothing else, in 32-bit range.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// The same; anything else raises pr::Error "'text' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

} // namespace pr::text

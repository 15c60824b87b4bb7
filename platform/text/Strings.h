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

// The lines of a text as a string list reads them: broken at CR LF, LF or a lone CR; a line
// break at the very end starts no further line.
std::vector<std::string> SplitLines(std::string_view text);
// Every line followed by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);
// The items joined with commas; an item that is empty or holds a blank, a comma or a double
// quote is enclosed in double quotes, its own double quotes doubled.
std::string CommaText(const std::vector<std::string>& items);

// A decimal integer: optional sign and digits, nothing else, in 32-bit range.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// The same; anything else raises pr::Error "'text' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// A decimal number as the program's locale writes it: optional sign, digits with a decimal comma
// (a point is accepted too) and an optional exponent, blanks around it allowed; nothing for
// anything else or a value out of range.
std::optional<double> TryStrToFloat(std::string_view text);

} // namespace pr::text

/*
 * String helpers for trimming, replacing, splitting and joining lines, comma lists, and strict
 * number parsing. The trim functions share FirstKept and EndKept, which find the first and the
 * one-past-last byte above 0x20. The number parsers rely on std::from_chars, which must consume
 * the entire text, does not skip blanks and rejects a leading '+', so each parser strips one '+'
 * itself before calling it.
 */
#include "platform/text/Strings.h"

#include "platform/core/Error.h"

#include <cctype>
#include <charconv>

namespace pr::text {

namespace {

bool IsBlank(char c) {
    // Casting to unsigned char keeps UTF-8 bytes (0x80 and above) from counting as blanks.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::size_t FirstKept(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return i;
}

std::size_t EndKept(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return end;
}

} // namespace

std::string Trim(std::string_view text) {
    return TrimLeft(TrimRight(text));
}

std::string_view TrimmedView(std::string_view text) {
    // Cutting the end first means an all-blank text ends up empty rather than the two scans
    // overlapping.
    text = text.substr(0, EndKept(text));
    return text.substr(FirstKept(text));
}

std::string TrimLeft(std::string_view text) {
    return std::string(text.substr(FirstKept(text)));
}

std::string TrimRight(std::string_view text) {
    return std::string(text.substr(0, EndKept(text)));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
         pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break: "a\r\nb\n" gives a and b, "a\n\nb" gives a, an empty line and
        // b, and an empty text gives no lines at all.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A trailing break leaves start at the end, so no empty last line is added.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    const char* first = text.data();
    const char* last = first + text.size();
    // One '+' is stripped unless a '-' follows, so "+-5" keeps its '+' and fails; a lone "+" also
    // fails.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // first == last rejects the empty text, end != last rejects trailing characters such as "5x",
    // and an out-of-range value sets error.
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::int32_t StrToInt(std::string_view text) {
    if (const std::optional<std::int32_t> value = TryStrToInt(text))
        return *value;
    throw Error("'" + std::string(text) + "' is not a valid integer value");
}

std::optional<double> TryStrToFloat(std::string_view text) {
    std::string number(TrimmedView(text));
    // Only the first comma becomes a point: "1,5" reads 1.5, while "1,5,6" keeps a comma and fails
    // the filter below.
    if (const auto comma = number.find(','); comma != std::string::npos)
        number[comma] = '.';
    const char* first = number.data();
    const char* last = first + number.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    // Only plain decimal notation: no "inf", "nan" or hexadecimal.
    for (const char* c = first; c != last; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c)) && *c != '.' && *c != '-' && *c != '+' &&
            *c != 'e' && *c != 'E')
            return std::nullopt;
    double value = 0;
    // An out-of-range value such as "1e999" comes back as an error and gives nothing.
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

std::string CommaText(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += ',';
        // Example: a, b c and an empty item join as a,"b c","", and an item say "hi" becomes "say
        // ""hi""".
        const bool quoted = item.empty() || item.find_first_of(" ,\"") != std::string::npos;
        if (quoted)
            text += '"' + ReplaceAll(item, "\"", "\"\"") + '"';
        else
            text += item;
    }
    return text;
}

} // namespace pr::text

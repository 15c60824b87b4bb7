/*
 * Turns profile text into an ordered list of sections, each holding its key lines in file order,
 * duplicates kept. Every lookup goes through FindSection and scans from the front ignoring case,
 * so the first section and the first key of a name win. ReadInteger and ReadBool parse what
 * ReadString returns through ParseInteger, so a missing key and unparsable text both give the
 * caller's default.
 */
#include "platform/ini/IniFile.h"

#include <algorithm>

#include "platform/fs/FileSystem.h"
#include "platform/text/Case.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Utf8.h"

namespace pr::ini {

namespace {

// The profile reader's blanks: white space and the end-of-file mark Ctrl-Z.
bool IsBlank(char c) {
    // Ctrl-Z counts as a blank, so an end-of-file mark at the end of a line is trimmed away with
    // the white space.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1A';
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Digits only, no sign or prefix. Hexadecimal stops at eight digits, so "000000001" fails although
// its value is small. Decimal is bounded only by 32 bits, checked in 64 bits after every digit:
// "4294967295" passes and "4294967296" fails.
std::optional<std::uint32_t> ParseDigits(std::string_view digits, unsigned base) {
    if (digits.empty() || (base == 16 && digits.size() > 8))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The sign comes before the prefix. Hexadecimal is a bit pattern: "$FFFFFFFF" gives -1, and a
    // minus negates the pattern modulo 2^32, so "-$FFFFFFFF" gives 1 and "-$80000000" gives
    // INT32_MIN.
    if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
        const auto bits = ParseDigits(text.substr(text.front() == '$' ? 1 : 2), 16);
        if (!bits)
            return std::nullopt;
        const auto value = static_cast<std::int32_t>(*bits);
        return negative ? static_cast<std::int32_t>(0u - *bits) : value;
    }
    const auto magnitude = ParseDigits(text, 10);
    if (!magnitude)
        return std::nullopt;
    const std::int64_t value = negative ? -std::int64_t{*magnitude} : std::int64_t{*magnitude};
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

IniFile IniFile::Parse(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::string text = text::DecodeInput(bytes);
    IniFile ini;
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = TrimBlanks(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        // The name runs to the last "]", so "[a]b]" names section "a]b". A "[" line without any
        // "]" goes on as an ordinary line.
        if (line.starts_with('[')) {
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                // Repeated and empty headers also add sections, but FindSection never reaches a
                // later duplicate.
                ini.sections_.push_back({std::string(TrimBlanks(line.substr(1, close - 1))), {}});
                inSection = true;
                continue;
            }
        }
        const std::size_t eq = line.find('=');
        // Lines before the first header or without "=" are dropped. The value starts after the
        // first "=", so "a=b=c" gives key "a" the value "b=c".
        if (!inSection || eq == std::string_view::npos)
            continue;
        const std::string_view key = TrimBlanks(line.substr(0, eq));
        if (!key.empty())
            ini.sections_.back().entries.push_back(
                {std::string(key), std::string(TrimBlanks(line.substr(eq + 1)))});
    }
    return ini;
}

IniFile IniFile::Load(const std::string& path) {
    return Parse(fs::ReadFile(path));
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    name = TrimBlanks(name);
    for (const Section& section : sections_)
        if (text::SameText(section.name, name))
            return &section;
    return nullptr;
}

bool IniFile::HasSection(std::string_view section) const {
    return FindSection(section) != nullptr;
}

std::vector<std::string> IniFile::SectionNames() const {
    // A section is listed only when the case-insensitive lookup returns that very section, so
    // "[Main]" followed by "[MAIN]" lists "Main" once; "[]" is never listed.
    std::vector<std::string> names;
    for (const Section& section : sections_)
        if (!section.name.empty() && FindSection(section.name) == &section)
            names.push_back(section.name);
    return names;
}

std::vector<std::pair<std::string, std::string>>
IniFile::ReadSection(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> keys;
    const Section* found = FindSection(section);
    if (found == nullptr)
        return keys;
    for (const Entry& entry : found->entries)
        if (std::none_of(keys.begin(), keys.end(),
                         [&](const auto& key) { return text::SameText(key.first, entry.key); }))
            keys.emplace_back(entry.key, entry.value);
    return keys;
}

std::optional<std::string> IniFile::ReadRaw(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    key = TrimBlanks(key);
    for (const Entry& entry : found->entries)
        if (text::SameText(entry.key, key))
            return entry.value;
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    const auto raw = ReadRaw(section, key);
    if (!raw)
        return defaultValue;
    // Quotes come off only when the same quote opens and closes a value of two or more characters:
    // 'x' gives x, while 'x" or a lone ' stays as it is.
    std::string_view value = *raw;
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return text::LeftChars(value, kMaxValueChars);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    // With an empty default, a missing key reaches ParseInteger as empty text, which fails, so
    // defaultValue results. Quotes are already gone, so '12' reads as 12.
    return ParseInteger(ReadString(section, key, {})).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    // Any nonzero integer, such as 2 or -1, is true. Text like "yes" is no integer and gives the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace pr::ini

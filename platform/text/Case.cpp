/*
 * Maps letters between upper and lower case, one code point at a time, for ASCII, Latin-1, a few
 * paired ranges and Cyrillic. MapLetters decodes the UTF-8 text, passes each code point through
 * ToUpper or ToLower and re-encodes it. Fixed offsets handle the contiguous blocks, and
 * kPairedRanges handles the ranges where case alternates. SameText compares two upper-cased
 * copies, while UpperAscii and SameAsciiText touch only ASCII bytes.
 */
#include "platform/text/Case.h"

#include "platform/text/Utf8.h"

namespace pr::text {

namespace {

// Ranges where upper and lower letters alternate: even (or odd) code point upper.
struct PairedRange {
    char32_t first;
    char32_t last;
};

constexpr PairedRange kPairedRanges[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177},
    {0x0179, 0x017E}, {0x0460, 0x0481}, {0x048A, 0x04BF},
};

// In a paired range the upper letter is the one with the range's first parity.
bool InPairedRange(char32_t c, char32_t& upper) {
    for (const auto& range : kPairedRanges) {
        if (c >= range.first && c <= range.last) {
            // Parity is taken relative to the range's first code point: in a range starting at
            // 0x0100, 0x0101 is odd, so its upper letter is 0x0100.
            upper = ((c - range.first) % 2 == 0) ? c : c - 1;
            return true;
        }
    }
    return false;
}

char32_t ToUpper(char32_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    // 0xF7 lies inside the lower Latin-1 block but is not a letter, so it is skipped.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    // The capital of 0xFF lies outside Latin-1, so it needs its own mapping.
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    // The block 0x450..0x45F maps 0x50 below, onto 0x400..0x40F, unlike the 0x20 step of the block
    // at 0x430.
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    char32_t upper;
    if (InPairedRange(c, upper))
        return upper;
    return c;
}

char32_t ToLower(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 0x20;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    char32_t upper;
    // Only the upper member of a pair (upper == c) is lowered, to the next code point; a letter
    // that is already lower stays as it is.
    if (InPairedRange(c, upper) && upper == c)
        return c + 1;
    return c;
}

template <class Map> std::string MapLetters(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        char32_t c;
        // A byte that does not begin a valid sequence is copied as it is, so malformed input
        // survives the mapping.
        if (NextCodePoint(text, pos, c))
            AppendUtf8(out, map(c));
        else
            out.push_back(text[start]);
    }
    return out;
}

} // namespace

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    // Bytes of 0x80 and above are left alone, so multibyte UTF-8 sequences pass through unchanged.
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 0x20);
    return out;
}

std::string Upper(std::string_view text) {
    return MapLetters(text, ToUpper);
}

std::string Lower(std::string_view text) {
    return MapLetters(text, ToLower);
}

bool SameText(std::string_view a, std::string_view b) {
    // Both texts are mapped and copied here; SameAsciiText avoids that cost for ASCII-only names.
    return Upper(a) == Upper(b);
}

bool SameAsciiText(std::string_view a, std::string_view b) {
    // Texts of different lengths cannot match, because ASCII case folding keeps the length.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace pr::text

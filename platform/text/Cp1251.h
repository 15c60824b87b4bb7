#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pr::text {

// Code page 1251 bytes as UTF-8. The one byte 1251 leaves undefined (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

// UTF-8 as code page 1251 bytes, for byte-level work. Characters 1251 cannot hold, and
// malformed bytes, become "?".
std::string ToCp1251(std::string_view utf8);
// The same, but nothing at all when a character 1251 cannot hold or a malformed byte is met.
std::optional<std::string> ToCp1251Exactly(std::string_view utf8);

// An input text of unknown encoding: kept when it is valid UTF-8, read as 1251 otherwise.
std::string DecodeInput(std::string_view bytes);

// How a text of unknown encoding reads. Valid UTF-8 is UTF-8. A text that is not is code page
// 1251, unless its valid UTF-8 sequences of two bytes or more outnumber its bytes that are not
// UTF-8: then it mixes both, and either reading would garble a part of it. (1251 text forms a
// few such sequences by chance, a capital letter before "і" for one, among many bytes that are
// not UTF-8; UTF-8 text with a stray 1251 byte is the other way round.)
struct TextEncoding {
    enum class Kind { Utf8, Cp1251, Mixed };
    Kind kind = Kind::Utf8;
    std::size_t firstBadByte = 0; // offset of the first byte that is not UTF-8, when there is one
};
TextEncoding DetectEncoding(std::string_view bytes);

} // namespace pr::text

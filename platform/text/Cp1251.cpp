/*
 * Converts text between code page 1251 and UTF-8 through iconv, and guesses the encoding of
 * unknown input. Converter owns one iconv descriptor and runs a loop that drains output through a
 * fixed buffer. At each spot it cannot convert, it calls a callback that appends any replacement
 * and says how many input bytes to skip. The three conversions differ only in that callback: a
 * replacement character, a question mark, or a flag that ends the run. DecodeInput and
 * DetectEncoding use UTF-8 validation rather than iconv.
 */
#include "platform/text/Cp1251.h"

#include "platform/core/Error.h"
#include "platform/text/Utf8.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace pr::text {

namespace {

// One iconv conversion descriptor.
class Converter {
  public:
    // iconv_open signals failure with (iconv_t)-1, not null; the error text names both encodings.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Error(std::string("Cannot convert from ") + from + " to " + to + ": " +
                        std::strerror(errno));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; onBadInput is called at an input it cannot convert and
    // answers how many input bytes to skip, having appended a replacement itself.
    template <class OnBadInput> std::string Convert(std::string_view input, OnBadInput onBadInput) {
        std::string out;
        char buffer[4096];
        std::size_t pos = 0;
        // Resets the descriptor's shift state so each Convert starts clean.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (pos < input.size()) {
            char* in = const_cast<char*>(input.data() + pos);
            std::size_t inLeft = input.size() - pos;
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            // errno is saved at once, before the append below can change it.
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            // inLeft tells how far iconv got, whether or not the call failed.
            pos = input.size() - inLeft;
            // A successful call has consumed all remaining input, so the loop ends.
            if (rc != static_cast<std::size_t>(-1))
                continue;
            // E2BIG only means the buffer filled up; it has just been drained, so the loop resumes
            // at pos.
            if (error == E2BIG)
                continue;
            pos += onBadInput(out, input, pos); // EILSEQ or EINVAL (truncated input)
        }
        return out;
    }

  private:
    iconv_t cd_;
};

} // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
    Converter converter("UTF-8", "CP1251");
    return converter.Convert(bytes, [](std::string& out, std::string_view, std::size_t) {
        AppendUtf8(out, 0xFFFD);
        // Each undecodable byte becomes one U+FFFD.
        return std::size_t{1};
    });
}

std::string ToCp1251(std::string_view utf8) {
    Converter converter("CP1251", "UTF-8");
    return converter.Convert(utf8, [](std::string& out, std::string_view input, std::size_t pos) {
        out.push_back('?');
        std::size_t next = pos;
        char32_t codePoint;
        // Skips the whole UTF-8 sequence of the character 1251 cannot hold, so one character
        // yields one '?'.
        NextCodePoint(input, next, codePoint);
        return next - pos;
    });
}

std::optional<std::string> ToCp1251Exactly(std::string_view utf8) {
    Converter converter("CP1251", "UTF-8");
    bool exact = true;
    std::string bytes =
        converter.Convert(utf8, [&exact](std::string&, std::string_view input, std::size_t pos) {
            exact = false;
            // Skipping to the end ends the loop at once.
            return input.size() - pos; // the rest does not matter any more
        });
    if (!exact)
        return std::nullopt;
    return bytes;
}

std::string DecodeInput(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Cp1251ToUtf8(bytes);
}

TextEncoding DetectEncoding(std::string_view bytes) {
    TextEncoding found;
    std::size_t wide = 0, bad = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t at = pos;
        char32_t codePoint;
        if (!NextCodePoint(bytes, pos, codePoint)) {
            // bad++ == 0 holds only for the first bad byte, so only its offset is recorded.
            if (bad++ == 0)
                found.firstBadByte = at;
        } else if (pos - at > 1) {
            ++wide;
        }
    }
    if (bad > 0)
        found.kind = wide > bad ? TextEncoding::Kind::Mixed : TextEncoding::Kind::Cp1251;
    return found;
}

} // namespace pr::text

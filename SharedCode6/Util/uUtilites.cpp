#include "SharedCode6/Util/uUtilites.h"

#include "platform/core/Error.h"
#include "platform/text/Strings.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

struct IconvClose {
    void operator()(void* cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};

// The secret in code page 1251; the password was always formed from those codes.
std::string SecretBytes(const std::string& text) {
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    const iconv_t opened = iconv_open("CP1251", "UTF-8");
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw pr::Error("Перетворення тексту в кодову сторінку 1251 недоступне");
    const std::unique_ptr<void, IconvClose> cd(opened);
    std::string in = text;
    std::string out(text.size(), '\0'); // never longer than its UTF-8 form
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    if (iconv(opened, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
        throw pr::Error("Пароль пакета містить символи поза кодовою сторінкою 1251");
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string MakeArchivePasswordPrefix(const std::string& PackagePassword) {
    const std::string codes = SecretBytes(PackagePassword);
    std::string prefix;
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        const auto c = static_cast<unsigned char>(codes[i]);
        prefix.insert(prefix.begin(), static_cast<char>((c + 5) % 256));
        prefix.push_back(static_cast<char>((c + 256 - 5) % 256));
    }
    return prefix;
}

std::string MakeArchivePassword(const std::string& PackagePassword) {
    return MakeArchivePasswordPrefix(PackagePassword) + SecretBytes(PackagePassword);
}

namespace {

// The part before the first dot (moving text past that dot), 0 when it is not a number.
std::int64_t TakePart(std::string& text) {
    const std::size_t dot = text.find('.');
    const std::string part = text.substr(0, dot);
    text.erase(0, dot + 1);
    return pr::text::TryStrToInt(part).value_or(0);
}

// One more part: the whole remaining text, which must be a number, when it has no dot.
std::int64_t TakeLastPart(std::string& text) {
    if (text.find('.') != std::string::npos)
        return TakePart(text);
    return pr::text::StrToInt(text);
}

// The difference of two parts, kept within int.
int Difference(std::int64_t a, std::int64_t b) {
    return static_cast<int>(std::clamp<std::int64_t>(a - b, INT_MIN, INT_MAX));
}

} // namespace

int CompareVersions(const std::string& a, const std::string& b) {
    std::string restA = a;
    std::string restB = b;
    while (restA.find('.') != std::string::npos && restB.find('.') != std::string::npos) {
        const std::int64_t partA = TakePart(restA);
        if (const int difference = Difference(partA, TakePart(restB)))
            return difference;
    }
    const std::int64_t lastA = TakeLastPart(restA);
    return Difference(lastA, TakeLastPart(restB));
}

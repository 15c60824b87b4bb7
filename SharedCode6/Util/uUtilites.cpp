/*
 * Derives the package archive password from a secret converted to code page 1251, and compares
 * dotted version texts numerically. The password is a prefix built from every second byte of the
 * converted secret, followed by the whole converted secret. CompareVersions walks both texts part
 * by part through TakeVersionPart, which parses each part with DecimalInteger.
 */
#include "SharedCode6/Util/uUtilites.h"

#include "platform/core/Error.h"
#include "platform/text/Cp1251.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// The secret in code page 1251; the password was always formed from those codes.
std::string SecretBytes(const std::string& text) {
    std::optional<std::string> bytes = pr::text::ToCp1251Exactly(text);
    if (!bytes)
        throw pr::Error("Пароль пакета містить символи поза кодовою сторінкою 1251");
    return std::move(*bytes);
}

} // namespace

std::string MakeArchivePasswordPrefix(const std::string& PackagePassword) {
    const std::string codes = SecretBytes(PackagePassword);
    std::string prefix;
    // Each byte taken adds one byte at each end. For example, codes 10,20,30 give 35,15,5,25: 10
    // and 30 are taken and 20 is skipped. Adding 256 before subtracting keeps small codes from
    // going negative, so 2 becomes 253.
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

std::optional<long long> DecimalInteger(std::string_view text) {
    std::size_t at = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        at = 1;
    // At most 18 digits are accepted, so the value cannot overflow a long long. A lone sign or
    // empty text fails.
    if (at == text.size() || text.size() - at > 18)
        return std::nullopt;
    long long value = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

// The next part of a version text; the rest is what follows its dot (empty at the end).
long long TakeVersionPart(std::string_view& text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) {
        const auto value = DecimalInteger(text);
        if (!value)
            throw pr::Error("'" + std::string(text) + "' is not a valid integer value");
        text = {};
        return *value;
    }
    const auto value = DecimalInteger(text.substr(0, dot));
    text.remove_prefix(dot + 1);
    // A part before a dot that is not an integer counts as 0; only the final part throws, in the
    // branch above.
    return value.value_or(0);
}

int Difference(long long a, long long b) {
    const long long d = a - b;
    // Clamping keeps a difference larger than int, such as 2^40 against 0, positive when narrowed
    // instead of letting it wrap.
    return static_cast<int>(std::clamp<long long>(d, INT_MIN, INT_MAX));
}

} // namespace

int CompareVersions(const std::string& a, const std::string& b) {
    std::string_view restA = a, restB = b;
    // Parts are paired only while both texts still have a dot; then each side's next part is
    // compared once. For example, "1.2.3" against "1.2": 1 equals 1, then 2 is compared with 2 in
    // the final step, so they compare equal and ".3" is never read.
    while (restA.find('.') != std::string_view::npos && restB.find('.') != std::string_view::npos) {
        const long long partA = TakeVersionPart(restA);
        const long long partB = TakeVersionPart(restB);
        if (partA != partB)
            return Difference(partA, partB);
    }
    const long long partA = TakeVersionPart(restA);
    const long long partB = TakeVersionPart(restB);
    return Difference(partA, partB);
}

/*
 * Produces random words from a pool of 32-bit words stirred with monotonic-clock readings. Stir
 * XORs one clock reading into the next stirred word. Draw keeps stirring while IsReady is false,
 * hashes the whole pool with GOST R 34.11-94, and folds the 256-bit digest into 1 to 8 words.
 * NewRandomId draws 8 words from the process-wide pool and spreads them over up to 48 characters
 * of a 36-character alphabet.
 */
#include "SharedCode6/Lib/libRandom.h"

#include "platform/core/InternalCheck.h"
#include "platform/crypto/Digest.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::string_view kAlphabet = "0123456789QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr int kMaxIdLength = 48;

std::uint64_t ClockReading() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

} // namespace

TRandom::TRandom() {
    Stir();
}

void TRandom::Stir() {
    ++stirIndex_;
    if (!IsReady())
        ++stirCount_;
    const std::uint64_t counter = ClockReading();
    std::uint32_t& word = pool_[stirIndex_ % kStirredWords];
    // Both halves of the nanosecond reading go into a single word, so a change anywhere in the
    // 64-bit count alters it.
    word ^= static_cast<std::uint32_t>(counter) ^ static_cast<std::uint32_t>(counter >> 32);
}

std::vector<std::uint32_t> TRandom::Draw(int count) {
    pr::InternalCheck(count >= 1 && count <= 8);
    while (!IsReady())
        Stir();
    std::string bytes;
    bytes.reserve(kPoolWords * 4);
    for (const std::uint32_t word : pool_)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((word >> shift) & 0xFF);
    const pr::crypto::Gost94Digest digest = pr::crypto::GostR3411_94(bytes);
    std::array<std::uint32_t, 8> d{};
    for (std::size_t i = 0; i < d.size(); ++i)
        for (std::size_t b = 0; b < 4; ++b)
            d[i] |= static_cast<std::uint32_t>(digest[i * 4 + b]) << (8 * b);
    stirCount_ = 0;

    // Each output word XORs k consecutive digest words together. For example, count 8 gives k = 1,
    // count 1 gives k = 8, and count 3 gives k = 2 with d[0]^d[1], d[2]^d[3] and d[4]^d[5].
    const int k = 32 / (4 * count);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < k; ++j)
            words[static_cast<std::size_t>(i)] ^= d[static_cast<std::size_t>(k * i + j)];
    return words;
}

TRandom& GetRandomPool() {
    static TRandom pool;
    return pool;
}

std::string NewRandomId(int length) {
    const int wanted = std::min(length, kMaxIdLength);
    if (wanted < 1)
        return {};
    const std::vector<std::uint32_t> words = GetRandomPool().Draw(8);
    std::array<std::uint32_t, 16> numbers{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        numbers[2 * i] = words[i] & 0xFFFF;
        numbers[2 * i + 1] = words[i] >> 16;
    }
    // Each of the 16 16-bit numbers yields per characters. A length of 48 gives 3 characters per
    // number, and a length of 10 gives 1 per number for the first ten numbers.
    const int per = (wanted + 15) / 16;
    std::string id(static_cast<std::size_t>(wanted), ' ');
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < per; ++j) {
            const int position = i * per + j + 1;
            if (position > wanted)
                break;
            std::uint32_t& w = numbers[static_cast<std::size_t>(i)];
            // Each character takes the next base-36 digit of its number, starting from the low
            // end. Since 65535 is below 36 to the fourth power, the at most 3 digits taken per
            // number all come from its value.
            id[static_cast<std::size_t>(position - 1)] = kAlphabet[w % kAlphabet.size()];
            w /= static_cast<std::uint32_t>(kAlphabet.size());
        }
    return id;
}

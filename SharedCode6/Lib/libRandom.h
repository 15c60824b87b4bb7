#pragma once
// Fresh identifiers for report rows a package leaves without a key: a process-wide entropy
// pool fed from the monotonic clock and digested with GOST R 34.11-94.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TRandom {
  public:
    static constexpr std::size_t kPoolWords = 65;
    // Stirring touches the first 64 words only; the draw digests all 65.
    static constexpr std::uint16_t kStirredWords = 64;

    // Stirs once.
    TRandom();

    // Mixes one clock reading into the pool.
    void Stir();
    // More than 64 stirs since the last draw.
    bool IsReady() const { return stirCount_ > kStirredWords; }
    // `count` words (1 to 8) folded from the digest of the pool; stirs first until the pool is
    // ready, so two draws are at least 65 stirs apart.
    std::vector<std::uint32_t> Draw(int count);

  private:
    std::uint16_t stirCount_ = 0;
    std::uint16_t stirIndex_ = 65535; // the first stir goes to word 0
    std::array<std::uint32_t, kPoolWords> pool_{};
};

// The process's pool, made on first use. Main thread only, as every caller is.
TRandom& GetRandomPool();

// Letters and digits drawn from the pool: min(length, 48) characters of
// "0123456789QWERTYUIOPASDFGHJKLZXCVBNM"; empty for a length below 1.
std::string NewRandomId(int length);

#pragma once
// Contents for the archive tests.
#include <cstddef>
#include <random>
#include <string>

namespace ziptest {

// Bytes that do not compress.
inline std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace ziptest

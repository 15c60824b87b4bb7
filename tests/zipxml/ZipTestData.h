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

// Text that deflates well but not to nothing.
inline std::string Compressible(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const words[] = {"base ", "relation ", "tuple ", "page ", "0000 ", "\n"};
    std::string text;
    while (text.size() < size)
        text += words[random() % 6];
    text.resize(size);
    return text;
}

} // namespace ziptest

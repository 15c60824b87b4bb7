#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace pr::crypto {

using Gost94Digest = std::array<std::uint8_t, 32>;

// The GOST R 34.11-94 digest of the bytes (the standard's test parameter set).
Gost94Digest GostR3411_94(std::string_view bytes);

} // namespace pr::crypto

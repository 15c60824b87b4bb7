#pragma once
#include <cstdint>
#include <initializer_list>

namespace pr {

// A set of the values of an enumeration whose values are bit positions below 32.
template <class E> class EnumSet {
  public:
    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<E> values) {
        for (E value : values)
            bits_ |= Bit(value);
    }

    constexpr bool Has(E value) const { return (bits_ & Bit(value)) != 0; }

  private:
    static constexpr std::uint32_t Bit(E value) { return 1u << static_cast<unsigned>(value); }

    std::uint32_t bits_ = 0;
};

} // namespace pr

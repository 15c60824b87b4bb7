#include "platform/zip/DeflateJoin.h"

#include "platform/zip/Error.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstring>

namespace pr::zip::deflate {
namespace {

[[noreturn]] void Malformed(const char* what) {
    throw Error(std::string("Not a complete deflate stream: ") + what);
}

// Bits of the data, least significant bit of each byte first, as deflate packs them, taken
// from a 64-bit buffer that is refilled eight bytes at a time.
class BitReader {
  public:
    BitReader(const unsigned char* data, std::size_t size)
        : start_(data), next_(data), end_(data + size) {}

    // Bits taken so far.
    std::uint64_t Position() const {
        return static_cast<std::uint64_t>(next_ - start_) * 8 - count_;
    }

    // The next n (at most 32) bits; bits past the end read as 0 (Skip rejects going there).
    std::uint32_t Peek(unsigned n) {
        if (count_ < n)
            Refill();
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    }
    void Skip(unsigned n) {
        if (count_ < n) {
            Refill();
            if (count_ < n)
                Malformed("it ends too early");
        }
        buffer_ >>= n;
        count_ -= n;
    }
    std::uint32_t Read(unsigned n) {
        const std::uint32_t value = Peek(n);
        Skip(n);
        return value;
    }
    void AlignToByte() { Skip(count_ & 7); }
    // Whole bytes, once aligned.
    void SkipBytes(std::size_t n) {
        while (n > 0 && count_ >= 8) {
            Skip(8);
            --n;
        }
        if (n == 0)
            return;
        if (n > static_cast<std::size_t>(end_ - next_))
            Malformed("it ends too early");
        // The buffer is empty now; what is left above its count belongs to the bytes skipped.
        buffer_ = 0;
        count_ = 0;
        next_ += n;
    }

  private:
    void Refill() {
        if (end_ - next_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, next_, 8); // little-endian hosts, as the format's bit order
            buffer_ |= word << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return;
        }
        while (count_ <= 56 && next_ < end_) {
            buffer_ |= static_cast<std::uint64_t>(*next_++) << count_;
            count_ += 8;
        }
    }

    const unsigned char* start_;
    const unsigned char* next_;
    const unsigned char* end_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0; // valid bits in the buffer
};

// Extra bits after each length symbol (257 to 285) and each distance symbol.
constexpr std::array<std::uint8_t, 288> LengthExtraBits() {
    std::array<std::uint8_t, 288> extra{};
    constexpr std::uint8_t kLength[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (unsigned s = 0; s < 29; ++s)
        extra[257 + s] = kLength[s];
    return extra;
}
constexpr std::array<std::uint8_t, 32> DistanceExtraBits() {
    std::array<std::uint8_t, 32> extra{};
    for (unsigned d = 4; d < 30; ++d)
        extra[d] = static_cast<std::uint8_t>(d / 2 - 1);
    return extra;
}
constexpr std::array<std::uint8_t, 288> kLengthExtra = LengthExtraBits();
constexpr std::array<std::uint8_t, 32> kDistanceExtra = DistanceExtraBits();

// A canonical Huffman code, read together with the extra bits that follow its symbols: codes
// of up to kFastBits bits are looked up by their bits in a table (the symbol above 5 bits, the
// bits of code and extra in the low 5, 0 where no short code begins); the rare longer ones are
// decoded bit by bit.
class HuffmanTable {
  public:
    static constexpr unsigned kFastBits = 10;

    // extra: bits following each symbol; null for none.
    void Build(const std::uint8_t* lengths, unsigned count, const std::uint8_t* extra) {
        extra_ = extra;
        perLength_.fill(0);
        for (unsigned s = 0; s < count; ++s)
            ++perLength_[lengths[s]];
        perLength_[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= 15; ++len) {
            left = left * 2 - static_cast<int>(perLength_[len]);
            if (left < 0)
                Malformed("a Huffman code is over-subscribed");
        }
        std::array<unsigned, 16> offsets{};
        for (unsigned len = 1; len < 15; ++len)
            offsets[len + 1] = offsets[len] + perLength_[len];
        for (unsigned s = 0; s < count; ++s)
            if (lengths[s] != 0)
                sorted_[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
        fast_.fill(0);
        std::array<unsigned, 16> next{};
        for (unsigned len = 1, code = 0; len <= 15; ++len) {
            code = (code + perLength_[len - 1]) << 1;
            next[len] = code;
        }
        for (unsigned s = 0; s < count; ++s) {
            const unsigned len = lengths[s];
            if (len == 0 || len > kFastBits)
                continue;
            unsigned code = next[len]++, reversed = 0;
            for (unsigned i = 0; i < len; ++i, code >>= 1)
                reversed = (reversed << 1) | (code & 1);
            const unsigned skip = len + ExtraOf(s);
            for (unsigned at = reversed; at < fast_.size(); at += 1u << len)
                fast_[at] = static_cast<std::uint16_t>(s << 5 | skip);
        }
    }

    // The next symbol, its code and extra bits skipped.
    unsigned Decode(BitReader& bits) const {
        const std::uint16_t entry = fast_[bits.Peek(kFastBits)];
        if (entry != 0) {
            bits.Skip(entry & 31);
            return entry >> 5;
        }
        const unsigned symbol = DecodeLong(bits);
        bits.Skip(ExtraOf(symbol));
        return symbol;
    }

  private:
    unsigned ExtraOf(unsigned symbol) const { return extra_ ? extra_[symbol] : 0; }

    // The canonical code read one bit at a time, first bit most significant.
    unsigned DecodeLong(BitReader& bits) const {
        int code = 0, first = 0, index = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            code |= static_cast<int>(bits.Read(1));
            const int count = static_cast<int>(perLength_[len]);
            if (code - count < first)
                return sorted_[static_cast<std::size_t>(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        Malformed("an invalid Huffman code");
    }

    std::array<std::uint16_t, 1u << kFastBits> fast_{};
    std::array<unsigned, 16> perLength_{};
    std::array<std::uint16_t, 288> sorted_{};
    const std::uint8_t* extra_ = nullptr;
};

constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

void SkipSymbols(BitReader& bits, const HuffmanTable& litlen, const HuffmanTable& dist) {
    for (;;) {
        const unsigned symbol = litlen.Decode(bits);
        if (symbol < 256)
            continue;
        if (symbol == 256)
            return;
        if (symbol > 285)
            Malformed("an invalid length symbol");
        if (dist.Decode(bits) > 29)
            Malformed("an invalid distance symbol");
    }
}

void ReadDynamicTables(BitReader& bits, HuffmanTable& litlen, HuffmanTable& dist) {
    const unsigned litlenCount = bits.Read(5) + 257;
    const unsigned distCount = bits.Read(5) + 1;
    const unsigned lengthCodes = bits.Read(4) + 4;
    if (litlenCount > 286 || distCount > 30)
        Malformed("too many codes");
    std::array<std::uint8_t, 19> codeLengths{};
    for (unsigned i = 0; i < lengthCodes; ++i)
        codeLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.Read(3));
    HuffmanTable lengthTable;
    lengthTable.Build(codeLengths.data(), 19, nullptr);
    std::array<std::uint8_t, 286 + 30> lengths{};
    for (unsigned at = 0; at < litlenCount + distCount;) {
        const unsigned symbol = lengthTable.Decode(bits);
        unsigned repeat = 1;
        std::uint8_t value = static_cast<std::uint8_t>(symbol);
        if (symbol == 16) {
            if (at == 0)
                Malformed("a repeat without a previous length");
            value = lengths[at - 1];
            repeat = 3 + bits.Read(2);
        } else if (symbol == 17) {
            value = 0;
            repeat = 3 + bits.Read(3);
        } else if (symbol == 18) {
            value = 0;
            repeat = 11 + bits.Read(7);
        }
        if (at + repeat > litlenCount + distCount)
            Malformed("code lengths overflow");
        std::memset(lengths.data() + at, value, repeat);
        at += repeat;
    }
    if (lengths[256] == 0)
        Malformed("no end-of-block code");
    litlen.Build(lengths.data(), litlenCount, kLengthExtra.data());
    dist.Build(lengths.data() + litlenCount, distCount, kDistanceExtra.data());
}

void BuildFixedTables(HuffmanTable& litlen, HuffmanTable& dist) {
    std::array<std::uint8_t, 288> lengths{};
    std::memset(lengths.data(), 8, 144);
    std::memset(lengths.data() + 144, 9, 112);
    std::memset(lengths.data() + 256, 7, 24);
    std::memset(lengths.data() + 280, 8, 8);
    litlen.Build(lengths.data(), 288, kLengthExtra.data());
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);
    dist.Build(distances.data(), 32, kDistanceExtra.data());
}

} // namespace

StreamEnd ScanStream(const unsigned char* data, std::size_t size) {
    BitReader bits(data, size);
    HuffmanTable litlen, dist;
    for (;;) {
        StreamEnd end;
        end.lastBlockBit = bits.Position();
        const bool final = bits.Read(1) != 0;
        switch (bits.Read(2)) {
        case 0: {
            bits.AlignToByte();
            const std::uint32_t length = bits.Read(16);
            if ((bits.Read(16) ^ 0xffffu) != length)
                Malformed("a stored block's length does not match its complement");
            bits.SkipBytes(length);
            break;
        }
        case 1:
            BuildFixedTables(litlen, dist);
            SkipSymbols(bits, litlen, dist);
            break;
        case 2:
            ReadDynamicTables(bits, litlen, dist);
            SkipSymbols(bits, litlen, dist);
            break;
        default:
            Malformed("a reserved block type");
        }
        if (final) {
            end.endBit = bits.Position();
            return end;
        }
    }
}

void MakeJoinable(std::string& stream) {
    auto* bytes = reinterpret_cast<unsigned char*>(stream.data());
    const StreamEnd end = ScanStream(bytes, stream.size());
    bytes[end.lastBlockBit >> 3] &= static_cast<unsigned char>(~(1u << (end.lastBlockBit & 7)));
    stream.resize(static_cast<std::size_t>((end.endBit + 7) >> 3));
    const unsigned used = static_cast<unsigned>(end.endBit & 7);
    if (used != 0) // the bits after the stream's end become the stored block's header
        stream.back() =
            static_cast<char>(static_cast<unsigned char>(stream.back()) & ((1u << used) - 1));
    // A stored block's header is three 0 bits: BFINAL 0, BTYPE 00. Its padding to the byte
    // boundary is 0 bits too. When fewer than three bits are left in the last byte, the header
    // runs into one more.
    if (used == 0 || used > 5)
        stream.push_back('\0');
    stream.append("\x00\x00\xff\xff", 4);
}

void Compressor::Free::operator()(libdeflate_compressor* c) const noexcept {
    libdeflate_free_compressor(c);
}

Compressor::Compressor(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (!compressor_)
        throw Error("Cannot set up deflate at level " + std::to_string(level));
}

std::string_view Compressor::Compress(const unsigned char* data, std::size_t size) {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_.get(), size);
    if (out_.size() < bound)
        out_.resize(bound);
    const std::size_t written =
        libdeflate_deflate_compress(compressor_.get(), data, size, out_.data(), out_.size());
    if (written == 0)
        throw Error("Deflate found no room in its bound");
    return {out_.data(), written};
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    return libdeflate_crc32(crc, data, size);
}

std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
    return static_cast<std::uint32_t>(crc32_combine64(crcA, crcB, static_cast<z_off64_t>(lengthB)));
}

} // namespace pr::zip::deflate

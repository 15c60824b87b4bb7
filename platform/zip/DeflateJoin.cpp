#include "platform/zip/DeflateJoin.h"

#include "platform/zip/Error.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace pr::zip::deflate {
namespace {

[[noreturn]] void Malformed(const char* what) {
    throw Error(std::string("Not a complete deflate stream: ") + what);
}

// Bits of the data, least significant bit of each byte first, as deflate packs them.
class BitReader {
  public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::uint64_t Position() const { return bit_; }

    // The next n (at most 32) bits; bits past the end read as 0 (Skip rejects going there).
    std::uint32_t Peek(unsigned n) const {
        const std::size_t byte = static_cast<std::size_t>(bit_ >> 3);
        std::uint64_t word = 0;
        if (byte + 8 <= size_) {
            std::memcpy(&word, data_ + byte, 8);
        } else if (byte < size_) {
            std::memcpy(&word, data_ + byte, size_ - byte);
        }
        // little-endian hosts only, as libdeflate's output is read byte by byte into the word
        word >>= (bit_ & 7);
        return static_cast<std::uint32_t>(word & ((std::uint64_t{1} << n) - 1));
    }
    void Skip(unsigned n) {
        bit_ += n;
        if (bit_ > static_cast<std::uint64_t>(size_) * 8)
            Malformed("it ends too early");
    }
    std::uint32_t Read(unsigned n) {
        const std::uint32_t value = Peek(n);
        Skip(n);
        return value;
    }
    void AlignToByte() { Skip(static_cast<unsigned>((8 - (bit_ & 7)) & 7)); }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::uint64_t bit_ = 0;
};

// A canonical Huffman code looked up by its next maxBits bits; an entry holds the symbol
// (above 4 bits) and the code's length (low 4 bits), 0 where no code begins.
class HuffmanTable {
  public:
    void Build(const std::uint8_t* lengths, unsigned count) {
        std::array<unsigned, 16> perLength{};
        maxBits_ = 0;
        for (unsigned s = 0; s < count; ++s) {
            ++perLength[lengths[s]];
            maxBits_ = std::max<unsigned>(maxBits_, lengths[s]);
        }
        perLength[0] = 0;
        int left = 1;
        for (unsigned len = 1; len <= 15; ++len) {
            left = left * 2 - static_cast<int>(perLength[len]);
            if (left < 0)
                Malformed("a Huffman code is over-subscribed");
        }
        std::array<unsigned, 16> next{};
        for (unsigned len = 1, code = 0; len <= 15; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
        }
        entries_.assign(std::size_t{1} << maxBits_, 0);
        for (unsigned s = 0; s < count; ++s) {
            const unsigned len = lengths[s];
            if (len == 0)
                continue;
            unsigned code = next[len]++, reversed = 0;
            for (unsigned i = 0; i < len; ++i, code >>= 1)
                reversed = (reversed << 1) | (code & 1);
            for (std::size_t at = reversed; at < entries_.size(); at += std::size_t{1} << len)
                entries_[at] = static_cast<std::uint16_t>(s << 4 | len);
        }
    }

    unsigned Decode(BitReader& bits) const {
        const std::uint16_t entry = entries_[bits.Peek(maxBits_)];
        if (entry == 0)
            Malformed("an invalid Huffman code");
        bits.Skip(entry & 15);
        return entry >> 4;
    }

  private:
    std::vector<std::uint16_t> entries_;
    unsigned maxBits_ = 0;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                       1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                       4, 4, 4, 4, 5, 5, 5, 5, 0};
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
        bits.Skip(kLengthExtra[symbol - 257]);
        const unsigned distance = dist.Decode(bits);
        if (distance > 29)
            Malformed("an invalid distance symbol");
        bits.Skip(distance < 4 ? 0 : distance / 2 - 1);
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
    lengthTable.Build(codeLengths.data(), 19);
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
    litlen.Build(lengths.data(), litlenCount);
    dist.Build(lengths.data() + litlenCount, distCount);
}

void BuildFixedTables(HuffmanTable& litlen, HuffmanTable& dist) {
    std::array<std::uint8_t, 288> lengths{};
    std::memset(lengths.data(), 8, 144);
    std::memset(lengths.data() + 144, 9, 112);
    std::memset(lengths.data() + 256, 7, 24);
    std::memset(lengths.data() + 280, 8, 8);
    litlen.Build(lengths.data(), 288);
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);
    dist.Build(distances.data(), 32);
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
            bits.Skip(length * 8);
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
        stream.back() = static_cast<char>(static_cast<unsigned char>(stream.back()) &
                                          ((1u << used) - 1));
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

Compressor::~Compressor() = default;
Compressor::Compressor(Compressor&&) noexcept = default;
Compressor& Compressor::operator=(Compressor&&) noexcept = default;

void Compressor::Compress(const unsigned char* data, std::size_t size, std::string& out) {
    out.resize(libdeflate_deflate_compress_bound(compressor_.get(), size));
    const std::size_t written =
        libdeflate_deflate_compress(compressor_.get(), data, size, out.data(), out.size());
    if (written == 0)
        throw Error("Deflate found no room in its bound");
    out.resize(written);
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    return libdeflate_crc32(crc, data, size);
}

std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB) {
    return static_cast<std::uint32_t>(
        crc32_combine64(crcA, crcB, static_cast<z_off64_t>(lengthB)));
}

} // namespace pr::zip::deflate

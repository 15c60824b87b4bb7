#pragma once
// Deflate streams made whole-buffer on several threads and joined into one: libdeflate has no
// streaming interface, so a large file is compressed chunk by chunk, and every chunk but the
// last is turned into a piece another stream may follow.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_compressor;

namespace pr::zip::deflate {

// Where the last block of a raw deflate stream begins and where the stream ends, in bits from
// the start of the data. Raises pr::zip::Error when the data is not one complete stream.
struct StreamEnd {
    std::uint64_t lastBlockBit = 0;
    std::uint64_t endBit = 0;
};
StreamEnd ScanStream(const unsigned char* data, std::size_t size);

// Turns a complete raw deflate stream into one that another may follow: its last block is no
// longer final, and an empty stored block after it brings the stream to a byte boundary (what a
// sync flush writes). The data after the stream's end is dropped.
void MakeJoinable(std::string& stream);

// One libdeflate compressor; not to be shared between threads.
class Compressor {
  public:
    explicit Compressor(int level);

    // A complete raw deflate stream of the data, in the compressor's own buffer (valid until
    // the next call).
    std::string_view Compress(const unsigned char* data, std::size_t size);

  private:
    struct Free {
        void operator()(libdeflate_compressor* c) const noexcept;
    };
    std::unique_ptr<libdeflate_compressor, Free> compressor_;
    std::vector<char> out_; // only ever grown: no bytes are cleared for nothing
};

// CRC-32 of data continuing from crc (0 to begin).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);
// The CRC-32 of a followed by b, from both CRCs and b's length.
std::uint32_t Crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t lengthB);

} // namespace pr::zip::deflate

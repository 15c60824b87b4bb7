#pragma once
// Reading entries' data in full, checked: the one home of the decompression behind the archive
// check and the unpacking. Not part of the public headers.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct libdeflate_decompressor;
struct zip;

namespace pr::zip::detail {

// What reading an entry needs to know of it.
struct EntryData {
    std::uint64_t index = 0;
    std::string name; // as stored ("/" between folders)
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t mode = 0; // Unix type and permissions when stored, else 0
    bool encrypted = false;
    std::time_t modified = 0;
};

// The entries of an archive opened with libzip.
std::vector<EntryData> ListEntryData(::zip* archive);

// One reader of an archive for one thread: a libzip handle and a libdeflate decompressor of its
// own. Deflated entries whose both sizes are within the whole-entry limit are inflated whole by
// libdeflate (its CRC computed here); larger or stored ones are streamed by libzip (zlib), which
// checks the CRC at the end. Memory stays within two buffers of the limit, kept for the next
// entry (allocating and clearing them anew for each entry costs as much as inflating).
class EntryInflater {
  public:
    using Sink = std::function<void(const char* data, std::size_t size)>;

    EntryInflater(const std::filesystem::path& archive, std::uint64_t wholeEntryLimit);
    ~EntryInflater();
    EntryInflater(const EntryInflater&) = delete;
    EntryInflater& operator=(const EntryInflater&) = delete;

    // Hands the entry's bytes to sink in order (a streamed entry in pieces, sink may be called
    // before the data is found damaged) and adds them to done. Answers what is wrong with the
    // entry, empty when it checks out; a streamed entry stops early, answering nothing, once
    // stop is set. Exceptions of sink pass on.
    std::string Inflate(const EntryData& entry, const Sink& sink, const std::atomic<bool>& stop,
                        std::atomic<std::uint64_t>& done);

  private:
    std::string Whole(const EntryData& entry, const Sink& sink, std::atomic<std::uint64_t>& done);
    std::string Streamed(const EntryData& entry, const Sink& sink, const std::atomic<bool>& stop,
                         std::atomic<std::uint64_t>& done);

    // Bytes not cleared when they are made (they are always written before they are read), on
    // a page boundary: the kernel copies from a buffer aligned like its pages at twice the speed.
    struct Buffer {
        struct Free {
            void operator()(char* bytes) const noexcept;
        };
        std::unique_ptr<char, Free> bytes;
        std::size_t size = 0;
        char* Ensure(std::size_t wanted);
    };

    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::uint64_t wholeLimit_;
    std::string openFailure_;
    Buffer in_, out_;
};

} // namespace pr::zip::detail

/*
 * Reads and writes the index of resources appended to an executable. The file holds the program,
 * then the resource bytes, then an index block, then a trailer. The index block is a 32-bit count
 * followed, for each entry, by a 32-bit name length, the name, and a 64-bit offset and size. The
 * trailer is kMagic followed by the program size, index offset and index size. All numbers are
 * little-endian. ReadIndex throws on any range out of place, EncodeIndex builds the block and
 * trailer, and CopyRange streams a byte range to a sink.
 */
#include "platform/resources/ResourceIndex.h"

#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pr::resources::detail {

namespace {

// Least significant byte first, as Reader::U reads them: 0x01020304 is written as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

Error Damaged(const std::string& path) {
    return Error("The resources appended to " + path + " are damaged");
}

// Reads little-endian numbers and names from a byte block, failing on a short block.
class Reader {
  public:
    Reader(const std::string& bytes, const std::string& path) : bytes_(bytes), path_(path) {}
    std::uint64_t U(int width) {
        Need(static_cast<std::size_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= std::uint64_t{static_cast<unsigned char>(
                     bytes_[pos_ + static_cast<std::size_t>(i)])}
                 << (8 * i);
        pos_ += static_cast<std::size_t>(width);
        return v;
    }
    std::string Text(std::size_t length) {
        Need(length);
        std::string text = bytes_.substr(pos_, length);
        pos_ += length;
        return text;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

  private:
    // pos_ never passes the size, so the subtraction cannot wrap, and a short block throws Damaged
    // instead of reading past its end.
    void Need(std::size_t n) const {
        if (bytes_.size() - pos_ < n)
            throw Damaged(path_);
    }
    const std::string& bytes_;
    const std::string& path_;
    std::size_t pos_ = 0;
};

std::string ReadAt(const fs::Fd& file, std::uint64_t offset, std::size_t size,
                   const std::string& path) {
    std::string bytes;
    bytes.reserve(size);
    CopyRange(file, offset, size, path, [&bytes](std::string_view chunk) { bytes.append(chunk); });
    return bytes;
}

// Where a 64-bit little-endian ELF file's own content ends (its header tables, which the
// linker writes last), or nothing for another kind of file.
std::optional<std::uint64_t> ElfEnd(const fs::Fd& file, std::uint64_t fileSize,
                                    const std::string& path) {
    constexpr std::size_t kHeaderSize = 64;
    if (fileSize < kHeaderSize)
        return std::nullopt;
    const std::string header = ReadAt(file, 0, kHeaderSize, path);
    // Byte 4 is the class (2 for 64-bit) and byte 5 the byte order (1 for little-endian).
    if (header.compare(0, 4, "\x7F" "ELF") != 0 || header[4] != 2 || header[5] != 1)
        return std::nullopt;
    Reader r(header, path);
    // Skips to e_phoff at 0x20 and e_shoff at 0x28, then past e_flags and e_ehsize to the table
    // entry sizes and counts starting at 0x3A.
    r.Text(0x20);
    const std::uint64_t phoff = r.U(8);
    const std::uint64_t shoff = r.U(8);
    r.Text(6);
    const std::uint64_t phentsize = r.U(2), phnum = r.U(2), shentsize = r.U(2), shnum = r.U(2);
    if (shoff == 0)
        return std::nullopt;
    // Takes the later of the two tables' ends: 30 section headers of 64 bytes at 0x5000 end at
    // 0x5780.
    return std::max(phoff + phentsize * phnum, shoff + shentsize * shnum);
}

} // namespace

void CopyRange(const fs::Fd& file, std::uint64_t offset, std::uint64_t size,
               const std::string& path, const std::function<void(std::string_view)>& sink) {
    constexpr std::size_t kChunk = 1 << 20;
    // The buffer is no larger than the range and is reused for every chunk. A zero range reads
    // nothing and never calls the sink.
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk)), '\0');
    while (size > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk));
        // pread takes an absolute offset, so the file's shared position is neither used nor moved.
        const ssize_t n = ::pread(file.Get(), buffer.data(), want, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Error(fs::FileError("Cannot read", path, errno));
        // Reaching end of file before the range is done means the index points past the end of the
        // file.
        if (n == 0)
            throw Damaged(path);
        // The view points into the reused buffer and is valid only for the duration of the call.
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
}

Index ReadIndex(const fs::Fd& file, const std::string& path) {
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0)
        throw Error(fs::FileError("Cannot read", path, errno));
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    Index index;
    // With no resources, the whole file counts as the program.
    index.executableSize = fileSize;
    if (fileSize < kTrailerSize)
        return index;
    const std::string trailer = ReadAt(file, fileSize - kTrailerSize, kTrailerSize, path);
    if (std::memcmp(trailer.data(), kMagic, sizeof kMagic) != 0) {
        // Bytes after the executable's own end without the trailer: resources cut short, as a
        // copy that stopped early leaves them.
        const auto end = ElfEnd(file, fileSize, path);
        if (end && *end < fileSize)
            throw Damaged(path);
        return index;
    }

    const std::string numbers = trailer.substr(sizeof kMagic);
    Reader t(numbers, path);
    const std::uint64_t executableSize = t.U(8);
    const std::uint64_t indexOffset = t.U(8);
    const std::uint64_t indexSize = t.U(8);
    const std::uint64_t indexEnd = fileSize - kTrailerSize;
    // The index must start at or after the program's end and fill the space up to the trailer
    // exactly. For example, a 1000-byte program, one 200-byte resource and a 40-byte index at 1200
    // put the trailer at 1240.
    if (executableSize > indexOffset || indexOffset > indexEnd ||
        indexEnd - indexOffset != indexSize)
        throw Damaged(path);

    const std::string block = ReadAt(file, indexOffset, static_cast<std::size_t>(indexSize), path);
    Reader r(block, path);
    // A count larger than the block can hold fails in Reader once the block runs out.
    const std::uint64_t count = r.U(4);
    for (std::uint64_t i = 0; i < count; ++i) {
        IndexEntry entry;
        entry.name = r.Text(static_cast<std::size_t>(r.U(4)));
        entry.offset = r.U(8);
        entry.size = r.U(8);
        // Each resource lies between the program and the index. Size is checked against the room
        // left rather than added to offset, so the sum cannot wrap.
        if (entry.offset < executableSize || entry.offset > indexOffset ||
            entry.size > indexOffset - entry.offset)
            throw Damaged(path);
        index.entries.push_back(std::move(entry));
    }
    if (!r.AtEnd())
        throw Damaged(path);
    index.executableSize = executableSize;
    return index;
}

std::string EncodeIndex(const Index& index) {
    std::string block;
    PutU32(block, static_cast<std::uint32_t>(index.entries.size()));
    // end becomes the furthest resource end, or the program size when there are no entries. It is
    // recorded as the index offset, so the block must be appended exactly there.
    std::uint64_t end = index.executableSize;
    for (const IndexEntry& entry : index.entries) {
        PutU32(block, static_cast<std::uint32_t>(entry.name.size()));
        block += entry.name;
        PutU64(block, entry.offset);
        PutU64(block, entry.size);
        end = std::max(end, entry.offset + entry.size);
    }
    // The size is taken before the trailer is appended, so it covers the block alone.
    const std::uint64_t blockSize = block.size();
    block.append(kMagic, sizeof kMagic);
    PutU64(block, index.executableSize);
    PutU64(block, end);
    PutU64(block, blockSize);
    return block;
}

} // namespace pr::resources::detail

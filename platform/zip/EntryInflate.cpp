/*
 * Lists an archive's entries from libzip's directory and reads each entry's data in full through
 * an EntryInflater. Inflate chooses between two paths. Deflated entries within the limit are read
 * raw into in_ and inflated by libdeflate into out_, with their length and CRC checked here. All
 * other entries are read through libzip, already decompressed, a piece at a time into out_. Both
 * buffers are kept and only grown between entries. A failure to open the archive or to get a
 * decompressor is stored by the constructor and answered for each entry instead of thrown.
 */
#include "platform/zip/EntryInflate.h"

#include "platform/zip/DeflateJoin.h"
#include "platform/zip/Error.h"
#include "platform/zip/Handles.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace pr::zip::detail {
namespace {

// Bytes asked of libzip per read of a streamed entry (1 << 20 = 1048576), so out_ needs no more
// than this on that path.
constexpr std::size_t kStreamPiece = 1u << 20;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

} // namespace

std::vector<EntryData> ListEntryData(zip_t* za) {
    std::vector<EntryData> entries;
    // A negative count reserves nothing and runs the loop zero times.
    const zip_int64_t count = zip_get_num_entries(za, 0);
    entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        // A single entry that cannot be read fails the whole listing.
        if (zip_stat_index(za, index, 0, &st) != 0)
            throw Error("Cannot read the archive's directory: " + ErrorText(zip_get_error(za)));
        EntryData entry;
        entry.index = index;
        entry.name = st.name ? st.name : "";
        entry.size = st.size;
        entry.compressedSize = st.comp_size;
        entry.method = st.comp_method;
        entry.crc = st.crc;
        entry.encrypted = st.encryption_method != ZIP_EM_NONE;
        entry.modified = st.mtime;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Unix keeps the file type and permissions in the upper 16 bits of the external
        // attributes; for any other system, or when they cannot be read, mode stays 0.
        if (zip_file_get_external_attributes(za, index, 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.mode = attributes >> 16;
        entries.push_back(std::move(entry));
    }
    return entries;
}

struct EntryInflater::Handles {
    Archive archive;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater;
};

// Nothing here throws on a failed open: the message goes to openFailure_, and a failed archive
// open is reported ahead of a missing decompressor.
EntryInflater::EntryInflater(const std::filesystem::path& archive, std::uint64_t wholeEntryLimit)
    : handles_(std::make_unique<Handles>()), wholeLimit_(wholeEntryLimit) {
    int code = 0;
    handles_->archive = Archive(zip_open(archive.c_str(), ZIP_RDONLY, &code));
    handles_->inflater.reset(libdeflate_alloc_decompressor());
    if (!handles_->archive)
        openFailure_ = "Cannot open the archive: " + ErrorText(code);
    else if (!handles_->inflater)
        openFailure_ = "Cannot allocate a decompressor";
}

EntryInflater::~EntryInflater() = default;

std::string EntryInflater::Inflate(const EntryData& entry, const Sink& sink,
                                   const std::atomic<bool>& stop,
                                   std::atomic<std::uint64_t>& done) {
    if (!openFailure_.empty())
        return openFailure_;
    // With the default 32 MiB limit, an entry of 40 MiB that compresses to 10 MiB is streamed,
    // because both sizes must fit.
    const bool whole = entry.method == ZIP_CM_DEFLATE && entry.size <= wholeLimit_ &&
                       entry.compressedSize <= wholeLimit_;
    return whole ? Whole(entry, sink, done) : Streamed(entry, sink, stop, done);
}

std::string EntryInflater::Whole(const EntryData& entry, const Sink& sink,
                                 std::atomic<std::uint64_t>& done) {
    zip_t* za = handles_->archive.get();
    // ZIP_FL_COMPRESSED makes libzip hand over the deflate stream as stored, so libdeflate does
    // the inflating.
    File file(zip_fopen_index(za, entry.index, ZIP_FL_COMPRESSED));
    if (!file)
        return ErrorText(zip_get_error(za));
    const auto inSize = static_cast<std::size_t>(entry.compressedSize);
    const auto outSize = static_cast<std::size_t>(entry.size);
    char* in = in_.Ensure(inSize);
    char* out = out_.Ensure(outSize);
    const zip_int64_t n = zip_fread(file.get(), in, inSize);
    // A read that returns fewer bytes than the recorded compressed size counts as a cut-short
    // entry, not as a libzip error.
    if (n != static_cast<zip_int64_t>(inSize))
        return n < 0 ? ErrorText(zip_file_get_error(file.get())) : "the entry's data is cut short";
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress(handles_->inflater.get(), in,
                                                                   inSize, out, outSize, &produced);
    // Progress advances by the recorded size before the result is judged, so a damaged entry still
    // counts as checked.
    done += entry.size;
    if (result != LIBDEFLATE_SUCCESS)
        return "the entry's compressed data is damaged";
    // Output longer than outSize already fails above, because libdeflate has no room for it; this
    // catches output that is too short.
    if (produced != outSize)
        return "the entry is shorter than its recorded size";
    if (deflate::Crc32(0, out, outSize) != entry.crc)
        return "CRC error";
    // The sink sees a whole entry only after its length and CRC check out.
    sink(out, outSize);
    return {};
}

std::string EntryInflater::Streamed(const EntryData& entry, const Sink& sink,
                                    const std::atomic<bool>& stop,
                                    std::atomic<std::uint64_t>& done) {
    zip_t* za = handles_->archive.get();
    // Without ZIP_FL_COMPRESSED, libzip decompresses; any error it finds shows up as a negative
    // read.
    File file(zip_fopen_index(za, entry.index, 0));
    if (!file)
        return ErrorText(zip_get_error(za));
    char* out = out_.Ensure(kStreamPiece);
    std::uint64_t total = 0;
    for (;;) {
        // A stop answers empty, so a cancelled entry is not reported as damaged.
        if (stop)
            return {};
        const zip_int64_t n = zip_fread(file.get(), out, kStreamPiece);
        if (n < 0)
            return ErrorText(zip_file_get_error(file.get()));
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
        // Checked before the sink, so the sink never receives bytes past the recorded size.
        if (total > entry.size)
            return "the entry holds more data than its recorded size";
        sink(out, static_cast<std::size_t>(n));
        // Counted after the sink, so a piece whose sink throws is not counted.
        done += static_cast<std::uint64_t>(n);
    }
    if (total != entry.size)
        return "the entry's length differs from its recorded size";
    return {};
}

void EntryInflater::Buffer::Free::operator()(char* bytes) const noexcept {
    std::free(bytes);
}

char* EntryInflater::Buffer::Ensure(std::size_t wanted) {
    // The !bytes test makes a call after a failed allocation try again rather than return null
    // with the old size.
    if (wanted > size || !bytes) {
        constexpr std::size_t kPage = 4096;
        // Rounded up to whole pages, as aligned_alloc wants a size that is a multiple of the
        // alignment: 5000 becomes 8192, and 0 becomes 4096.
        const std::size_t rounded = (std::max<std::size_t>(wanted, 1) + kPage - 1) / kPage * kPage;
        // The old bytes are freed, not copied: callers write the buffer in full before reading it.
        bytes.reset(static_cast<char*>(std::aligned_alloc(kPage, rounded)));
        if (!bytes)
            throw std::bad_alloc();
        size = rounded;
    }
    return bytes.get();
}

} // namespace pr::zip::detail

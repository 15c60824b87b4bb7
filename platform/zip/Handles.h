#pragma once
// libzip handles owned by the reader and the writer; not part of the public headers.
#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>

namespace pr::zip::detail {

struct SourceFree {
    void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};
struct ArchiveDiscard {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct FileClose {
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

// One reference to a zip_source_t. Handing it to libzip (which takes the reference on
// success) is done through release().
using Source = std::unique_ptr<zip_source_t, SourceFree>;
// An open archive; discarded (never written) unless Close succeeded.
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;
// An entry opened for reading.
using File = std::unique_ptr<zip_file_t, FileClose>;

// Writes the archive's pending changes and lets it go; on failure the archive stays open and
// the error is libzip's.
bool Close(Archive& archive) noexcept;

// Sources over bytes (not copied: they must outlive the source) and over a file. A failure
// raises Error with the text what, a colon and libzip's reason.
Source BufferSource(const void* data, std::uint64_t size, const std::string& what);
Source FileSource(const char* path, const std::string& what);

// text in double quotes, as messages name files and entries
std::string Quoted(const std::string& text);

// libzip's text for an error code.
std::string ErrorText(int code);
std::string ErrorText(zip_error_t* error);

} // namespace pr::zip::detail

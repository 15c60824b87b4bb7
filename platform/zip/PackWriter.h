#pragma once
#include "platform/zip/Error.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace pr::zip {

struct PackOptions {
    int level = 4;                     // libdeflate's level, 1 to 12
    unsigned threads = 0;              // deflating threads; 0: one per processor
    std::size_t chunkSize = 16u << 20; // a larger file is deflated in pieces of this size
};

// Writes a new standard zip archive of files, folders and symbolic links read from disk, their
// entries deflated ahead on worker threads and joined into each entry's stream. Memory stays
// bounded whatever the size of a file (a few chunks per thread). Entries keep their Unix modes
// and modification times; a folder becomes a folder entry, a symbolic link a link entry holding
// its target (never followed). The archive is private to its owner (mode 0600), replaces the
// target only once complete, and is flushed to disk before Close returns.
class PackWriter {
  public:
    explicit PackWriter(std::filesystem::path target, PackOptions options = {});
    ~PackWriter();
    PackWriter(const PackWriter&) = delete;
    PackWriter& operator=(const PackWriter&) = delete;

    // name uses "/" between folders; what the path is (file, folder, link) is looked at when
    // the archive is written.
    void AddPath(const std::string& name, const std::filesystem::path& path);
    // A file entry of these bytes (mode 0600, modified now).
    void AddBytes(const std::string& name, std::string bytes);

    // Writes the archive. progress gets the share of the entries' bytes written so far; cancel
    // is asked while it works and stops it with Cancelled. A path that cannot be read stops it
    // with UnreadableFile. Whatever stops it, nothing is left at the target: an archive that
    // was there before stays as it was.
    void Close(const Progress& progress = {}, const CancelRequest& cancel = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pr::zip

#pragma once
#include "platform/zip/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace pr::zip {

// What is wrong with an archive as a whole.
enum class ArchiveDamage {
    None,
    NotZip,     // not a zip archive at all
    Incomplete, // a zip archive whose directory is damaged or cut short
};

// An entry whose data does not check out.
struct CheckFailure {
    std::uint64_t index = 0;
    std::string name;
    std::string message;
};

struct CheckOptions {
    unsigned threads = 0; // 0: one per processor
    // Entries up to this size are inflated whole by libdeflate, larger ones streamed.
    std::uint64_t wholeEntryLimit = 32u << 20;
};

// Reads every entry of the archive in full on worker threads and checks its length and CRC.
// Failures are handed to onFailure on the calling thread as they are found (the checking goes
// on); progress gets the share of the entries' bytes checked; cancel stops it with Cancelled,
// and so does an exception of a callback. Answers what is wrong with the archive as a whole:
// None when its directory could be read (its entries were then checked).
ArchiveDamage CheckArchive(const std::filesystem::path& archive, const CheckOptions& options,
                           const std::function<void(const CheckFailure&)>& onFailure,
                           const Progress& progress = {}, const CancelRequest& cancel = {});

} // namespace pr::zip

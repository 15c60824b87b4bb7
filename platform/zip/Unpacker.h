#pragma once
#include "platform/zip/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pr::zip {

// One entry of an archive and where it goes.
struct UnpackItem {
    std::uint64_t index = 0;
    std::filesystem::path target; // absolute path of the file, folder or link
    // For a link entry: the text to give the link instead of its own.
    std::optional<std::string> linkText{};
};

struct UnpackOptions {
    unsigned threads = 0; // inflating threads; 0: one per processor
    // Entries up to this size are inflated whole by libdeflate, larger ones streamed.
    std::uint64_t wholeEntryLimit = 32u << 20;
    // Given to everything written when set (the caller must have the right to).
    struct Owner {
        std::uint32_t uid = 0;
        std::uint32_t gid = 0;
    };
    std::optional<Owner> owner{};
};

// Puts the entries at their targets: folders first, in the order given, then links, then files
// inflated on worker threads, the largest first. What stands at a target is replaced, never
// written through: a file or link there goes, and so does a folder where a file or link goes,
// with everything in it; a folder stays a folder. An entry whose target lies below a link of
// this unpacking is refused before anything is written. Missing parent folders are created
// (mode 0700). Files and folders get the permissions stored with their entries (0600 and 0700
// when none is stored); a link entry becomes a link. Everything written, and the folders holding
// it, is flushed to disk before Unpack returns. progress gets the share of the work done
// (writing, then flushing); cancel stops it with Cancelled; a damaged entry or a failed write
// stops it with Error naming the entry or the file. What was written by then stays.
void Unpack(const std::filesystem::path& archive, const std::vector<UnpackItem>& items,
            const UnpackOptions& options = {}, const Progress& progress = {},
            const CancelRequest& cancel = {});

} // namespace pr::zip

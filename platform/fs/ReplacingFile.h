#pragma once
#include "platform/fs/Fd.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace pr::fs {

// A file written under a temporary name beside its target and moved over the target only by
// Commit(), so a failed or interrupted write leaves the old file as it was and never a
// half-written one. The temporary file is always a new one (never a file or link found there)
// and private (0600) while it is written; Commit gives it its mode before it takes the target's
// place. A target that exists and is not a regular file (a device, a pipe) is written in place. A
// symbolic link is written through, except where the kernel's rule for shared folders would not
// follow it: a link in a world-writable sticky folder (/tmp) owned by neither the caller nor the
// folder's owner is refused, also for root. Errors raise pr::Error naming the target.
class ReplacingFile {
  public:
    enum class ModeRule : std::uint8_t {
        KeepExisting, // a replaced file keeps its permissions (a private file stays private)
        Always,       // the file gets `mode` also when it replaces one
    };

    // mode (before the process's umask) of a new file
    explicit ReplacingFile(const std::string& target, mode_t mode = 0666,
                           ModeRule rule = ModeRule::KeepExisting);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile(); // removes the temporary file unless committed

    void Write(std::string_view bytes);
    void Commit();

  private:
    std::string target_; // as given, for messages
    std::string final_;  // where the file goes: the target, or the file its link names
    std::string temp_;   // empty when written in place
    mode_t mode_ = 0;    // what the file gets on Commit
    Fd fd_;
};

} // namespace pr::fs

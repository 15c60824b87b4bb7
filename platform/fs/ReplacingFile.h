#pragma once
#include "platform/fs/Fd.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace pr::fs {

// A file written under a temporary name beside its target and moved over the target only by
// Commit(), so a failed or interrupted write leaves the old file as it was and never a
// half-written one; a replaced file keeps its permissions. A target that exists and is not a
// regular file (a device, a pipe) is written in place; a symbolic link is written through.
// Errors raise pr::Error naming the target.
class ReplacingFile {
  public:
    // mode (before the process's umask) of a new file
    explicit ReplacingFile(const std::string& target, mode_t mode = 0666);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile(); // removes the temporary file unless committed

    void Write(std::string_view bytes);
    void Commit();

  private:
    std::string target_; // as given, for messages
    std::string final_;  // where the file goes: the target, or the file its link names
    std::string temp_;   // empty when written in place
    Fd fd_;
};

} // namespace pr::fs

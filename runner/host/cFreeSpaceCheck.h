#pragma once
// Whether the package fits on the volume ("drive") of the installed server's folder.
#include <cstdint>
#include <string>

// Whether a package of that many uncompressed bytes fits: its megabytes (rounded as the
// backup estimate rounds) must be fewer than those available; otherwise the refusal text.
bool IsEnoughSpace(const std::string& drive, uint64_t packageBytes, uint64_t availableMb,
                   std::string& message);

class TcFreeSpaceCheck {
  public:
    // The installed server's folder is read from its registry key.
    explicit TcFreeSpaceCheck(uint64_t packageBytes);

    // false with the refusal text when the package does not fit on the drive now.
    bool Check(std::string& message) const;

  private:
    std::string drive_;
    uint64_t packageBytes_;
};

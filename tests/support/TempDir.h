#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder for one test, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// What another user does in a shared folder such as /tmp: makes `folder` world-writable and
// sticky, and plants there a link named `name` to `target`, owned by user nobody. Only root can
// give a link away: false when the test does not run as root.
bool PlantForeignLink(const std::filesystem::path& folder, const std::string& name,
                      const std::filesystem::path& target);

} // namespace testsupport

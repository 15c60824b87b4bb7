/*
 * Test file helpers: a temporary folder made by mkdtemp and removed on destruction, whole-file
 * binary reading and writing that throw std::runtime_error on failure, and a root-only helper that
 * plants a symbolic link owned by another user.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "prtest.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so afterwards the string is the folder's path.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

TempDir::~TempDir() {
    // The error_code form keeps the destructor from throwing when removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Missing parent folders are made first, so a path deep inside a fresh TempDir can be written.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

bool PlantForeignLink(const std::filesystem::path& folder, const std::string& name,
                      const std::filesystem::path& target) {
    if (::geteuid() != 0)
        return false;
    constexpr uid_t kNobody = 65534;
    std::filesystem::create_directories(folder);
    const std::filesystem::path link = folder / name;
    std::filesystem::create_symlink(target, link);
    if (::chmod(folder.c_str(), 01777) != 0 || ::lchown(link.c_str(), kNobody, kNobody) != 0)
        throw std::runtime_error("cannot plant a link in " + folder.string());
    return true;
}

} // namespace testsupport

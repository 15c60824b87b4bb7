/*
 * Manages the private temporary folder of a run and the cleanup of folders left by killed runs.
 * CreateTempDir makes a GUID-named folder under the temporary base and writes an owner record into
 * it: process id, process start time in ticks, and an identifier of the boot and the pid
 * namespace. At a later start, RemoveLeftoverTempDirs reads each such record and removes a folder
 * only when OwnerGone proves that the process was on this same system and no longer runs.
 * DeleteTempDir clears a folder's files two levels deep and then removes the folder. The other
 * members are thin wrappers.
 */
#include "runner/steps/cUpdateUtils.h"

#include "platform/core/Error.h"
#include "platform/fs/Fd.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Guid.h"
#include "platform/resources/Resources.h"
#include "platform/text/Strings.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// File name of the owner record. CreateTempDir writes it and RemoveLeftoverTempDirs reads it, so
// both must use this one constant.
constexpr const char* kOwnerRecord = "run.pid";

// A small file read whole without following a link; nothing when it cannot be.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    // With O_NOFOLLOW, a link at the path makes open fail, so a planted link answers nothing and
    // is never read through.
    const pr::fs::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen())
        return std::nullopt;
    // One read of at most 512 bytes: a longer file yields only its first 512 bytes, and an empty
    // file yields an empty string, not nothing.
    char buffer[512];
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

// When the process started (clock ticks since boot); 0 when it cannot be told.
unsigned long long StartTime(pid_t pid) {
    // Field 2 (the command name) is in parentheses and may itself contain spaces or ')'. Parsing
    // therefore starts after the last ')'. For "1234 (a b) S 1 …", the first token after it is
    // "S", field 3.
    const auto stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat ? stat->rfind(')') : std::string::npos;
    if (paren == std::string::npos)
        return 0;
    std::istringstream fields(stat->substr(paren + 1));
    std::string field;
    // i numbers the tokens from field 3. The token read when i reaches 22 is the start time. With
    // fewer tokens, the loop ends and 0 is answered.
    for (int i = 3; i <= 22 && fields >> field; ++i) // the state is field 3, the start 22
        if (i == 22)
            return std::strtoull(field.c_str(), nullptr, 10);
    return 0;
}

// The boot and the process-id namespace: process ids of another machine, boot or container
// say nothing here.
std::string ProcessSpace() {
    // boot_id ends with a line break, which is trimmed so the value compares equal between runs.
    // An unreadable file gives an empty boot part.
    std::string space = ReadSmallFile("/proc/sys/kernel/random/boot_id").value_or("");
    while (!space.empty() && std::isspace(static_cast<unsigned char>(space.back())))
        space.pop_back();
    char ns[128] = {};
    // readlink does not add a terminator, so only n bytes are used. On failure the namespace part
    // is empty and the result still ends in "/".
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    return space + "/" + (n > 0 ? std::string(ns, static_cast<std::size_t>(n)) : "");
}

std::string OwnerRecord() {
    const pid_t pid = ::getpid();
    // The record has the form "<pid> <start ticks> <boot>/<pid-ns link text>\n". OwnerGone reads
    // it back with >>, which works because none of the three parts holds a space.
    return std::to_string(pid) + " " + std::to_string(StartTime(pid)) + " " + ProcessSpace() + "\n";
}

// The record names a process of this system that is gone (or another process now has its id).
bool OwnerGone(const std::string& record) {
    std::istringstream fields(record);
    long long pid = 0;
    unsigned long long start = 0;
    std::string space;
    if (!(fields >> pid >> start >> space) || pid <= 0 || space != ProcessSpace())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // The pid exists, but a different start time means the id was reused. When either start time
    // is 0 (unknown), the folder is kept.
    const unsigned long long now = StartTime(static_cast<pid_t>(pid));
    return start != 0 && now != 0 && now != start;
}

// Accepts only the braced form, 38 characters: "{" + 8-4-4-4-12 hex digits + "}". With the brace
// at index 0, the dashes fall at indexes 9, 14, 19 and 24.
bool IsGuidName(const std::string& name) {
    if (name.size() != 38 || name.front() != '{' || name.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Unlinks every entry of the folder that is not a real folder; answers the real folders.
std::vector<fs::path> DeleteFilesIn(const fs::path& folder) {
    // is_directory follows links, so the is_symlink test keeps a link to a folder out of the
    // answer; such a link is unlinked instead. An iteration error stops the loop quietly. A kind
    // error makes the entry count as a file.
    std::vector<fs::path> subfolders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kindError;
        if (it->is_directory(kindError) && !it->is_symlink(kindError))
            subfolders.push_back(it->path());
        else
            ::unlink(it->path().c_str());
    }
    return subfolders;
}

} // namespace

std::string TUpdateUtils::CreateTempDir() {
    const std::string base = pr::fs::TempBase();
    pr::fs::CreateFolder(base);
    // Joins base and GUID with exactly one "/", whether or not TempBase ends in one.
    const std::string folder = (base.back() == '/' ? base : base + "/") + NewGuidString();
    // A folder already there is not ours to use.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw pr::Error(pr::fs::FileError("Cannot create folder", folder, errno));
    // If the record cannot be written, the folder is removed before rethrowing. A folder without a
    // record would never qualify for RemoveLeftoverTempDirs.
    try {
        pr::fs::WriteFile(folder + "/" + kOwnerRecord, OwnerRecord());
    } catch (...) {
        DeleteTempDir(folder);
        throw;
    }
    // The trailing "/" lets callers append file names directly.
    return folder + "/";
}

// Iteration errors end the scan silently, and remove errors only skip the count, which keeps the
// never-raises rule.
int TUpdateUtils::RemoveLeftoverTempDirs() {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(pr::fs::TempBase(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        // lstat does not follow links, so a link to a folder fails S_ISDIR and is skipped. Folders
        // of other users are skipped as well.
        if (!IsGuidName(name) || ::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const auto record = ReadSmallFile(it->path().string() + "/" + kOwnerRecord);
        // A folder without a readable record is kept, as is one whose owner may still run.
        if (!record || !OwnerGone(*record))
            continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError); // links inside are removed, not followed
        if (!removeError)
            ++removed;
    }
    return removed;
}

std::string TUpdateUtils::NewGuidString() {
    return pr::fs::NewGuid();
}

std::string TUpdateUtils::DecodeLineBreaks(const std::string& text) {
    return pr::text::ReplaceAll(text, "#13#10", "\r\n");
}

void TUpdateUtils::SaveResourceToFile(const std::string& resourceName, const std::string& fileName,
                                      mode_t mode) {
    SaveResourceToFile(pr::resources::ResourceFile::Self(), resourceName, fileName, mode);
}

void TUpdateUtils::SaveResourceToFile(const pr::resources::ResourceFile& module,
                                      const std::string& resourceName, const std::string& fileName,
                                      mode_t mode) {
    module.SaveToFile(resourceName, fileName, mode);
}

// Takes the folder with or without the trailing "/" that CreateTempDir answers.
bool TUpdateUtils::DeleteTempDir(const std::string& folder) {
    try {
        for (const fs::path& subfolder : DeleteFilesIn(folder))
            DeleteFilesIn(subfolder);
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return ::rmdir(path.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

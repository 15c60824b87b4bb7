#include "runner/steps/cUpdateUtils.h"

#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Guid.h"
#include "platform/resources/Resources.h"
#include "platform/text/Strings.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Unlinks every entry of the folder that is not a real folder; answers the real folders.
std::vector<fs::path> DeleteFilesIn(const fs::path& folder) {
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
    const std::string folder = (base.back() == '/' ? base : base + "/") + NewGuidString();
    // A folder already there is not ours to use.
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw pr::Error(pr::fs::FileError("Cannot create folder", folder, errno));
    return folder + "/";
}

std::string TUpdateUtils::NewGuidString() {
    return pr::fs::NewGuid();
}

std::string TUpdateUtils::DecodeLineBreaks(const std::string& text) {
    return pr::text::ReplaceAll(text, "#13#10", "\r\n");
}

void TUpdateUtils::SaveResourceToFile(const std::string& resourceName,
                                      const std::string& fileName, mode_t mode) {
    SaveResourceToFile(pr::resources::ResourceFile::Self(), resourceName, fileName, mode);
}

void TUpdateUtils::SaveResourceToFile(const pr::resources::ResourceFile& module,
                                      const std::string& resourceName,
                                      const std::string& fileName, mode_t mode) {
    module.SaveToFile(resourceName, fileName, mode);
}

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

/*
 * Fill gathers, mask by mask, the full paths of a folder's matching entries into files_, and the
 * cursor methods move index_ over that list. A path matching several masks appears once for each.
 * The cursor may stand at -1 or at the count, outside the list, and GetCurrent pulls it back in.
 */
#include "SharedCode6/Class/cFileIterator.h"

#include "platform/mask/Mask.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The entries of one folder, in name order; unreadable entries are left out.
std::vector<fs::directory_entry> Entries(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    // A read error ends the listing; entries read before it stay.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    return entries;
}

void Collect(const fs::path& folder, const pr::mask::Mask& mask, bool recursive,
             std::vector<std::string>& files) {
    for (const fs::directory_entry& entry : Entries(folder)) {
        if (mask.Matches(entry.path().filename().string()))
            files.push_back(entry.path().string());
        std::error_code error;
        // is_directory follows links, so the is_symlink test keeps linked folders from being
        // walked; subfolders are walked whether or not their own name matches.
        if (recursive && entry.is_directory(error) && !entry.is_symlink(error))
            Collect(entry.path(), mask, recursive, files);
    }
}

} // namespace

void TcFileIterator::Next() {
    index_ = std::min(index_ + 1, Count());
}

void TcFileIterator::Prior() {
    index_ = std::max(index_ - 1, -1L);
}

std::string TcFileIterator::GetCurrent() {
    if (files_.empty())
        return {};
    // The clamped cursor is stored back.
    if (index_ < 0)
        index_ = 0;
    else if (index_ >= Count())
        index_ = Count() - 1;
    return files_[static_cast<std::size_t>(index_)];
}

void TcFileIterator::Fill(const std::string& folder, const std::vector<std::string>& masks,
                          bool recursive) {
    files_.clear();
    index_ = -1;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    // A mask without matches does not end the scan: the masks after it still count.
    for (const std::string& pattern : masks)
        Collect(folder, pr::mask::Mask(pattern), recursive, files_);
}

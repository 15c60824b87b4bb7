/*
 * Groups a patch's files by directory and gives the directories back in priority order, each with
 * its files sorted by name. AddFile upper-cases both parts of each path. A directory seen for the
 * first time gets its priority from the checker and a Place in index_, which stays sorted by
 * priority and then by key; the Place's Position indexes directories_. The iterator walks index_
 * with First and then Next, sorting each directory's files in place as it reaches it.
 */
#include "runner/cVersionFileContainer.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"

#include <algorithm>

// Pads to seven digits so that keys compare as text in numeric order: 42 gives "0000042", and a
// number of seven digits or more is left as it is.
std::string PriorityKey(std::int32_t priority) {
    std::string key = std::to_string(priority);
    if (key.size() < 7)
        key.insert(0, 7 - key.size(), '0');
    return key;
}

TcVersionFileContainer::TcVersionFileContainer(IPriorityChecker& checker) : checker_(checker) {}

void TcVersionFileContainer::SetName(const std::string& name) {
    name_ = name;
}

void TcVersionFileContainer::AddFile(const std::string& path, std::uint64_t index) {
    const auto slash = path.rfind('\\');
    std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // A path without a backslash, or with one only at its start, falls back to the name set by
    // SetName; if that is empty as well, the check below fails.
    if (directory.empty())
        directory = name_;
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    pr::InternalCheck(!directory.empty() && !file.empty());
    directory = pr::text::Upper(directory);

    auto dir = std::find_if(directories_.begin(), directories_.end(),
                            [&](const Directory& d) { return d.Name == directory; });
    if (dir == directories_.end()) {
        // Directories of equal priority all take part, in name order, so no file is dropped.
        Place place;
        place.Priority = checker_.GetPriority(directory);
        // Priority 42 and directory UPD1 give "0000042\UPD1". The name makes each key unique,
        // which Next relies on to find its place.
        place.Key = PriorityKey(place.Priority) + "\\" + directory;
        place.Position = directories_.size();
        // upper_bound puts the new place after any equal to it. Position is taken before the
        // push_back below, so it is the new directory's index.
        const auto at = std::upper_bound(
            index_.begin(), index_.end(), place, [](const Place& a, const Place& b) {
                return a.Priority != b.Priority ? a.Priority < b.Priority : a.Key < b.Key;
            });
        index_.insert(at, place);
        directories_.push_back({directory, {}, {}});
        dir = std::prev(directories_.end());
    }
    const std::string name = pr::text::Upper(file);
    // Because names are upper-cased, "a.sql" and "A.SQL" in one directory count as a duplicate;
    // the same name in different directories is allowed.
    if (!dir->Names.insert(name).second)
        pr::RaiseInternalCheck("в патче присутствуют два файла с одинаковым названием!\r\n");
    dir->Files.push_back({name, index});
}

std::shared_ptr<IPriorIterator> TcVersionFileContainer::GetIterator() {
    if (!iterator_)
        iterator_ = std::make_shared<TcIPriorIterator>(*this);
    return iterator_;
}

const TcFileList* TcVersionFileContainer::SortedFiles(std::size_t position) {
    TcFileList& files = directories_[position].Files;
    std::stable_sort(files.begin(), files.end(),
                     [](const TcVersionFile& a, const TcVersionFile& b) {
                         return a.Name < b.Name; // names are upper-cased when filed
                     });
    return &files;
}

void TcIPriorIterator::First(std::string& directory, const TcFileList*& files, std::string& key) {
    pr::InternalCheck(!container_.index_.empty());
    const auto& place = container_.index_.front();
    directory = container_.directories_[place.Position].Name;
    files = container_.SortedFiles(place.Position);
    key = place.Key;
}

bool TcIPriorIterator::Next(const std::string& currentKey, std::string& directory,
                            const TcFileList*& files, std::string& nextKey) {
    const auto& index = container_.index_;
    const auto current = std::find_if(index.begin(), index.end(),
                                      [&](const auto& p) { return p.Key == currentKey; });
    pr::InternalCheck(current != index.end());
    const auto next = std::next(current);
    // Past the last directory the output parameters are left untouched.
    if (next == index.end())
        return false;
    directory = container_.directories_[next->Position].Name;
    files = container_.SortedFiles(next->Position);
    nextKey = next->Key;
    return true;
}

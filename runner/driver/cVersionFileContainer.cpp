/*
 * Groups a version folder's step files by directory and hands them out one directory at a time,
 * lowest priority first. AddFile asks the checker for a directory's priority only when that
 * directory first appears, then inserts its place into index_, which stays sorted. The iterator
 * reads index_ and directories_ directly and re-sorts a directory's files each time it hands that
 * directory out.
 */
#include "runner/driver/cVersionFileContainer.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The place of a character in a locale-aware order that ignores letter case: symbols first,
// then digits, then letters, Cyrillic after Latin with the Ukrainian letters in their places
// of the alphabet. A plain byte order would put "_" after every letter and digit, so
// 040_VIEW_A.SQL would run after 040_VIEWS.SQL and 100_X.SQL after 1000_X.SQL.
std::uint32_t Weight(char32_t c) {
    constexpr std::string_view kSymbols = "'- !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";
    // Digits weigh from 0x100 and letters from 0x200, with both cases of a Latin letter equal; a
    // listed symbol weighs 0x20 plus its place in kSymbols, so "_" at place 23 weighs 0x37 and
    // sorts before "0". Other ASCII keeps its own code.
    if (c >= '0' && c <= '9')
        return 0x100 + (c - '0');
    if (c >= 'A' && c <= 'Z')
        return 0x200 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 0x200 + (c - 'a');
    if (c < 0x80) {
        const std::size_t at = kSymbols.find(static_cast<char>(c));
        return at == std::string_view::npos ? c : 0x20 + static_cast<std::uint32_t>(at);
    }
    // Names come upper-cased.
    const auto after = [](char32_t letter, std::uint32_t step) {
        // A character at or above 0x80 weighs 0x1000 plus four times its code, which puts it after
        // all ASCII and leaves three free slots behind each code: Ґ takes the first slot after Г,
        // and Є the second after Е.
        return 0x1000 + static_cast<std::uint32_t>(letter) * 4 + step;
    };
    switch (c) {
    case U'Ґ':
        return after(U'Г', 1);
    case U'Ё':
        return after(U'Е', 1);
    case U'Є':
        return after(U'Е', 2);
    case U'І':
        return after(U'И', 1);
    case U'Ї':
        return after(U'И', 2);
    default:
        return after(c, 0);
    }
}

// The weights of a name; hyphens and apostrophes left out when `all` is false, as a word
// order does (they decide only between names otherwise equal).
std::vector<std::uint32_t> Weights(std::string_view name, bool all) {
    std::vector<std::uint32_t> weights;
    weights.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = 0;
        pr::text::NextCodePoint(name, pos, c);
        if (all || (c != '-' && c != '\''))
            weights.push_back(Weight(c));
    }
    return weights;
}

} // namespace

std::string PriorityKey(std::int32_t priority) {
    std::string key = std::to_string(priority);
    // Priority 42 gives "0000042", so the walk key of directory VIEWS is "0000042\VIEWS".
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
    // A path with no backslash, or one that starts with a backslash, is filed under the folder's
    // own name, so SetName must come first; an empty folder name, or a path ending in a backslash,
    // fails the check.
    if (directory.empty())
        directory = name_;
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    pr::InternalCheck(!directory.empty() && !file.empty());
    // Upper-casing before the lookup makes "Views\a.sql" and "VIEWS\b.sql" one directory, and the
    // checker is asked about the upper-cased name.
    directory = pr::text::Upper(directory);

    auto dir = std::find_if(directories_.begin(), directories_.end(),
                            [&](const Directory& d) { return d.Name == directory; });
    if (dir == directories_.end()) {
        // Directories of equal priority all take part, in name order, so no file is dropped.
        Place place;
        place.Priority = checker_.GetPriority(directory);
        place.Key = PriorityKey(place.Priority) + "\\" + directory;
        place.Position = directories_.size();
        // upper_bound inserts after every place that sorts before or equal to the new one, which
        // keeps index_ ordered; Position is the directory's slot in directories_, which only
        // grows.
        const auto at = std::upper_bound(
            index_.begin(), index_.end(), place, [](const Place& a, const Place& b) {
                return a.Priority != b.Priority ? a.Priority < b.Priority : a.Key < b.Key;
            });
        index_.insert(at, place);
        directories_.push_back({directory, {}, {}});
        dir = std::prev(directories_.end());
    }
    const std::string name = pr::text::Upper(file);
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
    struct Keyed {
        std::vector<std::uint32_t> word, all;
        TcVersionFile file;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    for (TcVersionFile& file : files)
        keyed.push_back({Weights(file.Name, false), Weights(file.Name, true), std::move(file)});
    // Names compare first without hyphens and apostrophes, then with them, then as raw text.
    // "AB.SQL" and "A-B.SQL" tie on the first key, and "A-B.SQL" comes first on the second because
    // "-" weighs less than "B"; the raw-text key settles every remaining tie for the unstable
    // std::sort.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.word, a.all, a.file.Name) < std::tie(b.word, b.all, b.file.Name);
    });
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i] = std::move(keyed[i].file);
    return &files;
}

void TcIPriorIterator::First(std::string& directory, const TcFileList*& files, std::string& key) {
    // A container with no files has no place to start from, so it fails the check.
    pr::InternalCheck(!container_.index_.empty());
    const auto& place = container_.index_.front();
    directory = container_.directories_[place.Position].Name;
    files = container_.SortedFiles(place.Position);
    key = place.Key;
}

bool TcIPriorIterator::Next(const std::string& currentKey, std::string& directory,
                            const TcFileList*& files, std::string& nextKey) {
    const auto& index = container_.index_;
    // Each call finds the current place again by its key; a key that is not in the index fails the
    // check.
    const auto current = std::find_if(index.begin(), index.end(),
                                      [&](const auto& p) { return p.Key == currentKey; });
    pr::InternalCheck(current != index.end());
    const auto next = std::next(current);
    if (next == index.end())
        return false;
    directory = container_.directories_[next->Position].Name;
    files = container_.SortedFiles(next->Position);
    nextKey = next->Key;
    return true;
}

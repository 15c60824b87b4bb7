/*
 * Compares the file map recorded in an archive with the one of the current cluster, each line
 * "name=folder,group", and works out where each archived file must go. The constructor sorts and
 * deduplicates both maps and checks the current files on disk. GenerateScripts then pairs archived
 * and current files by name, turns each pairing in groups 0, 1 and 3 into a rename line and each
 * other pairing into a changed target, and sends unpaired archived files after the rest of their
 * folder. Unpaired current files are what GetReplacedFiles lists for removal, and every getter
 * throws ENotScriptMaked until a result is generated.
 */
#include "SharedCode6/Class/cMoveScriptGenerator.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>

namespace {

constexpr const char* kBadPath = "Некоректний шлях до файлу\r\n";

// Example: "123=/d/base/1,0" gives name "123", folder "/d/base/1" and group "0"; the first '='
// splits, so a name cannot hold one while the folder can.
TrMapLine SplitMapLine(const std::string& line) {
    // The group follows the last comma: a folder may hold commas, a group never does.
    const auto comma = line.rfind(',');
    TrMapLine parsed{line, {}, {}, {}};
    const std::string place =
        pr::text::Trim(comma == std::string::npos ? line : line.substr(0, comma));
    parsed.group =
        comma == std::string::npos ? std::string() : pr::text::Trim(line.substr(comma + 1));
    // A line without a comma, a name, an '=' or a folder fails the internal check.
    pr::InternalCheck(!place.empty() && !parsed.group.empty());
    const auto equals = place.find('=');
    parsed.name = place.substr(0, equals);
    parsed.folder = equals == std::string::npos ? std::string() : place.substr(equals + 1);
    pr::InternalCheck(!parsed.name.empty() && !parsed.folder.empty());
    return parsed;
}

std::vector<TrMapLine> SortedMap(const std::vector<std::string>& lines) {
    // Sorting and uniqueness use the whole line text, so two lines differing only in spaces both
    // stay.
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<TrMapLine> map;
    map.reserve(sorted.size());
    for (const std::string& line : sorted)
        map.push_back(SplitMapLine(line));
    return map;
}

// A group number; text that is not one counts as 255.
int GroupNumber(const std::string& group) {
    // 255 lies outside the groups 0 to 4 that BuildGroupPaths and MakeMoveList accept, so such a
    // line fails there.
    return pr::text::TryStrToInt(group).value_or(255);
}

bool IsMovableGroup(int group) {
    // Files of these groups are moved by rename lines; files of the other groups only get a
    // changed target (see Match).
    return group == 0 || group == 1 || group == 3;
}

// Lines of the check script end at a line break: a path must not carry one in.
std::string OneLine(std::string path) {
    std::replace_if(
        path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
    return path;
}

// Counts one more file in the folder, under the key.
template <class Key>
void CountFolder(std::map<Key, TcGroupPath>& paths, const Key& key, const std::string& folder) {
    const auto known = paths.find(key);
    if (known == paths.end())
        paths.emplace(key, TcGroupPath(folder));
    else
        known->second.AddPath(folder);
}

bool EntryExists(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow a link, so a dangling link still exists; an error gives
    // not-found and so false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

TcGroupPath::TcGroupPath(const std::string& firstFolder) {
    pr::InternalCheck(!firstFolder.empty(), kBadPath);
    // folders_ is never empty, which GetPriorPath relies on.
    folders_.push_back({firstFolder, 1});
}

void TcGroupPath::AddPath(const std::string& folder) {
    pr::InternalCheck(!folder.empty(), kBadPath);
    const auto known = std::find_if(folders_.begin(), folders_.end(),
                                    [&](const TrFolder& f) { return f.path == folder; });
    if (known != folders_.end())
        ++known->count;
    else
        folders_.push_back({folder, 1});
}

const std::string& TcGroupPath::GetPriorPath() const {
    // max_element keeps the first of equal counts.
    return std::max_element(folders_.begin(), folders_.end(),
                            [](const TrFolder& a, const TrFolder& b) { return a.count < b.count; })
        ->path;
}

std::string TrMapLine::FullPath() const {
    return WithSlash(folder) + name;
}

struct TcScriptGenerator::TrMatching {
    std::vector<bool> archiveMatched;
    std::vector<bool> currentMatched;
    std::multimap<std::string, std::size_t> currentByName; // upper-case name -> current line
    std::vector<TrRename> renames;
    // (group, archived folder) -> the current folders its matched files lie in.
    std::map<std::pair<int, std::string>, TcGroupPath> followed;
};

TcScriptGenerator::TcScriptGenerator(const std::vector<std::string>& archiveMap,
                                     const std::vector<std::string>& currentMap)
    : archive_(SortedMap(archiveMap)), current_(SortedMap(currentMap)) {
    // Equal maps need no scripts at all; see GenerateScripts.
    mapsEqual_ =
        std::equal(archive_.begin(), archive_.end(), current_.begin(), current_.end(),
                   [](const TrMapLine& a, const TrMapLine& b) { return a.text == b.text; });
    // A current file with zero size and no entry on disk fails while the generator is being built.
    CheckCurrentFiles();
}

void TcScriptGenerator::CheckCurrentFiles() const {
    for (const TrMapLine& line : current_) {
        const std::string path = line.FullPath();
        // Empty relations and lock files are normal in a cluster: only a missing entry is bad.
        if (RoundUpToKB(GetFileSizeByName(path)) == 0 && !EntryExists(path))
            pr::RaiseInternalCheck(
                pr::text::Format("Некорректный размер файла \"%s\". Размер файла = 0 Кб или "
                                 "файл поврежден.\r\n",
                                 {path}));
    }
}

void TcScriptGenerator::GenerateScripts() {
    script_.clear();
    targets_.clear();
    groups_.clear();
    replaced_.clear();
    generated_ = false;
    // With equal maps the result counts as generated, but the target map and the script stay
    // empty.
    if (mapsEqual_) {
        generated_ = true;
        return;
    }
    BuildGroupPaths();
    FillTargets();
    TrMatching matching;
    MatchArchiveFiles(matching);
    for (std::size_t i = 0; i < current_.size(); ++i)
        if (!matching.currentMatched[i])
            replaced_.push_back(i);
    auto moves = MakeMoveList(matching);
    // Nothing to rename or move leaves generated_ false, so every getter then throws
    // ENotScriptMaked.
    if (matching.renames.empty() && moves.empty())
        return;

    generated_ = true;
    try {
        // Sorting by group and archived path makes the rename order independent of the order of
        // matching.
        std::sort(moves.begin(), moves.end(), [&](const auto& a, const auto& b) {
            return std::pair(a.first, archive_[a.second].FullPath()) <
                   std::pair(b.first, archive_[b.second].FullPath());
        });
        RelocateMovedFiles(matching, moves);
        for (const auto& [from, to] : matching.renames) {
            script_.push_back(FormatRename(from, to));
            const auto target = targets_.find(from);
            // Every rename starts from an archived path that FillTargets entered; its target is
            // redirected so that unpacking writes the file under its new path.
            pr::InternalCheck(target != targets_.end());
            target->second = to;
        }
    } catch (...) {
        generated_ = false;
        script_.clear();
        throw;
    }
}

void TcScriptGenerator::BuildGroupPaths() {
    for (const TrMapLine& line : current_) {
        const int group = GroupNumber(line.group);
        pr::InternalCheck(group >= 0 && group <= 4, "Вказаний тип файлу не вкючений в обробку\r\n");
        // groups_ counts how many current files of each group lie in each folder.
        CountFolder(groups_, group, line.folder);
    }
}

void TcScriptGenerator::FillTargets() {
    // Each archived file starts out unpacked to its own path.
    for (const TrMapLine& line : archive_)
        targets_[line.FullPath()] = line.FullPath();
}

void TcScriptGenerator::MatchArchiveFiles(TrMatching& matching) {
    matching.archiveMatched.assign(archive_.size(), false);
    matching.currentMatched.assign(current_.size(), false);
    for (std::size_t i = 0; i < current_.size(); ++i)
        matching.currentByName.emplace(pr::text::Upper(current_[i].name), i);

    // Lines that kept their place pair first: every tablespace has a folder of the same name
    // (PG_15_...), and each must pair with its own.
    for (std::size_t i = 0; i < archive_.size(); ++i) {
        const auto [first, last] =
            matching.currentByName.equal_range(pr::text::Upper(archive_[i].name));
        for (auto it = first; it != last; ++it) {
            const TrMapLine& current = current_[it->second];
            if (!matching.currentMatched[it->second] && current.group == archive_[i].group &&
                current.FullPath() == archive_[i].FullPath()) {
                Match(matching, i, it->second);
                break;
            }
        }
    }
    // From the last line up; a name the current map holds more than once waits until the
    // others have shown where their folders went.
    std::vector<std::size_t> several;
    // i-- > 0 visits the last index down to 0 and does nothing for an empty map.
    for (std::size_t i = archive_.size(); i-- > 0;)
        if (!matching.archiveMatched[i] && !MatchLine(matching, i, false))
            several.push_back(i);
    // The postponed lines now take one of several candidates, guided by the folders recorded in
    // the passes before.
    for (const std::size_t i : several)
        MatchLine(matching, i, true);
}

// Answers false when the current map holds the name in that group more than once and
// pickAmongSeveral is not set.
bool TcScriptGenerator::MatchLine(TrMatching& matching, std::size_t archived,
                                  bool pickAmongSeveral) {
    const TrMapLine& line = archive_[archived];
    const auto [first, last] = matching.currentByName.equal_range(pr::text::Upper(line.name));
    bool found = false;
    std::vector<std::size_t> sameGroup;
    for (auto it = first; it != last; ++it) {
        if (matching.currentMatched[it->second])
            continue;
        found = true;
        if (current_[it->second].group == line.group)
            sameGroup.push_back(it->second);
    }
    // found counts candidates of any group, so a group-2 line fails only when no unpaired current
    // file has its name at all.
    if (!found && line.group == "2")
        throw EDoesntLikeCntrFile();
    // Not found, or found with another group: the lines stay.
    if (sameGroup.empty())
        return true;
    if (sameGroup.size() > 1 && !pickAmongSeveral)
        return false;

    std::size_t chosen = sameGroup.front();
    // Among several, the candidate in the folder that most files of the same archived folder and
    // group went to wins; otherwise the first, which is the lowest current index because equal
    // keys keep insertion order.
    const auto followed = matching.followed.find({GroupNumber(line.group), line.folder});
    if (followed != matching.followed.end()) {
        for (const std::size_t candidate : sameGroup)
            if (current_[candidate].folder == followed->second.GetPriorPath()) {
                chosen = candidate;
                break;
            }
    }
    Match(matching, archived, chosen);
    return true;
}

void TcScriptGenerator::Match(TrMatching& matching, std::size_t archived, std::size_t current) {
    const TrMapLine& from = archive_[archived];
    const TrMapLine& to = current_[current];
    const int group = GroupNumber(from.group);
    // Example: group 1 "/old/ts/t1" paired with "/new/ts/t1" adds a rename, whereas a group-2
    // pairing instead points the target of the archived path at the current one.
    if (IsMovableGroup(group)) {
        // Paths compare exactly: letter case makes another folder here.
        if (from.FullPath() != to.FullPath())
            matching.renames.emplace_back(from.FullPath(), to.FullPath());
    } else {
        targets_[from.FullPath()] = to.FullPath();
    }
    // Recording where this folder's files went steers later pairings and RelocateMovedFiles.
    CountFolder(matching.followed, std::pair(group, from.folder), to.folder);
    matching.archiveMatched[archived] = true;
    matching.currentMatched[current] = true;
}

std::vector<std::pair<int, std::size_t>>
TcScriptGenerator::MakeMoveList(const TrMatching& matching) const {
    std::vector<std::pair<int, std::size_t>> moves;
    for (std::size_t i = 0; i < archive_.size(); ++i) {
        if (matching.archiveMatched[i])
            continue;
        const int group = GroupNumber(archive_[i].group);
        // Any group outside 0 to 4, including the 255 of a non-numeric group, throws
        // ENotEnableFileGroup.
        if (group < 0 || group > 4)
            throw ENotEnableFileGroup(
                pr::text::Format("Розробнику. Тип файлу '%d' не очікується", {group}));
        moves.emplace_back(group, i);
    }
    return moves;
}

void TcScriptGenerator::RelocateMovedFiles(
    TrMatching& matching, const std::vector<std::pair<int, std::size_t>>& moves) const {
    for (const auto& [group, index] : moves) {
        const auto known = groups_.find(group);
        // A moved file's group must have at least one current file or the internal check fails;
        // this holds for every group, movable or not.
        pr::InternalCheck(known != groups_.end(),
                          "Група не входить в визначений перелік. Зверніться до розробників\r\n");
        if (!IsMovableGroup(group))
            continue; // control and configuration files keep their archived places
        const TrMapLine& line = archive_[index];
        // Where the other files of its folder went (a table dropped after the backup stays in
        // its tablespace); without such files, the group's busiest folder.
        const auto followed = matching.followed.find({group, line.folder});
        // Example: if other group 1 files of "/old/ts" went to "/new/ts", archived "/old/ts/t9" is
        // renamed to "/new/ts/t9".
        const std::string& folder = followed != matching.followed.end()
                                        ? followed->second.GetPriorPath()
                                        : known->second.GetPriorPath();
        // A file whose chosen folder is its own gets no rename and keeps its identity target.
        if (folder != line.folder)
            matching.renames.emplace_back(line.FullPath(), WithSlash(folder) + line.name);
    }
}

void TcScriptGenerator::RequireGenerated() const {
    if (!generated_)
        throw ENotScriptMaked();
}

TcTargetMap TcScriptGenerator::GetTargetMap() const {
    RequireGenerated();
    return targets_;
}

std::vector<std::string> TcScriptGenerator::GetRenameScript() const {
    RequireGenerated();
    return script_;
}

// Lists the full paths of current files that no archived file paired with, except those that are a
// target or contain one.
std::vector<std::string> TcScriptGenerator::GetReplacedFiles() const {
    RequireGenerated();
    std::set<std::string> targets;
    for (const auto& [archived, target] : targets_)
        targets.insert(target);
    // Deleting a file or a folder that an archived file is unpacked into would lose it.
    const auto holdsTarget = [&](const std::string& path) {
        if (targets.count(path) != 0)
            return true;
        // Example: with target "/d/base/1/5", lower_bound of "/d/base/1/" finds it, so the folder
        // "/d/base/1" is kept.
        const std::string inside = path + "/";
        const auto next = targets.lower_bound(inside);
        return next != targets.end() && next->compare(0, inside.size(), inside) == 0;
    };
    std::vector<std::string> files;
    for (const std::size_t i : replaced_) {
        // An unpaired current file of group 2 throws EDoesntLikeCntrFile.
        if (current_[i].group == "2")
            throw EDoesntLikeCntrFile();
        if (const std::string path = current_[i].FullPath(); !holdsTarget(path))
            files.push_back(path);
    }
    // Descending order puts "/a/b" before "/a", so contents come before the folder that holds
    // them.
    std::sort(files.begin(), files.end(), std::greater<>());
    return files;
}

std::string TcScriptGenerator::FormatRename(const std::string& from, const std::string& to) {
    // The line is an SQL comment, so psql executes nothing for it; OneLine keeps a path from
    // ending it early.
    return pr::text::Format("-- RENAME FILE '%s' to '%s'", {OneLine(from), OneLine(to)});
}

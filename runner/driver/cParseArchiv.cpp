/*
 * Groups the package's zip entries into per-version folder containers, and provides sorting and
 * version-extraction helpers for them. Parse skips directory entries, service scripts, excluded
 * names and folders whose version is not past the installed one. It relies on the checker for the
 * folder depth, service-script detection and the installed version. Containers keep the order in
 * which their folders first appear.
 */
#include "runner/driver/cParseArchiv.h"

#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/zip/Reader.h"

#include <algorithm>
#include <cctype>

void SortFolderList(TcFolderList& folders) {
    // Names are compared upper-cased; stable_sort keeps the parse order of names that compare
    // equal.
    std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        return pr::text::Upper(a->GetName()) < pr::text::Upper(b->GetName());
    });
}

// The version runs from the digits just before the first dot to the end. For example,
// "PATCH_12.3.4" has its dot at index 8, goes back over "12" to index 6, and yields "12.3.4". A
// name without a dot raises.
std::string ExtractVersion(const std::string& folderName) {
    const auto dot = folderName.find('.');
    pr::InternalCheck(dot != std::string::npos);
    auto start = dot;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(folderName[start - 1])))
        --start;
    return folderName.substr(start);
}

TcParseArchiv::TcParseArchiv(const pr::zip::Reader* reader, IPriorityChecker* checker)
    : reader_(reader), checker_(checker) {
    pr::InternalCheck(reader_ != nullptr && checker_ != nullptr);
}

void TcParseArchiv::AddExclusion(const std::string& entryName) {
    exclusions_.push_back(pr::text::Upper(entryName));
}

void TcParseArchiv::Parse(TcFolderList& target) {
    TcFolderList folders;
    std::string installed;
    for (const pr::zip::Entry& entry : reader_->Entries()) {
        const std::string full = pr::text::Upper(entry.name);
        if (entry.fileName.empty() && !full.empty() && full.back() == '\\')
            continue;
        if (checker_->IsServiceScript(entry.fileName)) {
            if (notice_)
                notice_(pr::text::Format("Файл \"%s\" является системным скриптом, которые "
                                         "встроены в программу-апдейтер",
                                         {full}));
            continue;
        }
        // Exclusions match the whole entry path exactly, since both sides are upper-cased.
        if (std::find(exclusions_.begin(), exclusions_.end(), full) != exclusions_.end())
            continue;

        // The leading levels that name the version folder, then the path inside it.
        std::size_t split = std::string::npos;
        // Finds the depth-th backslash. With depth 1, "V_1.2\SUB\A.SQL" splits at index 5 into
        // folder "V_1.2" and rest "SUB\A.SQL". A depth of 0 leaves split at npos and fails the
        // check.
        for (int level = 0, depth = checker_->GetFolderDepth(); level < depth; ++level) {
            split = full.find('\\', split == std::string::npos ? 0 : split + 1);
            if (split == std::string::npos)
                break;
        }
        pr::InternalCheck(split != std::string::npos && split > 0 && split + 1 < full.size());
        const std::string folder = full.substr(0, split);
        const std::string rest = full.substr(split + 1);

        // The installed version is asked for once, when the first entry reaches this point, and
        // again only while it stays empty.
        if (installed.empty())
            checker_->GetCurrentVersion(installed);
        // The entry is skipped when CompareVersions(installed, folder version) is zero or
        // positive.
        if (CompareVersions(installed, ExtractVersion(folder)) >= 0)
            continue;
        auto container = std::find_if(folders.begin(), folders.end(),
                                      [&](const auto& c) { return c->GetName() == folder; });
        if (container == folders.end()) {
            folders.push_back(std::make_unique<TcVersionFileContainer>(*checker_));
            folders.back()->SetName(folder);
            container = std::prev(folders.end());
        }
        (*container)->AddFile(rest, entry.index);
    }
    // Appends to target without clearing it.
    std::move(folders.begin(), folders.end(), std::back_inserter(target));
}

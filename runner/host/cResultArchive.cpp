/*
 * Adds text entries to the result zip, each named from the local time it was added plus a base
 * name. AddResultEntry first reads the names already in the archive and picks a free one. It then
 * opens the archive for appending and writes the text at deflate level 9.
 */
#include "runner/host/cResultArchive.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"
#include "platform/zip/Reader.h"
#include "platform/zip/Writer.h"

#include <set>

namespace {

std::set<std::string> EntryNames(const std::string& path) {
    std::set<std::string> names;
    // A missing archive has no names yet; the writer below creates it.
    if (!pr::fs::FileExists(path))
        return names;
    const auto reader = pr::zip::Reader::OpenFile(path);
    for (const auto& entry : reader.Entries())
        names.insert(entry.name);
    return names;
}

std::string UniqueName(const std::set<std::string>& taken, const std::string& name) {
    if (!taken.contains(name))
        return name;
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // If "Error.txt" and "Error_2.txt" are both taken, the loop returns "Error_3.txt". A name
    // without a dot gets the suffix at its end.
    for (int n = 2;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

std::string ResultEntryName(const std::tm& when, const std::string& baseName) {
    return pr::text::ReplaceAll(pr::text::ShortDate(when), ".", "") +
           pr::text::ReplaceAll(pr::text::LongTime(when), ":", "") + baseName;
}

void AddResultEntry(const std::string& path, const std::string& baseName, const std::string& text,
                    std::time_t now) {
    const std::string name =
        UniqueName(EntryNames(path), ResultEntryName(pr::text::LocalTime(now), baseName));
    auto writer = pr::zip::Writer::OpenFile(path, pr::zip::Writer::Mode::Append);
    pr::zip::EntryOptions options;
    options.level = 9;
    writer.AddBytes(name, text, options);
    writer.Close();
}

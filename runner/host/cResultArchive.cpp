#include "runner/host/cResultArchive.h"

#include "platform/fs/FileSystem.h"
#include "platform/zip/Reader.h"
#include "platform/zip/Writer.h"

#include <cstdio>
#include <set>

namespace {

std::set<std::string> EntryNames(const std::string& path) {
    std::set<std::string> names;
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
    for (int n = 2;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + ext;
        if (!taken.contains(candidate))
            return candidate;
    }
}

} // namespace

std::string ResultEntryName(const std::tm& when, const std::string& baseName) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%04d%02d%02d%02d", when.tm_mday, when.tm_mon + 1,
                  when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
    return stamp + baseName;
}

void AddResultEntry(const std::string& path, const std::string& baseName, const std::string& text,
                    std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    const std::string name = UniqueName(EntryNames(path), ResultEntryName(local, baseName));
    auto writer = pr::zip::Writer::OpenFile(path, pr::zip::Writer::Mode::Append);
    pr::zip::EntryOptions options;
    options.level = 9;
    writer.AddBytes(name, text, options);
    writer.Close();
}

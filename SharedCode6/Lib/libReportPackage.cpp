/*
 * Opens the zip bytes in memory, refuses an entry whose name is absolute or climbs out with "..",
 * and indexes entries under a normalized name for case-insensitive lookup.
 */
#include "SharedCode6/Lib/libReportPackage.h"

#include "platform/core/Error.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"

#include <algorithm>

namespace {

// "R1/Main.txt" becomes "r1\main.txt", so either separator and any letter case find the entry.
std::string Key(std::string_view name) {
    std::string key = pr::text::Lower(name);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

bool IsOutside(const std::string& name) {
    // A leading "\" or a drive letter such as "c:" makes the name absolute.
    if (name.starts_with('\\') || (name.size() > 1 && name[1] == ':'))
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('\\', start);
        // Any "\"-separated segment that is exactly ".." counts as climbing out; "..a" does not.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") ==
            0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace

TReportPackage::TReportPackage(std::string bytes)
    : reader_(pr::zip::Reader::OpenMemory(std::move(bytes))) {
    for (const pr::zip::Entry& entry : reader_.Entries()) {
        if (IsOutside(entry.name))
            throw pr::Error(
                pr::text::Format("Запис \"%s\" пакета звітів вказує за межі пакета", {entry.name}));
        // emplace leaves an existing key untouched, so the first spelling keeps the slot.
        index_.emplace(Key(entry.name), entry.index);
    }
}

std::optional<std::string> TReportPackage::Read(std::string_view name) const {
    const auto found = index_.find(Key(name));
    if (found == index_.end())
        return std::nullopt;
    return reader_.Read(found->second);
}

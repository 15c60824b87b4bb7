#pragma once
// A report package held in memory: a plain zip archive whose entry names are matched ignoring
// letter case, with "\" (or "/") between folders.
#include "platform/zip/Reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TReportPackage {
  public:
    // Raises pr::Error when the bytes are no zip archive, or when an entry name is absolute or
    // climbs out of the package with "..".
    explicit TReportPackage(std::string bytes);

    const std::vector<pr::zip::Entry>& Entries() const { return reader_.Entries(); }
    // The bytes of the entry of that name; nothing when there is none (the first of several
    // spellings counts).
    std::optional<std::string> Read(std::string_view name) const;

  private:
    pr::zip::Reader reader_;
    std::unordered_map<std::string, std::uint64_t> index_; // lower-case name -> entry
};

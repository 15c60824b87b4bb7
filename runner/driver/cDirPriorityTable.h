#pragma once
// The directory priority table read from the settings file's ALGORITHM element. The algorithm
// driver owns one and rebuilds it at every execution.
#include "platform/mask/Mask.h"
#include "platform/xml/Document.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TcDirPriorityTable {
  public:
    struct TEntry {
        std::string Path; // "\VER_DIR" (the default) or "\VER_DIR\" + directory name
        std::int32_t Priority = 0;
    };

    // Empties the table and reads it from ALGORITHM under the document's root. Bad entries
    // raise pr::EInternalCheck; the table is then left empty.
    void Build(const pr::xml::Document& settings);
    void Clear();

    // Precedence of a directory of a version folder ("SUB1\SUB2" for a nested one): 0 for an
    // empty table, the listed priority, else the default priority when the name matches MASK
    // (0 without a default); a directory neither listed nor matching raises pr::EInternalCheck.
    std::int32_t GetPriority(const std::string& directoryName) const;

    const std::vector<TEntry>& Entries() const { return entries_; }
    bool HasMask() const { return mask_.has_value(); }

  private:
    void Walk(const pr::xml::Node& node, const std::string& prefix);
    void Add(const std::string& path, const std::string& text);
    const TEntry* Find(const std::string& path) const;

    std::vector<TEntry> entries_;
    std::optional<pr::mask::Mask> mask_;
};

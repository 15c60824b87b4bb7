/*
 * Builds the service-script list from a string table and answers lookups by name without regard to
 * letter case, while TcScriptIterator walks the loaded list by index. The constructor loads the
 * list, and LoadFromResources may be called again to rebuild it from scratch.
 */
#include "runner/driver/cServiceScripts.h"

#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "runner/driver/uServiceScriptTable.h"

#include <algorithm>

namespace {

bool SameName(std::string_view a, std::string_view b) {
    return pr::text::UpperAscii(a) == pr::text::UpperAscii(b);
}

} // namespace

TcServiceScripts::TcServiceScripts() : TcServiceScripts(LoadServiceScriptString) {}

TcServiceScripts::TcServiceScripts(StringTable table) : table_(std::move(table)) {
    LoadFromResources();
}

auto TcServiceScripts::Find(std::string_view name)
    -> std::vector<std::pair<std::string, std::string>>::iterator {
    return std::find_if(items_.begin(), items_.end(),
                        [&](const auto& item) { return SameName(item.first, name); });
}

bool TcServiceScripts::LoadFromResources() {
    items_.clear();
    // Identifier 1 holds the last identifier to read, and the scripts sit at 2 through that one;
    // the program's table answers "7", which gives six entries, 2 to 7.
    const int last = pr::text::StrToInt(table_(1));
    for (int id = 2; id <= last; ++id) {
        const std::string entry = table_(id);
        const std::size_t mark = entry.find("##");
        // An identifier whose string has no "##" adds nothing, including one past the table's end
        // that answers an empty string.
        if (mark == std::string::npos)
            continue;
        std::string name = entry.substr(0, mark);
        std::string text = entry.substr(mark + 2);
        // A later entry of the same name replaces the earlier one; an empty text removes it.
        auto found = Find(name);
        if (text.empty()) {
            if (found != items_.end())
                items_.erase(found);
        } else if (found != items_.end()) {
            found->second = std::move(text);
        } else {
            items_.emplace_back(std::move(name), std::move(text));
        }
    }
    return !items_.empty();
}

bool TcServiceScripts::Contains(std::string_view fileName) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& item) { return SameName(item.first, fileName); });
}

std::unique_ptr<IScriptIterator> TcServiceScripts::GetIterator() const {
    return std::make_unique<TcScriptIterator>(*this);
}

std::string TcScriptIterator::GetScript() {
    // Once Next has moved beyond the last script, both getters answer an empty string rather than
    // failing.
    return index_ < scripts_.Count() ? scripts_.Item(index_).second : std::string();
}

std::string TcScriptIterator::GetName() {
    return index_ < scripts_.Count() ? scripts_.Item(index_).first : std::string();
}

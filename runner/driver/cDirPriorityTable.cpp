/*
 * Builds a table of directory paths and integer priorities from the ALGORITHM element of a
 * settings document, and answers a directory's priority from it. Build clears the table, then
 * walks every child of ALGORITHM, turning nested elements into backslash-joined paths whose text
 * is parsed as the priority; a VER_DIR element also supplies the MASK used for unlisted names.
 * Lookups compare paths case-insensitively. If Build fails, the table is emptied before the
 * exception propagates.
 */
#include "runner/driver/cDirPriorityTable.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"

namespace {

constexpr std::int32_t kBadPriority = -20000;
const std::string kVerDir = "VER_DIR";

} // namespace

void TcDirPriorityTable::Clear() {
    entries_.clear();
    mask_.reset();
}

void TcDirPriorityTable::Build(const pr::xml::Document& settings) {
    Clear();
    try {
        const std::optional<pr::xml::Element> algorithm = settings.Root().FirstChild("ALGORITHM");
        if (!algorithm || !algorithm->HasChildNodes())
            return;
        for (const pr::xml::Node& child : algorithm->Children()) {
            // A VER_DIR child must carry MASK. A later VER_DIR replaces an earlier mask, and the
            // element is still walked below.
            if (child.IsElement() && pr::text::SameText(pr::text::Trim(child.Name()), kVerDir)) {
                const std::optional<std::string> mask = child.AsElement().Attribute("MASK");
                pr::InternalCheck(mask.has_value());
                mask_.emplace(*mask);
            }
            // Every child is walked, not only VER_DIR. For example, <VER_DIR
            // MASK="..."><A>5</A></VER_DIR> yields the entry "\VER_DIR\A" with priority 5.
            Walk(child, {});
        }
        // The table must be non-empty, and each path must begin with "\VER_DIR" (its first eight
        // characters, ignoring case). An element other than VER_DIR under ALGORITHM therefore
        // fails Build.
        pr::InternalCheck(!entries_.empty());
        for (const TEntry& entry : entries_)
            pr::InternalCheck(pr::text::SameText(entry.Path.substr(0, 8), "\\" + kVerDir));
    } catch (...) {
        Clear();
        throw;
    }
}

void TcDirPriorityTable::Walk(const pr::xml::Node& node, const std::string& prefix) {
    switch (node.Kind()) {
    case pr::xml::NodeKind::Text:
        Add(prefix, node.Value());
        return;
    case pr::xml::NodeKind::Element: {
        const pr::xml::Element element = node.AsElement();
        const std::string path = prefix + "\\" + pr::text::Trim(element.Name());
        // An element without content lists a directory with an empty priority text.
        if (element.IsTextElement() || !element.HasChildNodes()) {
            Add(path, element.Text());
            return;
        }
        for (const pr::xml::Node& child : element.Children())
            Walk(child, path);
        return;
    }
    case pr::xml::NodeKind::Comment:
    case pr::xml::NodeKind::Other:
        return;
    }
}

void TcDirPriorityTable::Add(const std::string& path, const std::string& text) {
    // A path already present, in any letter case, is rejected, so each directory appears at most
    // once.
    if (Find(path))
        pr::RaiseInternalCheck(pr::text::Format(
            "Директория \"%s\" в настроечном файле задана больше 1-го раза\r\n", {path}));
    const std::optional<std::int32_t> priority = pr::text::TryStrToInt(pr::text::Trim(text));
    // Text that does not parse as an integer, or that equals kBadPriority, is rejected.
    if (!priority || *priority == kBadPriority)
        pr::RaiseInternalCheck(
            pr::text::Format("Приоритет директории \"%s\" задан в недопустимом формате: %s\r\n",
                             {path, text}));
    entries_.push_back({path, *priority});
}

const TcDirPriorityTable::TEntry* TcDirPriorityTable::Find(const std::string& path) const {
    for (const TEntry& entry : entries_)
        if (pr::text::SameText(entry.Path, path))
            return &entry;
    return nullptr;
}

std::int32_t TcDirPriorityTable::GetPriority(const std::string& directoryName) const {
    // An empty table gives every directory priority 0 without checking the name.
    if (entries_.empty())
        return 0;
    // An exact listing takes precedence over the mask default.
    if (const TEntry* listed = Find("\\" + kVerDir + "\\" + directoryName))
        return listed->Priority;
    if (mask_ && mask_->Matches(directoryName)) {
        const TEntry* fallback = Find("\\" + kVerDir);
        return fallback ? fallback->Priority : 0;
    }
    pr::RaiseInternalCheck(pr::text::Format(
        "Директория \"%s\", входящая в патч, не указана в настроечном файле\r\n",
        {directoryName}));
}

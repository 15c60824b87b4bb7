/*
 * Turns a source location into a short unit name for internal check messages. It cuts off the
 * source root, drops an unnamed folder, removes the extension and turns slashes into backslashes.
 */
#include "platform/core/InternalCheck.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace pr {

namespace {

// A file in one of these folders is named as if it lay in the folder's parent.
std::string WithoutUnnamedFolder(std::string file) {
    std::string_view folders = PR_UNNAMED_FOLDERS;
    while (!folders.empty()) {
        const auto end = folders.find(',');
        const std::string_view folder = folders.substr(0, end);
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        if (folder.empty() || !file.starts_with(folder))
            continue;
        // Cuts the folder's last component. For "a/b/impl/", the search starts before the trailing
        // slash and finds the slash after "b", so "impl/" is erased and the file keeps "a/b/"
        // before its name.
        const auto slash = folder.find_last_of('/', folder.size() - 2);
        const std::size_t keep = slash == std::string_view::npos ? 0 : slash + 1;
        return file.erase(keep, folder.size() - keep);
    }
    return file;
}

} // namespace

std::string SourceUnit(const std::source_location& where) {
    std::string file = where.file_name();
    for (const std::string root : {PR_SOURCE_ROOT, PR_SOURCE_ROOT_FROM_BUILD}) {
        if (file.compare(0, root.size(), root) == 0) {
            file.erase(0, root.size());
            break;
        }
    }
    file = WithoutUnnamedFolder(std::move(file));
    const auto dot = file.find_last_of('.');
    const auto slash = file.find_last_of('/');
    // A dot in a folder name is not an extension, so "a/x.y/Z" keeps its name whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        file.erase(dot);
    std::replace(file.begin(), file.end(), '/', '\\');
    return file;
}

void RaiseInternalCheck(const std::string& message, const std::source_location& where) {
    throw EInternalCheck(message + " (" + SourceUnit(where) + ", line " +
                         std::to_string(where.line()) + ")");
}

} // namespace pr

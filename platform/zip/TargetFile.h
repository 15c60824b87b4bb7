#pragma once
// Where the reader writes extracted entries; not part of the public headers.
#include <filesystem>
#include <string>

namespace pr::zip::detail {

// The path of an entry below folder. Names that could leave the folder (absolute, with a
// drive, with "..") are refused, and so is a symbolic link met on the way or standing in the
// entry's own place, or anything else there but a plain file; missing folders are created. A
// folder entry's own folder is created too.
std::filesystem::path PrepareTarget(const std::filesystem::path& folder,
                                    const std::string& entryName, bool isFolder);

} // namespace pr::zip::detail

#pragma once
// Distributes the package's entries into the version folders newer than the installed one.
#include "runner/driver/cPatchExecIntf.h"
#include "runner/driver/cVersionFileContainer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pr::zip {
class Reader;
}

using TcFolderList = std::vector<std::unique_ptr<TcVersionFileContainer>>;

// Sorts folders by name as text, ignoring letter case.
void SortFolderList(TcFolderList& folders);

// The version part of a folder name: from the digits before its first "." to the end
// ("UPD1.0.0.3" gives "1.0.0.3"). A name without "." raises pr::EInternalCheck.
std::string ExtractVersion(const std::string& folderName);

class TcParseArchiv {
  public:
    // Both must be given and outlive the parser.
    TcParseArchiv(const pr::zip::Reader* reader, IPriorityChecker* checker);

    // Entry names (any case) that are not steps, such as the settings file.
    void AddExclusion(const std::string& entryName);

    // Receives the warning for an entry skipped because it carries a built-in script's name.
    void SetNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }

    // Appends the containers of the folders newer than the installed version to target,
    // in order of first appearance. An entry outside any folder, a duplicate file name or a
    // directory the settings do not allow raises pr::EInternalCheck.
    void Parse(TcFolderList& target);

  private:
    const pr::zip::Reader* reader_;
    IPriorityChecker* checker_;
    std::vector<std::string> exclusions_;
    std::function<void(const std::string&)> notice_;
};

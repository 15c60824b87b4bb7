#pragma once
// The ordering rules of the package being run, as the archive parser and the version folders
// ask for them: the directory priorities of the algorithm document, one folder level, the
// built-in service scripts, and the installed version the run starts from. The algorithm driver
// owns one and hands it to the parser.
#include "runner/driver/cPatchExecIntf.h"

#include <string>

class TcDirPriorityTable;
class TcServiceScripts;

class TcPriorityChecker : public IPriorityChecker {
  public:
    // Both lists are the driver's and outlive the checker; the version must not be empty.
    TcPriorityChecker(const TcDirPriorityTable& priorities, const TcServiceScripts& serviceScripts,
                      std::string currentVersion);

    int32_t GetPriority(const std::string& directoryName) override;
    int32_t GetFolderDepth() override { return 1; }
    bool IsServiceScript(const std::string& fileName) override;
    // The installed version given at creation, or the last one a run recorded.
    void GetCurrentVersion(std::string& version) override;

    void SetCurrentVersion(const std::string& version) { currentVersion_ = version; }

  private:
    const TcDirPriorityTable& priorities_;
    const TcServiceScripts& serviceScripts_;
    std::string currentVersion_;
};

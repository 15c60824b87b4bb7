/*
 * Answers the parser's ordering questions by forwarding them to the driver's priority table and
 * service-script list, both held by reference, and hands out the stored installed version.
 */
#include "runner/driver/cPriorityChecker.h"

#include "platform/core/InternalCheck.h"
#include "runner/driver/cDirPriorityTable.h"
#include "runner/driver/cServiceScripts.h"

TcPriorityChecker::TcPriorityChecker(const TcDirPriorityTable& priorities,
                                     const TcServiceScripts& serviceScripts,
                                     std::string currentVersion)
    : priorities_(priorities), serviceScripts_(serviceScripts),
      currentVersion_(std::move(currentVersion)) {}

int32_t TcPriorityChecker::GetPriority(const std::string& directoryName) {
    return priorities_.GetPriority(directoryName);
}

bool TcPriorityChecker::IsServiceScript(const std::string& fileName) {
    // An empty file name fails the internal check instead of being looked up.
    pr::InternalCheck(!fileName.empty());
    return serviceScripts_.Contains(fileName);
}

void TcPriorityChecker::GetCurrentVersion(std::string& version) {
    // An empty stored version fails the check, including one set empty through SetCurrentVersion.
    pr::InternalCheck(!currentVersion_.empty());
    version = currentVersion_;
}

#pragma once
// The version condition checkers, one per update mode; the package reader owns the one its
// settings ask for.
#include "runner/driver/cPatchExecIntf.h"

class TcRunnerPath;

class TBaseVerConditionChecker : public IVersionConditionChecker {
  public:
    explicit TBaseVerConditionChecker(TcRunnerPath& runnerPath) : runnerPath_(runnerPath) {}

    // BEGIN <= installed < END.
    virtual bool CheckRange();

  protected:
    TcRunnerPath& runnerPath_; // not owned
};

// Main program patch (mode 3).
class TMainProgrVerConditionChecker : public TBaseVerConditionChecker {
  public:
    using TBaseVerConditionChecker::TBaseVerConditionChecker;
    bool Check() override;
};

// Add-on module patch (mode 2): the main program's version must be one MAIN_MODULE names.
class TExtModuleConditionChecker : public TBaseVerConditionChecker {
  public:
    using TBaseVerConditionChecker::TBaseVerConditionChecker;
    bool Check() override;
    bool CheckMainModule();
};

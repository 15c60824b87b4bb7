#pragma once
// The version condition checkers, one per update mode; the package reader owns the one its
// settings ask for and fills in what it judges.
#include "runner/driver/cPatchExecIntf.h"

#include <functional>
#include <string>

// What a checker judges: the package reader fills it from the settings file and, before each
// check, with the installed version it has just read.
struct TVersionConditions {
    std::string Installed; // the installed version
    std::string Begin;     // the package's range: BEGIN <= installed < END
    std::string End;
    std::string ProgramName; // PROGRAM_NAME: the main program in mode 2
    std::string MainModule;  // mode 2: the main program's versions it needs, blanks removed
    // The trimmed dict_setting value of that name; empty when absent.
    std::function<std::string(const std::string& settingName)> ReadSetting;
};

class TBaseVerConditionChecker : public IVersionConditionChecker {
  public:
    // The conditions are the package reader's and outlive the checker.
    explicit TBaseVerConditionChecker(const TVersionConditions& conditions)
        : conditions_(conditions) {}

    // BEGIN <= installed < END.
    virtual bool CheckRange();
    // Why the last check that answered false refused.
    const std::string& Message() const { return message_; }

  protected:
    // Keeps the reason and answers false.
    bool Refuse(std::string message);

    const TVersionConditions& conditions_;

  private:
    std::string message_;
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

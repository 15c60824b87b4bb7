#pragma once
// Report package steps: a ".rbz" package (a plain zip) is loaded into the application's report
// tables by the report loader, on the runner's session and in the run's transaction.
#include "runner/steps/cTEZExecutor.h"

#include <string>
#include <vector>

class TcRbzExecutor : public TcBaseExecutor {
  public:
    // With `showDialogs` (a window run) a report the server refuses is also shown to the user.
    explicit TcRbzExecutor(bool showDialogs = false) : showDialogs_(showDialogs) {}

    // True when every report of the package was loaded; the summary line goes to ExecLog. A
    // report the server refuses is left as it was, the others loaded, and ErrLog gets its
    // identifier and the server's message. A stop leaves the banner "Звіти не експортовано" in
    // ErrLog. A package that is not a zip archive, or names an entry outside itself, raises
    // pr::Error (the run ends), as do errors outside the apply of a report's rows.
    bool Execute(const TrExecutorParams& params) override;

    // The loader's summary of the last step.
    std::vector<std::string> Log;

  private:
    bool showDialogs_;
};

#pragma once
// The data module: the program's one database session.
#include "SharedCode6/Lib/libDOA.h"

class TdmMain {
  public:
    // Leaves the session disconnected with no user name, password or database; the window
    // gives it the schema login of the run parameters.
    TdmMain();
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    TOracleSessionEx ossnMain;
};

// The process-wide data module, created on the first call (start-up makes that call before
// anything else). Its session is disconnected, rolling back, when the program ends.
TdmMain& dmMain();

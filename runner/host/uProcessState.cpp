#include "runner/host/uProcessState.h"

#include "runner/host/dataMain.h"
#include "runner/steps/cTEZExecutor.h"

void ResetProcessState() {
    ReleaseOraScript();
    TOracleSessionEx& session = dmMain().ossnMain;
    try {
        session.Disconnect();
    } catch (...) {
        // a session that cannot even log off cleanly is left to the next logon
    }
    session.SetLogon({}, {}, {});
    ConsoleRunActive = false;
    ExitCode = 0;
}

/*
 * One data module, created on first use, whose session starts with an empty logon and
 * disconnected.
 */
#include "runner/host/dataMain.h"

TdmMain::TdmMain() {
    ossnMain.SetLogon({}, {}, {});
    ossnMain.SetConnected(false);
}

TdmMain& dmMain() {
    static TdmMain module;
    return module;
}

/*
 * Picks the window start's mode from the command line's first switch.
 */
#include "runner/host/cRunMode.h"

#include "SharedCode6/Class/cCMDCommands.h"

TRunMode WindowRunMode() {
    return IsSwitch(1, "fast") ? TRunMode::FastWindow() : TRunMode::Window();
}

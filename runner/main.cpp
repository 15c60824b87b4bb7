/*
 * Installs the window host from the arguments before the runner starts.
 */
#include "runner/gui/uPatchWindowHost.h"
#include "runner/uPatchRunner.h"

int main(int argc, char** argv) {
    InstallWindowHost(argc, argv);
    return RunPatchRunner(argc, argv);
}

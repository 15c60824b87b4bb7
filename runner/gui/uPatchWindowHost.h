#pragma once
// The window mode's surroundings on a display: the application object, the Qt dialogs and the
// patch window. Free of Qt headers so that main can install it.

// Whether a display is there to show windows on.
bool HasDisplay();
// Makes window starts run inside an application object with the Qt dialogs and the patch
// window installed, when a display is there; argc and argv must outlive the program's run.
void InstallWindowHost(int& argc, char** argv);

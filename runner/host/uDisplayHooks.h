#pragma once
// What a display installs into the GUI-free program: the surroundings of a window start, the
// error dialog of start-up and the patch window. Without a display the defaults stand.
#include "runner/host/fMainPatchExecuteView.h"

#include <functional>
#include <memory>
#include <string>

// The error dialog of start-up. The default (also after an empty one is set) writes the text to
// standard error.
void SetErrorDialog(std::function<void(const std::string&)> dialog);
void ShowErrorDialog(const std::string& text);

// Runs a window start inside the window layer's application object. The default (also after an
// empty one is set) runs the start as is.
using TWindowHost = std::function<void(const std::function<void()>& start)>;
void SetWindowHost(TWindowHost host);
void RunInWindowHost(const std::function<void()>& start);

// Makes the window's view for a window run; without one (no display) a window run has no view.
using TPatchWindowFactory = std::function<std::unique_ptr<IPatchExecutorView>()>;
void SetPatchWindowFactory(TPatchWindowFactory factory);
// The installed factory's view, or null when none is installed.
std::unique_ptr<IPatchExecutorView> CreatePatchWindowView();

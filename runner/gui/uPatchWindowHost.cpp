#include "runner/gui/uPatchWindowHost.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "runner/gui/fMainPatchExecute.h"
#include "runner/gui/uQtDialogs.h"
#include "runner/host/uDisplayHooks.h"
#include "runner/host/uProcessState.h"

#include <QApplication>

#include <cstdlib>
#include <exception>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// While it lives the Qt dialogs and the patch window are the program's; afterwards the console
// answers again, so nothing outlives the application object.
class TQtDisplay {
  public:
    TQtDisplay() {
        InstallQtDialogs();
        InstallPatchWindow();
        SetErrorDialog([](const std::string& text) {
            TDialogs::MessageDialog(text, TMsgDlgType::Error, {TMsgDlgBtn::OK});
        });
    }
    ~TQtDisplay() {
        SetErrorDialog({});
        SetPatchWindowFactory({});
        TDialogs::SetBackend({});
    }
    TQtDisplay(const TQtDisplay&) = delete;
    TQtDisplay& operator=(const TQtDisplay&) = delete;
};

} // namespace

bool HasDisplay() {
    return IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void InstallWindowHost(int& argc, char** argv) {
    SetWindowHost([&argc, argv](const std::function<void()>& start) {
        if (!HasDisplay()) {
            start();
            return;
        }
        QApplication app(argc, argv);
        const TQtDisplay display;
        // An error escaping the start is shown while the display is still there.
        try {
            start();
        } catch (const std::exception& e) {
            ShowErrorDialog(e.what());
            ExitCode = 1;
        }
    });
}

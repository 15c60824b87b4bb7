// Writes pictures of the patch window for the documentation: ready, running and failed runs
// against a private database. Run on a display (xvfb-run); argument: the output folder.
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "tests/gui/window/WindowRunSupport.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <iostream>

namespace {

using windowtest::TWindowRun;

void Save(QWidget& window, const std::string& path) {
    QTest::qWait(150); // let the window manager frame and paint it
    if (!window.grab().save(QString::fromStdString(path)))
        throw std::runtime_error("cannot write " + path);
    std::cout << path << std::endl;
}

// Pictures itself while the second version folder runs.
class TRunningShot : public TfrmPatchExecutor {
  public:
    explicit TRunningShot(std::string path) : path_(std::move(path)) {}
    void ProgressText(TProgressSlot slot, const std::string& text, int32_t position) override {
        TfrmPatchExecutor::ProgressText(slot, text, position);
        if (!taken_ && text.find("010_views") != std::string::npos) {
            taken_ = true;
            Save(*this, path_);
        }
    }

  private:
    std::string path_;
    bool taken_ = false;
};

void Run(const std::string& folder) {
    TDialogTestHook hook; // the run's own dialogs are not pictured
    {
        TWindowRun run(windowtest::GoodScripts());
        run.Executor().Prepare(false);
        run.Window().show();
        Save(run.Window(), folder + "/window-ready.png");
    }
    {
        windowtest::TRunOptions options;
        options.Window = std::make_unique<TRunningShot>(folder + "/window-running.png");
        TWindowRun run(windowtest::GoodScripts(), std::move(options));
        run.Executor().Prepare(false);
        run.Window().SetDetailsPressed(true);
        run.Window().show();
        QTest::mouseClick(run.Window().ExecuteButton(), Qt::LeftButton);
    }
    {
        TWindowRun run(windowtest::FailingScripts());
        run.Executor().Prepare(false);
        run.Window().show();
        QTest::mouseClick(run.Window().ExecuteButton(), Qt::LeftButton);
        Save(run.Window(), folder + "/window-failed.png");
        run.Window().CloseWindow();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: window_screenshots OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    QApplication app(argc, argv);
    try {
        Run(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}

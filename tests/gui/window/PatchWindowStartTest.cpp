// Start-up in window mode: the wait window, then the patch window when the patch may be
// applied, or the reason in an error dialog when it may not.
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "runner/gui/fMainPatchExecute.h"
#include "runner/host/uDisplayHooks.h"
#include "runner/uPatchRunner.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/window/WindowRunSupport.h"

#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct StartCase {
    const char* name;
    std::string installed;
    bool windowShown;
    std::string error; // the error dialog's text, when the window is not shown
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchWindowStart : public testing::TestWithParam<StartCase> {
  protected:
    void SetUp() override {
        guitest::App();
        InstallPatchWindow();
    }
    void TearDown() override { SetPatchWindowFactory({}); }
};

TEST_P(PatchWindowStart, ShowsTheWindowOnlyWhenReady) {
    const StartCase& c = GetParam();
    windowtest::TRunOptions options;
    options.Installed = c.installed;
    options.WithHost = false;
    windowtest::TWindowRun run(windowtest::GoodScripts(), std::move(options));
    TDialogTestHook hook;
    std::string status;
    guitest::ModalDriver driver(
        guitest::OnModal<TfrmPatchExecutor>([&status](TfrmPatchExecutor& window) {
            status = window.lblStatus()->text().toStdString();
            window.btnExit()->click();
        }));

    ShowPatchWindow();

    EXPECT_EQ(driver.Done(), c.windowShown);
    if (c.windowShown) {
        EXPECT_EQ(status, "Все готово для оновлення КРТ до версії 1.0.0.2");
    }
    std::vector<TShownDialog::Kind> kinds;
    for (const TShownDialog& dialog : hook.Shown())
        kinds.push_back(dialog.What);
    using K = TShownDialog::Kind;
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), K::WaitShow);
    EXPECT_EQ(kinds.back(), K::WaitHide);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), K::Message), c.windowShown ? 0 : 1);
    EXPECT_EQ(hook.Shown().front().Text, "Підготовка до запуску...");
    if (!c.windowShown) {
        EXPECT_EQ(hook.Shown()[1].Type, TMsgDlgType::Error);
        EXPECT_EQ(hook.Shown()[1].Text, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PatchWindowStart,
    testing::Values(StartCase{"Ready", "1.0.0.0", true, ""},
                    StartCase{"OutOfRange", "1.0.0.2", false,
                              "Поточна версія \"1.0.0.2\" продукту не потрапляє \r\nв діапазон "
                              "модифікації \"1.0.0.0 - 1.0.0.2\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

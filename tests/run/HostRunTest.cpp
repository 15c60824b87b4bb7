// The orchestrator of a run over real patch executables and a real database, seen through a
// recording view and the dialog test hook: a window run without a display.
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "platform/resources/Resources.h"
#include "platform/text/Case.h"
#include "runner/host/fMainPatchExecute.h"
#include "runner/host/uProcessState.h"
#include "tests/run/DemoPatch.h"
#include "tests/support/PatchFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using runtest::DemoPatch;

const char* const kPluginFailure =
    "Встановлена версія програми не задовольняє вимогам модифікації.";

// What the window would show.
class RecordingView : public TcNullPatchExecutorView {
  public:
    std::string formCaption, versionCaption, status;
    bool executeEnabled = false, detailsEnabled = true, hidden = false, closed = false;
    TExecutorPage page = TExecutorPage::Info;
    std::vector<std::string> log;

    void SetFormCaption(const std::string& text) override { formCaption = text; }
    void SetVersionCaption(const std::string& text) override { versionCaption = text; }
    void SetExecuteEnabled(bool enabled) override { executeEnabled = enabled; }
    void SetStatusText(const std::string& text) override { status = text; }
    void AddLogLine(const std::string& text) override { log.push_back(text); }
    void ShowPage(TExecutorPage shown) override { page = shown; }
    void SetDetailsEnabled(bool enabled) override { detailsEnabled = enabled; }
    void HideWindow() override { hidden = true; }
    void CloseWindow() override { closed = true; }
};

// Window runs started with -fast: the silent backup stops the server, which the shared test
// cluster's other users need (the backup has its own tests on clusters of their own).
class HostRunTest : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("UH_LOG", pluginLog.c_str(), 1);
        ::setenv("PATCHRUNNER_REGISTRY", demo.Registry().c_str(), 1);
    }
    void TearDown() override {
        ResetProcessState();
        ::unsetenv("PATCHRUNNER_REGISTRY");
        ::unsetenv("UH_LOG");
        ::unsetenv("UH_VETO");
        ::unsetenv("UH_RAISE");
    }
    std::string PluginLog() const {
        return fs::exists(pluginLog) ? testsupport::ReadFile(pluginLog) : "";
    }
    std::vector<std::string> Messages() const { return hook.MessageTexts(); }

    testsupport::PgDatabase db;
    DemoPatch demo{db};
    std::string pluginLog = (demo.Dir() / "plugin.log").string();
    TDialogTestHook hook;
    RecordingView view;
};

TEST_F(HostRunTest, ReadinessAndProgressAsTheWindowShowsThem) {
    TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build());
    EXPECT_EQ(view.formCaption, "Демонстраційна модифікація");
    EXPECT_EQ(view.versionCaption, "Модифікація\r\nдо версії 1.0.0.3");
    EXPECT_FALSE(fs::exists(window.Folder().Path() + "PatchParams.ini"));
    EXPECT_TRUE(fs::exists(window.Folder().Path() + "patch.pdt"));
    // The run parameters hold the schema password and the package secret: their file, and every
    // other the run writes from the executable, is its owner's alone.
    const std::string params = window.Folder().Path() + "PatchParams.ini";
    window.Folder().SaveResource("PatchParams", params);
    for (const std::string& file : {params, window.Folder().PackageFile()}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
    }
    ::unlink(params.c_str());

    ASSERT_TRUE(window.Prepare(false));
    EXPECT_TRUE(view.executeEnabled);
    EXPECT_EQ(view.status, "Все готово для оновлення ДЕМО до версії 1.0.0.3");
    EXPECT_EQ(view.log, std::vector<std::string>{view.status});
    std::string text;
    window.GetLogText(text);
    EXPECT_EQ(text, view.status + "\r\n");
    EXPECT_FALSE(window.HasErrors());
    // The connection handed to the backup and restore: the schema's session, their notes in
    // the run log.
    EXPECT_TRUE(window.Connection().IsConnectedAs(pr::text::Upper(db.User())));
    EXPECT_EQ(window.Connection().AddLog("Резервне копіювання: 10%"), 1);
    EXPECT_EQ(view.log.back(), "Резервне копіювання: 10%");

    // The backup and restore components' progress as the status line shows it.
    window.Progress().BeginProgress("Резервне копіювання", "");
    window.Progress().SetTotalPosition(25);
    EXPECT_EQ(view.status, "Резервне копіювання: 25% ");
    window.Progress().SetDetailCaption("base/1");
    window.Progress().SetTotalPosition(30);
    EXPECT_EQ(view.status, "Резервне копіювання: 30% (base/1)");
    // The running status line cycles through 0 to 4 dots.
    for (const char* expected :
         {"Оновлення триває", "Оновлення триває.", "Оновлення триває..", "Оновлення триває...",
          "Оновлення триває....", "Оновлення триває"}) {
        window.Progress().StepProgress(MakeStepProgress(0, true, "x"));
        EXPECT_EQ(view.status, expected);
    }
    EXPECT_TRUE(hook.Shown().empty());
}

TEST_F(HostRunTest, ANotApplicablePackageGivesItsReason) {
    db.Admin().Exec("update dict_setting set setting_value = '0.9.0.0'");
    std::string folder;
    {
        TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build());
        folder = window.Folder().Path();
        EXPECT_FALSE(window.Prepare(false));
        EXPECT_FALSE(view.executeEnabled);
        EXPECT_EQ(view.log, std::vector<std::string>{
                                "Поточна версія \"0.9.0.0\" продукту не потрапляє \r\nв діапазон "
                                "модифікації \"1.0.0.0 - 1.0.0.3\""});
    }
    EXPECT_FALSE(fs::exists(folder)); // the run folder goes with the window
}

TEST_F(HostRunTest, AFailedConnectionIsKeptInTheResultArchive) {
    db.Admin().Exec("alter role " + db.User() + " password 'changed-meanwhile'");
    TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build());
    EXPECT_FALSE(window.Prepare(true));
    EXPECT_TRUE(hook.Shown().empty()); // silent
    std::string archive;
    window.GetResultFileName(archive);
    const auto entries = runtest::ResultEntries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "Error.txt");
    EXPECT_EQ(entries[0].second,
              "Неможливо встановити з'єднання з БД зверніться до адміністратора.\r\n\r\nМожливі "
              "причини проблеми: \r\n  - сервіс БД призупинено або він працює некоректно\r\n  - "
              "cервер БД не використовується для обслуговування ДЕМО.");
    // No dialog tells a quiet run why: its log does, with the server's reason.
    ASSERT_EQ(view.log.size(), 2u);
    EXPECT_EQ(view.log[0], entries[0].second);
    EXPECT_NE(view.log[1].find("password authentication failed"), std::string::npos);
    EXPECT_EQ(view.log[1].find(db.Password()), std::string::npos);
}

struct PluginCase {
    const char* name;
    const char* verifier; // null: no resource; "text": a file that is no library
    const char* veto;     // UH_VETO
    std::string
        error; // the message after kPluginFailure; %F is the plug-in's file; empty: no dialog
    const char* raise = nullptr; // UH_RAISE
};

void PrintTo(const PluginCase& c, std::ostream* os) {
    *os << c.name;
}

class PluginRefusalTest : public HostRunTest, public testing::WithParamInterface<PluginCase> {};

// Every refusal keeps the run from starting and changes nothing.
TEST_P(PluginRefusalTest, TheRunDoesNotStart) {
    const PluginCase& c = GetParam();
    std::string verifier = c.verifier ? c.verifier : "";
    if (verifier == "text") {
        verifier = (demo.Dir() / "not-a-library.so").string();
        testsupport::WriteFile(verifier, "not a library");
    }
    if (c.veto)
        ::setenv("UH_VETO", c.veto, 1);
    if (c.raise)
        ::setenv("UH_RAISE", c.raise, 1);
    TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build("IsNeedVerify=1\n", verifier));
    ASSERT_TRUE(window.Prepare(false));
    window.Execute();

    EXPECT_FALSE(window.IsRunStarted());
    EXPECT_TRUE(view.executeEnabled);
    EXPECT_FALSE(window.HasErrors());
    std::vector<std::string> expected;
    if (!c.error.empty()) {
        std::string error = c.error;
        if (const auto at = error.find("%F"); at != std::string::npos)
            error.replace(at, 2, window.Folder().Path() + "uh.so");
        expected.push_back(kPluginFailure + error);
    }
    EXPECT_EQ(Messages(), expected);
    EXPECT_FALSE(demo.HasTable("customer"));
    EXPECT_EQ(demo.Version(), "1.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginRefusalTest,
    testing::Values(PluginCase{"EventZeroVetoes", PR_TEST_UPDATE_HANDLER, "0", ""},
                    PluginCase{"NoPluginResource", nullptr, nullptr,
                               pr::resources::ENotFound("PatchVerifier").what()},
                    PluginCase{"LibraryFailsToLoad", "text", nullptr,
                               "Невдалось завантажити бiблiотеку %F"},
                    PluginCase{"MissingExport", PR_TEST_UPDATE_HANDLER_PARTIAL, nullptr,
                               "Невдалося отримати адресу метода HandleEvent"},
                    PluginCase{"HandlerRaises", PR_TEST_UPDATE_HANDLER, nullptr,
                               "\r\nВалідація викликала неочікувану помилку:\r\nuh: the data "
                               "do not fit",
                               "0"},
                    PluginCase{"HandlerRaisesANonException", PR_TEST_UPDATE_HANDLER, nullptr,
                               "\r\nВалідація викликала неочікувану помилку:\r\nan exception "
                               "of an unknown kind",
                               "0!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostRunTest, WithoutVerificationThePluginIsNeverTouched) {
    TcPatchExecutor window(TRunMode::FastWindow(), &view,
                           demo.Build("IsNeedVerify=0\n", PR_TEST_UPDATE_HANDLER));
    ::setenv("UH_VETO", "0", 1);
    for (uint8_t event = 0; event <= 5; ++event)
        EXPECT_TRUE(window.Plugin().HandleEvent(event, false));
    EXPECT_TRUE(window.VerifyData());
    EXPECT_FALSE(fs::exists(window.Folder().Path() + "uh.so"));
    EXPECT_EQ(PluginLog(), "");
}

TEST_F(HostRunTest, PluginStopsTheRunBeforeAFolder) {
    ::setenv("UH_VETO", "2", 1);
    TcPatchExecutor window(TRunMode::FastWindow(), &view,
                           demo.Build("IsNeedVerify=1\n", PR_TEST_UPDATE_HANDLER));
    ASSERT_TRUE(window.Prepare(false));
    window.Execute();

    EXPECT_TRUE(window.IsRunStarted());
    EXPECT_TRUE(window.HasErrors());
    EXPECT_FALSE(demo.HasTable("customer"));
    EXPECT_EQ(PluginLog(), "connect " + db.User() + "/" + db.Password() +
                               "@\nevent 0 0 -1\nevent 1 1 -1\nevent 2 1 -1\nevent 3 0 -1\n"
                               "event 4 0 -1\n");
    std::string archive;
    window.GetResultFileName(archive);
    bool reported = false;
    for (const auto& [name, text] : runtest::ResultEntries(archive)) {
        reported = reported || text.find("Помилки перевiрки даних") != std::string::npos;
        EXPECT_EQ(text.find(db.Password()), std::string::npos) << name;
    }
    EXPECT_TRUE(reported);

    // The failure as the window presents it: no backup was taken nor restored.
    EXPECT_EQ(Messages(), std::vector<std::string>{"При модифікації виникли помилки."});
    EXPECT_EQ(view.status, "При модифікації виникли помилки.");
    EXPECT_TRUE(view.IsDetailsPressed());
    EXPECT_FALSE(view.detailsEnabled);
    EXPECT_FALSE(view.executeEnabled);
    EXPECT_EQ(view.page, TExecutorPage::Log);
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "Резервне копіювання не виконано."),
              view.log.end());
    EXPECT_EQ(view.log.back(),
              "Для подолання проблеми передайте файл " + archive + " до технічної підтримки.");
    for (const auto& line : view.log)
        EXPECT_EQ(line.find(db.Password()), std::string::npos) << line;

    // Leaving without saving asks first; "Вихід" leaves.
    hook.AnswerResult(kLeaveExitResult);
    EXPECT_TRUE(window.CloseQuery());
    EXPECT_EQ(hook.Shown().back().Buttons,
              (std::vector<TMsgButtonInfo>{kLeaveSaveButton, kLeaveExitButton}));
}

// An error raised inside the run (here the free-space check without a server folder) is a
// failure like any other; the error file can then be saved.
TEST_F(HostRunTest, ARaisedErrorFailsTheRunAndTheErrorFileCanBeSaved) {
    testsupport::WriteFile(demo.Registry(), testsupport::ServerRegistry(""));
    TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build());
    ASSERT_TRUE(window.Prepare(false));
    window.Execute();

    EXPECT_TRUE(window.HasErrors());
    std::string archive;
    window.GetResultFileName(archive);
    const auto entries = runtest::ResultEntries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, "Error.txt");
    EXPECT_EQ(entries[0].second.rfind("TfrmPatchExecutor.IsHaveFreeSpaceForModification: "
                                      "SOFTWARE\\Mirelta\\InstalledComponents\\SERVER\\PATH = "
                                      "NULL (runner\\cFreeSpaceCheck, line ",
                                      0),
              0u)
        << entries[0].second;

    // "Зберегти" at the reminder, then the save dialog cancelled: the window stays.
    hook.AnswerResult(kLeaveSaveResult).AnswerCancel();
    EXPECT_FALSE(window.CloseQuery());
    EXPECT_FALSE(window.Log().IsErrorFileSaved());

    const std::string target = (demo.Dir() / "saved" / "error.out").string();
    hook.AnswerSavePath(target).AnswerResult(msg_result::OK); // create the missing folder
    const std::size_t before = hook.Shown().size();
    window.SaveLogClicked();
    EXPECT_TRUE(window.Log().IsErrorFileSaved());
    EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(archive));
    EXPECT_EQ(view.log.back(), "Файл помилки збережено в " + target); // no backup to claim
    std::vector<std::string> waits;
    for (std::size_t i = before; i < hook.Shown().size(); ++i)
        if (hook.Shown()[i].What != TShownDialog::Message &&
            hook.Shown()[i].What != TShownDialog::SaveFile)
            waits.push_back(hook.Shown()[i].Text);
    EXPECT_EQ(waits, (std::vector<std::string>{"Збереження архівної копії...",
                                               "Збереження файлу помилки...", ""}));

    const std::size_t shown = hook.Shown().size();
    EXPECT_TRUE(window.CloseQuery());
    EXPECT_EQ(hook.Shown().size(), shown); // saved once: no reminder
}

// The server's folder on a file system without free space: the refusal is logged, shown and
// kept as the failure's reason, and the package is not run.
TEST_F(HostRunTest, NotEnoughSpaceFailsTheRunBeforeThePackage) {
    testsupport::WriteFile(demo.Registry(), testsupport::ServerRegistry("/proc"));
    TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build());
    ASSERT_TRUE(window.Prepare(false));
    window.Execute();

    EXPECT_TRUE(window.HasErrors());
    EXPECT_FALSE(demo.HasTable("customer"));
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string& refusal = messages[0];
    EXPECT_EQ(refusal.rfind("Не вистачає місця на диску /proc/ для розпакування файлiв "
                            "модифiкацiї\r\nНеобхідно: ",
                            0),
              0u)
        << refusal;
    EXPECT_TRUE(refusal.ends_with(" Mb\r\nДоступно: 0 Mb")) << refusal;
    EXPECT_EQ(messages[1], "При модифікації виникли помилки.");
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), refusal), view.log.end());
    std::string archive;
    window.GetResultFileName(archive);
    const auto entries = runtest::ResultEntries(archive);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Error.txt", refusal}));
}

// The engine keeps its logs for the whole process, as a program runs one patch; ctest runs
// every test in a process of its own.
TEST_F(HostRunTest, ASuccessfulRunReportsAndCloses) {
    TcPatchExecutor window(TRunMode::FastWindow(), &view, demo.Build());
    ASSERT_TRUE(window.Prepare(false));
    window.Execute();

    EXPECT_FALSE(window.HasErrors());
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_TRUE(view.hidden);
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Модифікація успішно виконана"});
    EXPECT_TRUE(window.CloseQuery());
}

} // namespace

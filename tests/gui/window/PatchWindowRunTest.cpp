// The patch window driving real runs against a real database: readiness, success, failure,
// the error file and the leave reminder.
#include "SharedCode6/Lib/gui/fMessageDlg.h"
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "runner/gui/fChangeLoginPassw.h"
#include "runner/gui/uQtDialogs.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/window/WindowRunSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using windowtest::TWindowRun;

// The status line and first log line of a run that is ready to go.
const std::string kReady = "Все готово для оновлення КРТ до версії 1.0.0.2";
const std::string kFailed = "При модифікації виникли помилки.";
// Shown instead of kFailed when the run had a silent backup and restored it.
const std::string kFailedAndRestored =
    "При модифікації виникли помилки!\r\nБазу данних успішно відновлено з резервної копії.";
const std::string kSuccess = "Модифікація успішно виконана";
// The confirmation a user meets when leaving a failed run before saving the error file.
const std::string kLeaveReminder =
    "Увага!\r\nПри модифікації виникли помилки.\r\nПісля виходу з програми журнал виконання "
    "модифікації буде видалено, тому\r\nрекомендується зберегти файл помилки зараз.";

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// Splits the log widget's plain text on '\n'. An empty log still yields one empty line.
std::vector<std::string> LogLines(TfrmPatchExecutor& window) {
    std::vector<std::string> lines;
    for (const QString& line : window.memLog()->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(line.toStdString());
    return lines;
}

// Waits up to 60 s and returns only standard output. A process that fails to start or runs over
// time yields whatever was read, possibly nothing.
std::string QProcessOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput().toStdString();
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Prepares the run and shows the window as start-up does.
void PrepareAndShow(TWindowRun& run, bool expectReady = true) {
    // Prepare(false) must return expectReady. A failing ASSERT here returns only from this helper,
    // not from the calling test.
    ASSERT_EQ(run.Executor().Prepare(false), expectReady);
    run.Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.Window()));
}

// Presses "Виконати" from inside the window's modal display; answers once the display ended
// or, for a run that keeps the window open, once the run is over.
void ExecuteInModalWindow(TWindowRun& run) {
    // The zero-delay timer fires only once ShowModal's event loop runs, so the click happens
    // inside the modal display. A successful run hides the window itself; one that leaves it
    // visible is closed here so that ShowModal can return. `ended` proves the callback actually
    // ran.
    bool ended = false;
    QTimer::singleShot(0, &run.Window(), [&run, &ended] {
        QTest::mouseClick(run.Window().ExecuteButton(), Qt::LeftButton);
        ended = true;
        if (run.Window().isVisible())
            run.Window().CloseWindow();
    });
    run.Window().ShowModal();
    ASSERT_TRUE(ended);
}

class PatchWindowRun : public testing::Test {
  protected:
    void SetUp() override { guitest::App(); }
};

struct ReadinessCase {
    const char* name;
    // The version the database reports before the run.
    std::string installed;
    bool ready;
    std::string message; // as the run host words it
};

void PrintTo(const ReadinessCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchWindowReadiness : public PatchWindowRun,
                             public testing::WithParamInterface<ReadinessCase> {};

TEST_P(PatchWindowReadiness, StatusLineLogAndExecuteButton) {
    const ReadinessCase& c = GetParam();
    // The hook collects message dialogs; preparing must raise none, whether or not the version is
    // in range.
    TDialogTestHook hook;
    windowtest::TRunOptions options;
    options.Installed = c.installed;
    TWindowRun run(windowtest::GoodScripts(), std::move(options));
    PrepareAndShow(run, c.ready);
    TfrmPatchExecutor& window = run.Window();
    EXPECT_EQ(window.windowTitle().toStdString(), "Оновлення КРТ");
    EXPECT_EQ(Text(window.lblCaption()), "Комплекс КРТ\nверсія 1.0.0.2");
    EXPECT_EQ(Text(window.lblDetail()), "- довідник клієнтів\n- огляд клієнтів");
    QString status = QString::fromStdString(c.message);
    // The status label shows the message on one line, each CRLF becoming a space. GetLogText keeps
    // the CRLFs and adds one at the end, and the log widget shows '\n' instead.
    EXPECT_EQ(window.lblStatus()->text(),
              status.replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    EXPECT_EQ(window.ExecuteButton()->isEnabled(), c.ready);
    EXPECT_FALSE(window.IsDetailsPressed());
    std::string log;
    run.Executor().GetLogText(log);
    EXPECT_EQ(log, c.message + "\r\n");
    EXPECT_EQ(window.memLog()->toPlainText(), QString::fromStdString(c.message).replace(
                                                  QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(hook.MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PatchWindowReadiness,
    testing::Values(ReadinessCase{"InRange", "1.0.0.0", true, kReady},
                    ReadinessCase{"AtTarget", "1.0.0.2", false,
                                  "Поточна версія \"1.0.0.2\" продукту не потрапляє \r\nв діапазон "
                                  "модифікації \"1.0.0.0 - 1.0.0.2\""}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused schema password brings up the credentials dialog with the schema user and an
// empty password; the right password typed there connects.
TEST_F(PatchWindowRun, RefusedPasswordIsAskedForInTheCredentialsDialog) {
    windowtest::TRunOptions options;
    options.SchemePassword = "wrong";
    TWindowRun run(windowtest::GoodScripts(), std::move(options));
    // Real Qt dialogs are installed only around Prepare, and the previous backend is restored
    // before any check can fail.
    const auto previous = TDialogs::SetBackend(std::make_shared<TQtDialogBackend>());
    std::string user, password;
    guitest::ModalDriver driver(
        guitest::OnModal<TfrmChangeLoginPassw>([&](TfrmChangeLoginPassw& dialog) {
            user = dialog.edtUser()->text().toStdString();
            password = dialog.edtPassword()->text().toStdString();
            // The correct password comes from the scratch database.
            QTest::keyClicks(dialog.edtPassword(), QString::fromStdString(run.Db().Password()));
            QTest::mouseClick(dialog.btnApply(), Qt::LeftButton);
        }));
    const bool ready = run.Executor().Prepare(false);
    TDialogs::SetBackend(previous);
    // Done confirms the credentials dialog actually appeared.
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(user, run.Db().User());
    EXPECT_EQ(password, "");
    EXPECT_TRUE(ready);
    EXPECT_TRUE(run.Window().ExecuteButton()->isEnabled());
}

TEST_F(PatchWindowRun, SuccessTellsTheUserAndClosesTheWindow) {
    TDialogTestHook hook;
    TWindowRun run(windowtest::GoodScripts());
    PrepareAndShow(run);
    ExecuteInModalWindow(run);

    EXPECT_FALSE(run.Window().isVisible());
    EXPECT_EQ(hook.MessageTexts(), std::vector<std::string>{kSuccess});
    // The success message is the last dialog shown, and it is of type Information.
    EXPECT_EQ(hook.Shown().back().Type, TMsgDlgType::Information);
    EXPECT_EQ(run.InstalledVersion(), "1.0.0.2");
    // The count query succeeding with 1 shows that the scripts' objects exist, not just the new
    // version.
    EXPECT_EQ(run.Db().Admin().Scalar("select count(*) from customer_overview"), "1");
    // After success, Execute stays disabled, so the run cannot be started again.
    EXPECT_FALSE(run.Window().ExecuteButton()->isEnabled());
}

// A window run started without -fast takes the silent backup before the patch (here on a cluster
// of its own, whose server the backup stops and starts): the archive holds the cluster, unzip
// accepts it, and it goes with the window.
TEST_F(PatchWindowRun, AWindowRunTakesTheSilentBackupFirst) {
    TDialogTestHook hook;
    testsupport::ScratchPgCluster cluster("window");
    windowtest::TRunOptions options;
    options.BackupCluster = &cluster;
    std::string archive;
    {
        // The inner scope ends the run, so the test can afterwards check that the archive went
        // with it.
        TWindowRun run(windowtest::GoodScripts(), std::move(options));
        PrepareAndShow(run);
        ExecuteInModalWindow(run);

        EXPECT_EQ(hook.MessageTexts(), std::vector<std::string>{kSuccess});
        EXPECT_EQ(run.InstalledVersion(), "1.0.0.2");
        std::string log;
        run.Executor().GetLogText(log);
        for (const char* line :
             {"Підготовка до резервного копіювання успішно завершена",
              "Запуск серверу БД виконано успішно", "Підготовано резервну копію БД."})
            EXPECT_NE(log.find(std::string(line) + "\r\n"), std::string::npos) << line;
        // The archive lies in the executor's working folder under a fixed name.
        archive = run.Executor().Folder().Path() + "UpdateBackup.bkp";
        // zipinfo lists entry names without the leading '/', so the first character is dropped.
        // Example: /tmp/x/data becomes tmp/x/data.
        const std::string data = cluster.DataDir().string().substr(1);
        const std::string listed =
            QProcessOutput("zipinfo", {"-1", QString::fromStdString(archive)});
        EXPECT_NE(listed.find(data + "/PG_VERSION\n"), std::string::npos);
        EXPECT_NE(listed.find(data + "/global/pg_control\n"), std::string::npos);
        // backup.inf must be the last entry of the archive.
        EXPECT_TRUE(listed.ends_with("\nbackup.inf\n"));
        // unzip -t tests the archive without extracting it; exit code 0 means it found no errors.
        EXPECT_EQ(QProcess::execute("unzip", {"-tq", QString::fromStdString(archive)}), 0);
    }
    EXPECT_FALSE(fs::exists(archive));
}

// Everything in the database as pg_dump writes it, without the key it draws for each dump.
std::string Dump(const testsupport::ScratchPgCluster& cluster, const std::string& database) {
    const auto& info = cluster.Info();
    // Connects through the cluster's socket directory and port as its admin user, dumping one
    // database.
    const std::string dump = QProcessOutput(
        "/usr/lib/postgresql/15/bin/pg_dump",
        {"-h", QString::fromStdString(info.socketDir), "-p", QString::number(info.port), "-U",
         QString::fromStdString(info.adminUser), QString::fromStdString(database)});
    std::string kept;
    // Rebuilds the dump line by line with '\n' after each kept line, so two dumps of unchanged
    // data compare equal.
    for (std::size_t at = 0; at < dump.size();) {
        // npos when the last line has no newline; min clamps it to the size, and `at` then moves
        // past the end and ends the loop.
        const std::size_t end = std::min(dump.find('\n', at), dump.size());
        const std::string line = dump.substr(at, end - at);
        if (!line.starts_with("\\restrict ") && !line.starts_with("\\unrestrict "))
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

// A window run whose second folder fails puts the database back from the silent backup, exactly
// as it was before the run, and says so.
TEST_F(PatchWindowRun, AFailedRunIsPutBackFromTheSilentBackup) {
    TDialogTestHook hook;
    testsupport::ScratchPgCluster cluster("winrestore");
    windowtest::TRunOptions options;
    options.BackupCluster = &cluster;
    TWindowRun run(windowtest::FailingScripts(), std::move(options));
    // The baseline the restore must reproduce exactly.
    const std::string before = Dump(cluster, run.Db().Name());
    // Guards against a meaningless baseline: the database must already hold dict_setting.
    ASSERT_NE(before.find("dict_setting"), std::string::npos);
    PrepareAndShow(run);
    // The click returns only after the failing run and its restore are over, so the checks below
    // see the final state.
    QTest::mouseClick(run.Window().ExecuteButton(), Qt::LeftButton);

    EXPECT_EQ(hook.MessageTexts(), std::vector<std::string>{kFailedAndRestored});
    EXPECT_EQ(Dump(cluster, run.Db().Name()), before);
    // The installed version stays at what it was before the run.
    EXPECT_EQ(run.InstalledVersion(), "1.0.0.0");
    const std::vector<std::string> log = LogLines(run.Window());
    EXPECT_TRUE(Contains(log, "Відновлення з резервної копії успішно завершено"));
    EXPECT_TRUE(run.Window().IsDetailsPressed());
}

// Tries to leave while the run reports its steps.
class TLeavingWindow : public TfrmPatchExecutor {
  public:
    // On the first progress step while shown, asks the window to close and records whether it is
    // still visible right after.
    void ProgressText(TProgressSlot slot, const std::string& text, int32_t position) override {
        TfrmPatchExecutor::ProgressText(slot, text, position);
        if (!tried && isVisible()) {
            tried = true;
            close();
            stayedOpen = isVisible();
        }
    }
    bool tried = false;
    bool stayedOpen = false;
};

TEST_F(PatchWindowRun, StaysOpenWhenAskedToCloseDuringTheRun) {
    TDialogTestHook hook;
    windowtest::TRunOptions options;
    auto window = std::make_unique<TLeavingWindow>();
    TLeavingWindow& leaving = *window;
    // The window is moved into the options, so the test keeps a reference in order to read its
    // flags afterwards.
    options.Window = std::move(window);
    TWindowRun run(windowtest::GoodScripts(), std::move(options));
    PrepareAndShow(run);
    ExecuteInModalWindow(run);
    EXPECT_TRUE(leaving.tried);
    // The close request during the run must be refused, and the run still succeeds.
    EXPECT_TRUE(leaving.stayedOpen);
    EXPECT_EQ(hook.MessageTexts(), std::vector<std::string>{kSuccess});
    EXPECT_EQ(run.InstalledVersion(), "1.0.0.2");
}

// A failed run: the failure is shown, the result page stays open with the toggle pressed and
// locked, and the log names the result archive for the support team.
class FailedRun : public PatchWindowRun {
  protected:
    void SetUp() override {
        PatchWindowRun::SetUp();
        // Each test starts from a run of FailingScripts that has already failed.
        run_ = std::make_unique<TWindowRun>(windowtest::FailingScripts());
        PrepareAndShow(*run_);
        // This hook lives only for the click, so the dialogs raised by the failure are kept in
        // failureDialogs_ and tests install their own hooks for later ones.
        TDialogTestHook hook;
        QTest::mouseClick(Window().ExecuteButton(), Qt::LeftButton);
        failureDialogs_ = hook.MessageTexts();
    }

    TfrmPatchExecutor& Window() { return run_->Window(); }
    // The final log line names the result archive by its full path.
    std::string SupportLine() const {
        return "Для подолання проблеми передайте файл " + run_->ResultArchive() +
               " до технічної підтримки.";
    }
    // Asks to leave; answers whether the window closed.
    bool Leave() {
        // Exit asks the window to close; any reminder or save dialog is answered inside click().
        Window().btnExit()->click();
        return !Window().isVisible();
    }

    std::unique_ptr<TWindowRun> run_;
    std::vector<std::string> failureDialogs_;
};

TEST_F(FailedRun, ShowsTheResultPageLockedWithTheSupportLine) {
    EXPECT_EQ(failureDialogs_, std::vector<std::string>{kFailed});
    EXPECT_TRUE(Window().isVisible());
    // The log page stays up with details pressed and the toggle disabled, so the user cannot hide
    // the log.
    EXPECT_EQ(Window().CurrentPage(), TExecutorPage::Log);
    EXPECT_TRUE(Window().IsDetailsPressed());
    EXPECT_FALSE(Window().DetailsButton()->isEnabled());
    EXPECT_FALSE(Window().ExecuteButton()->isEnabled());
    EXPECT_EQ(Text(Window().lblStatus()), kFailed);
    EXPECT_TRUE(Window().pnlStatus()->isVisible());
    // Started with -fast: no backup, so the database keeps what the run did before it failed.
    EXPECT_EQ(run_->Db().Admin().Scalar("select count(*) from customer"), "1");

    const std::vector<std::string> log = LogLines(Window());
    ASSERT_FALSE(log.empty());
    // The log starts with the readiness line from Prepare and ends with the support line.
    EXPECT_EQ(log.front(), kReady);
    EXPECT_EQ(log.back(), SupportLine());
    EXPECT_TRUE(Contains(log, kFailed));
    EXPECT_TRUE(fs::exists(run_->ResultArchive()));
}

TEST_F(FailedRun, SavesTheErrorFileWhereTheUserChooses) {
    // A subfolder of the run's folder, created beforehand because the save dialog only chooses a
    // path.
    const fs::path target = run_->Dir() / "saved" / "patch.pdt.out";
    fs::create_directories(target.parent_path());
    TDialogTestHook hook;
    // The hook answers the save dialog with this path.
    hook.AnswerSavePath(target.string());
    Window().btnSaveLog()->click();

    ASSERT_TRUE(fs::exists(target));
    // The saved error file must be a byte-for-byte copy of the result archive.
    EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(run_->ResultArchive()));
    ASSERT_FALSE(hook.Shown().empty());
    const TShownDialog& save = hook.Shown().front();
    EXPECT_EQ(save.What, TShownDialog::SaveFile);
    EXPECT_EQ(save.Title, "Збереження файлу помилку");
    EXPECT_EQ(save.FileName, "patch.pdt.out");
    EXPECT_TRUE(Contains(LogLines(Window()), "Файл помилки збережено в " + target.string()));
    // Marked as saved, which lets a later leave skip the reminder.
    EXPECT_TRUE(run_->Executor().Log().IsErrorFileSaved());
}

// The leave reminder answered without leaving: the save dialog cancelled, or the reminder
// closed without a button. The window stays open and asks again at the next attempt.
struct LeaveCase {
    const char* name;
    // The reminder result the hook returns. kLeaveSaveResult picks Save, and with no save path
    // given to the hook, the save dialog that follows counts as cancelled.
    int32_t answer;
};

void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedRunLeave : public FailedRun, public testing::WithParamInterface<LeaveCase> {};

TEST_P(FailedRunLeave, StaysOpenAndAsksAgain) {
    TDialogTestHook hook;
    // The first attempt uses the case's answer and must leave the window open.
    hook.AnswerResult(GetParam().answer);
    EXPECT_FALSE(Leave());
    ASSERT_FALSE(hook.Shown().empty());
    const TShownDialog& reminder = hook.Shown().front();
    EXPECT_EQ(reminder.Text, kLeaveReminder);
    EXPECT_EQ(reminder.Type, TMsgDlgType::Confirmation);
    // Exactly two buttons, Save then Exit, in that order.
    EXPECT_EQ(reminder.Buttons, (std::vector<TMsgButtonInfo>{kLeaveSaveButton, kLeaveExitButton}));

    // The second attempt answers Exit. The reminder shows again because nothing was saved, which
    // makes two reminders in total.
    hook.AnswerResult(kLeaveExitResult);
    EXPECT_TRUE(Leave());
    const std::vector<std::string> shown = hook.MessageTexts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), kLeaveReminder), 2);
}

INSTANTIATE_TEST_SUITE_P(Answers, FailedRunLeave,
                         testing::Values(LeaveCase{"SaveCancelled", kLeaveSaveResult},
                                         LeaveCase{"DialogClosed", msg_result::Closed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FailedRun, LeavesWithoutReminderOnceTheErrorFileIsSaved) {
    TDialogTestHook hook;
    hook.AnswerSavePath((run_->Dir() / "patch.pdt.out").string());
    Window().btnSaveLog()->click();
    // Once the error file is saved, leaving shows no reminder at all.
    EXPECT_TRUE(Leave());
    EXPECT_TRUE(hook.MessageTexts().empty());
}

// The Qt dialogs, with the save-file dialog answered in advance.
class TQtDialogsSavingTo : public TQtDialogBackend {
  public:
    // Real Qt dialogs for everything except saving: AskSaveFile returns the preset path, and an
    // empty preset counts as cancel.
    explicit TQtDialogsSavingTo(std::string path) : path_(std::move(path)) {}
    bool AskSaveFile(const TSaveFileRequest&, std::string& path) override {
        path = path_;
        return !path_.empty();
    }

  private:
    std::string path_;
};

// The reminder as the user meets it: Escape has no target there; the hot keys of "&Зберегти"
// (P) and "&Вихід" (D) press their buttons.
struct ReminderKeyCase {
    const char* name;
    Qt::Key key;
    // Whether the save dialog is answered with a path; `closed` is the expected outcome of
    // leaving.
    bool saveChosen;
    bool closed;
};

void PrintTo(const ReminderKeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedRunReminderKeys : public FailedRun,
                              public testing::WithParamInterface<ReminderKeyCase> {};

TEST_P(FailedRunReminderKeys, PressTheirButtons) {
    const ReminderKeyCase& c = GetParam();
    const fs::path target = run_->Dir() / "patch.pdt.out";
    const auto previous = TDialogs::SetBackend(
        std::make_shared<TQtDialogsSavingTo>(c.saveChosen ? target.string() : ""));
    std::vector<std::string> seen;
    guitest::ModalDriver driver(guitest::OnModal<TfrmMessageDlg>([&](TfrmMessageDlg& dialog) {
        seen.push_back(dialog.ShownText().toStdString());
        QTest::keyClick(dialog.Button(0), Qt::Key_Escape);
        // The reminder must still be visible after Escape before the hot key is sent.
        EXPECT_TRUE(dialog.isVisible());
        // c.key then picks a button: P saves and leaves only if the save got a path, D leaves
        // without saving.
        QTest::keyClick(dialog.Button(0), c.key);
    }));
    const bool closed = Leave();
    TDialogs::SetBackend(previous);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(fs::exists(target), c.saveChosen);
    // The save dialog goes through the backend override, not the driver, so the driver sees only
    // the reminder, exactly once.
    ASSERT_EQ(seen.size(), 1u);
    // rfind from position 0 checks that the shown text starts with "Увага!".
    EXPECT_EQ(seen.front().rfind("Увага!", 0), 0u);
}

// Exit leaves without a file, SaveChosen writes the target and leaves, and SaveCancelled writes
// nothing and stays open.
INSTANTIATE_TEST_SUITE_P(Keys, FailedRunReminderKeys,
                         testing::Values(ReminderKeyCase{"Exit", Qt::Key_D, false, true},
                                         ReminderKeyCase{"SaveChosen", Qt::Key_P, true, true},
                                         ReminderKeyCase{"SaveCancelled", Qt::Key_P, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The silent backup's own decisions around a run: not wanted, the file-choice dialog and its
// refusals, a preparation that fails, the copy and the archive's deletion.
#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "runner/host/cUpdatePatchHelpers.h"
#include "tests/backup/BackupSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using backuptest::TRecordingParams;

// Executor whose only state is Wanted, which IsBackupWanted answers; every other call succeeds or
// does nothing, so a test sees only the helper's own decisions around a run.
class TWantingExecutor : public IPatchExecutor {
  public:
    void SetBackupWanted(bool wanted) override { Wanted = wanted; }
    bool IsBackupWanted() override { return Wanted; }
    void GetResultFileName(std::string&) override {}
    void GetLogText(std::string&) override {}
    bool HasErrors() override { return false; }
    bool Prepare(bool) override { return true; }
    void Execute() override {}
    // Defaults to true, so tests that leave it alone exercise a wanted backup.
    bool Wanted = true;
};

class SilentBackup : public testing::Test {
  protected:
    // Members are built before this body runs, so the registry variable already names the file
    // written here.
    SilentBackup() {
        // No server is installed: every preparation fails before it looks for a database.
        testsupport::WriteFile(dir / "registry.ini", "");
    }
    // Each call builds a new helper on the fixture's shared params and executor; folder is where
    // the default archive goes, and a non-empty archive is a caller-named path.
    std::unique_ptr<TSilentBackupHelper> Helper(const std::string& folder,
                                                const std::string& archive = {}) {
        return std::make_unique<TSilentBackupHelper>(
            std::make_shared<backuptest::TTestConnect>("app", "secret"), params, executor, nullptr,
            folder, archive);
    }
    // The fixture never creates this folder, so its absence after a test shows the helper did not
    // make it.
    std::string Folder() const { return dir.path().string() + "/run/"; }

    // Declared before registry, whose initializer reads this path; members initialize in
    // declaration order.
    testsupport::TempDir dir;
    testsupport::ScopedEnv registry{"PATCHRUNNER_REGISTRY", (dir / "registry.ini").string()};
    std::shared_ptr<TRecordingParams> params = std::make_shared<TRecordingParams>();
    TWantingExecutor executor;
    // Records each dialog the helper shows and answers with what a test queued, so an answer must
    // be queued before the call that shows the dialog.
    TDialogTestHook hook;
};

TEST_F(SilentBackup, NotWantedDoesNothingAndSucceeds) {
    // With the backup not wanted, every stage reports success without touching the folder, the log
    // or any dialog.
    executor.Wanted = false;
    auto helper = Helper(Folder());
    EXPECT_TRUE(helper->PrepareBackup());
    EXPECT_TRUE(helper->ExecuteBackup());
    EXPECT_TRUE(helper->RestoreBackup());
    EXPECT_FALSE(helper->CopyBackup((dir / "copy.bkp").string())) << "there is nothing to copy";
    EXPECT_TRUE(hook.Shown().empty());
    EXPECT_TRUE(params->Lines.empty());
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_FALSE(fs::exists(dir / "copy.bkp"));
}

// The default archive's folder can be written: the preparation's failure is not the folder's,
// and the run does not start.
TEST_F(SilentBackup, AFailedPreparationKeepsTheRunFromStarting) {
    auto helper = Helper(Folder());
    EXPECT_FALSE(helper->PrepareBackup());
    // The empty registry makes the first recorded error the no-server message, not a folder one.
    EXPECT_EQ(params->Errors.front(), "На даному компьютері не встановлений сервер Oracle");
    EXPECT_TRUE(hook.Shown().empty()) << "no other place is offered";
    // Unlike the not-wanted case, where RestoreBackup answers true, a failed preparation leaves it
    // false.
    EXPECT_FALSE(helper->RestoreBackup()) << "nothing was restored";
}

// A folder that cannot be written is named, and another file is offered.
TEST_F(SilentBackup, AnUnwritableFolderOffersAnotherFile) {
    // This path cannot be created, so the folder check fails and the user is asked for another
    // file.
    auto helper = Helper("/proc/no-such/");
    // The cancel is queued before PrepareBackup, so the save dialog returns cancelled and the
    // preparation fails.
    hook.AnswerCancel();
    EXPECT_FALSE(helper->PrepareBackup());
    ASSERT_EQ(hook.Shown().size(), 2u);
    EXPECT_EQ(hook.Shown()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(hook.Shown()[0].Text,
              "Директорiя \"/proc/no-such/\" не icнyє або вона недоступна для запису.\r\nОберiть "
              "директорiю для збереження файла резевної копiї.");
    // The save dialog opens in the refused folder with the default name UpdateBackup.bkp and a
    // filter of bkp archives or all files.
    const TShownDialog& save = hook.Shown()[1];
    EXPECT_EQ(save.What, TShownDialog::SaveFile);
    EXPECT_EQ(save.Folder, "/proc/no-such/");
    EXPECT_EQ(save.FileName, "UpdateBackup.bkp");
    EXPECT_EQ(save.Filter, "Архіви БД (*.bkp)|*.bkp|Всі файли (*.*)|*.*");
    EXPECT_EQ(save.DefaultExt, "bkp");
}

// One row per answer to the save dialog; messages lists, in order, the message texts that answer
// must show.
struct ChoiceCase {
    const char* name;
    const char* chosen; // %D: the test's folder; null: cancelled
    bool accepted;
    std::vector<std::string> messages;
};

// Lets gtest print the case's name in failure output instead of the struct's bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentBackupChoice : public SilentBackup, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(SilentBackupChoice, TheChosenFileOrTheReasonItIsRefused) {
    const ChoiceCase& c = GetParam();
    auto helper = Helper(Folder());
    std::string chosen;
    if (c.chosen) {
        chosen = c.chosen;
        // A leading "%D" is swapped for the temp folder, so "%D/backup.BKP" becomes "<temp
        // folder>/backup.BKP".
        if (chosen.rfind("%D", 0) == 0)
            chosen = dir.path().string() + chosen.substr(2);
        hook.AnswerSavePath(chosen);
    } else {
        hook.AnswerCancel();
    }
    EXPECT_EQ(helper->ChooseArchiveFile(), c.accepted);
    EXPECT_EQ(hook.MessageTexts(), c.messages);
    // A refused or cancelled choice keeps the default, Folder() + "UpdateBackup.bkp"; an accepted
    // one replaces it with exactly the chosen path.
    EXPECT_EQ(helper->Backup().ArchiveName(), c.accepted ? chosen : Folder() + "UpdateBackup.bkp");
    if (c.accepted) {
        // In the NewFolder case chosen/place did not exist before, so accepting the file creates
        // its folder.
        EXPECT_TRUE(fs::is_directory(fs::path(chosen).parent_path()));
    }
}

// CapitalExtension shows the extension check tells letter case apart, so ".BKP" is refused;
// Cancelled shows no message at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SilentBackupChoice,
    testing::Values(ChoiceCase{"Cancelled", nullptr, false, {}},
                    ChoiceCase{"CapitalExtension",
                               "%D/backup.BKP",
                               false,
                               {"Операцію перервано. Розширення файла має бути .bkp"}},
                    ChoiceCase{
                        "UnwritableFolder",
                        "/proc/no-such/backup.bkp",
                        false,
                        {"Директорiя \"/proc/no-such/\" не icнyє або вона недоступна для "
                         "запису.\r\nОберiть директорiю для збереження файла резевної копiї."}},
                    ChoiceCase{"NewFolder", "%D/chosen/place/backup.bkp", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The helper lives in the inner block, so its destruction at the closing brace is what removes the
// chosen archive.
TEST_F(SilentBackup, TheCopyReplacesAndTheArchiveGoesWithTheHelper) {
    const std::string chosen = (dir / "elsewhere/backup.bkp").string();
    {
        auto helper = Helper(Folder());
        hook.AnswerSavePath(chosen);
        ASSERT_TRUE(helper->ChooseArchiveFile());
        // No run takes place, so the test writes the archive's content at the chosen path itself.
        testsupport::WriteFile(chosen, "the archive");
        // An older file at the copy's place is overwritten, not refused.
        testsupport::WriteFile(dir / "copy.bkp", "an older copy");
        EXPECT_TRUE(helper->CopyBackup((dir / "copy.bkp").string()));
        EXPECT_EQ(testsupport::ReadFile(dir / "copy.bkp"), "the archive");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "copy.bkp").c_str(), &st), 0);
        // The copy's permission bits are owner read and write only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(chosen)) << "deleted where it was chosen to be";
}

// An archive the caller names (an unattended run's) is never put over what is at its place, no
// other place is asked for, and it stays after the run.
TEST_F(SilentBackup, TheCallersArchiveReplacesNothingAndStays) {
    const fs::path file = dir / "file.bkp";
    const fs::path link = dir / "link.bkp";
    testsupport::WriteFile(file, "earlier");
    // A dangling link: the place counts as taken, and the check must not follow it, so nowhere.bkp
    // is never created.
    fs::create_symlink(dir / "nowhere.bkp", link);
    const std::string exists = "\" вже існує. Резервну копію не буде записано поверх нього: "
                               "вкажіть інший файл.";
    // Three refused places: a file, a dangling link, and a missing folder, whose message ends with
    // the failed attempt to create the file there.
    const std::pair<fs::path, std::string> refused[] = {
        {file, "Файл \"" + file.string() + exists},
        {link, "Файл \"" + link.string() + exists},
        {dir / "none" / "new.bkp",
         "Директорiя \"" + (dir / "none").string() +
             "/\" не icнyє або вона недоступна для запису.\r\nОберiть директорiю для "
             "збереження файла резевної копiї.\r\nCannot create file " +
             (dir / "none" / "new.bkp").string() + ": No such file or directory"}};
    for (const auto& [archive, error] : refused) {
        // Errors is cleared and a new helper made for each place, so each comparison sees that
        // place's message alone.
        params->Errors.clear();
        EXPECT_FALSE(Helper(Folder(), archive.string())->PrepareBackup());
        EXPECT_EQ(params->Errors, std::vector<std::string>{error});
    }
    EXPECT_TRUE(hook.Shown().empty());
    EXPECT_EQ(testsupport::ReadFile(file), "earlier");
    EXPECT_FALSE(fs::exists(dir / "nowhere.bkp"));
    EXPECT_FALSE(fs::exists(dir / "none"));
    // The three entries are registry.ini, file.bkp and link.bkp, so nothing made while checking
    // the places remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "no probe left behind";

    // A place that is free passes to the backup's own checks (no server here), and what the
    // backup leaves there stays.
    const std::string archive = (dir / "new.bkp").string();
    {
        // This place is free, so the preparation goes on and fails only for the lack of a server.
        auto helper = Helper(Folder(), archive);
        params->Errors.clear();
        EXPECT_FALSE(helper->PrepareBackup());
        EXPECT_EQ(params->Errors.front(), "На даному компьютері не встановлений сервер Oracle");
        testsupport::WriteFile(archive, "the archive");
    }
    // Unlike a chosen archive, a caller-named one survives the helper's destruction.
    EXPECT_EQ(testsupport::ReadFile(archive), "the archive");
}

} // namespace

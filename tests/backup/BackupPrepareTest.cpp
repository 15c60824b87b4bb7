// The backup's preparation on the shared test cluster (it never stops a server): the logon rule,
// the refusals and their messages.
#include "SharedCode6/Class/cDBBackup.h"
#include "platform/core/InternalCheck.h"
#include "tests/backup/BackupSupport.h"

#include <gtest/gtest.h>

namespace {

using backuptest::TRecordingParams;
using backuptest::TTestConnect;

// The general message that every failed preparation records after its specific one.
const char* const kPrepareFailed = "Підготовка до резервного копіювання завершена з помилками";

class BackupPrepare : public testing::Test {
  protected:
    // The section is keyed by backuptest::kServerKey. Its PATH is the folder that a successful
    // preparation reports in its third log line.
    BackupPrepare() {
        // Commands that would fail loudly if a preparation ever ran them.
        testsupport::WriteFile(dir / "registry.ini",
                               std::string("[") + backuptest::kServerKey +
                                   "]\nPATH=" + backuptest::kServerFolder +
                                   "\nSERVICE_STATUS=false\nSERVICE_START=false\n"
                                   "SERVICE_STOP=false\n");
    }

    std::unique_ptr<TcDBBackup> Backup(std::shared_ptr<TTestConnect> connect) {
        // The progress argument is null: a preparation is run here without a progress object.
        return std::make_unique<TcDBBackup>(nullptr, params, std::move(connect));
    }
    std::string Archive() const { return (dir / "backup.bkp").string(); }

    testsupport::PgDatabase db;
    testsupport::TempDir dir;
    // Both variables point into dir for the fixture's lifetime. The backup reads its registry from
    // this file, and its temporary base is the test folder.
    testsupport::ScopedEnv registry{"PATCHRUNNER_REGISTRY", (dir / "registry.ini").string()};
    testsupport::ScopedEnv temp{"TEMP", dir.path().string()};
    std::shared_ptr<TRecordingParams> params = std::make_shared<TRecordingParams>();
};

struct LogonCase {
    const char* name;
    // Each answer is paired with db.User(). "*" is replaced by db.Password() before the answer is
    // queued.
    std::vector<std::string> answers; // passwords typed, "*" for the right one
    bool canAsk;
    // How many times the connection is expected to ask the user.
    int asked;
    const char* error; // null: prepared
};

void PrintTo(const LogonCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupLogon : public BackupPrepare, public testing::WithParamInterface<LogonCase> {};

// The stored password is refused; the user is asked at most twice over the object's life.
TEST_P(BackupLogon, AtMostThreeAttempts) {
    const LogonCase& c = GetParam();
    // The stored password is "wrong", so the first attempt always fails before any question is
    // asked.
    auto connect = std::make_shared<TTestConnect>(db.User(), "wrong");
    connect->CanAsk = c.canAsk;
    for (const std::string& answer : c.answers)
        connect->Answers.emplace_back(db.User(), answer == "*" ? db.Password() : answer);
    auto backup = Backup(connect);
    EXPECT_EQ(backup->IsPrepare(Archive(), {}), c.error == nullptr);
    EXPECT_EQ(connect->Asked, c.asked);
    EXPECT_EQ(backup->IsPrepared(), c.error == nullptr);
    if (c.error) {
        // A refusal yields exactly two errors: the case's own message, then kPrepareFailed.
        EXPECT_EQ(params->Errors, (std::vector<std::string>{c.error, kPrepareFailed}));
    } else {
        EXPECT_TRUE(params->Errors.empty()) << params->Errors.front();
        EXPECT_EQ(params->Logs.back(), "Підготовка до резервного копіювання успішно завершена");
    }
}

// Traced cases, counting the stored password as attempt one. ThirdRefusalEndsIt: stored, bad1 and
// bad2 all fail, so "*" is never asked for and the count is 2. UserDeclines: the one question has
// no answer. NoOneToAsk: CanAsk is false, so the count is 0. RightOnTheSecondQuestion: the second
// answer is right.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupLogon,
    testing::Values(
        LogonCase{"ThirdRefusalEndsIt",
                  {"bad1", "bad2", "*"},
                  true,
                  2,
                  "Перевищений ліміт правильних спроб підключення"},
        LogonCase{
            "UserDeclines", {}, true, 1, "Користувач відмовився від вводу параметрів підключення"},
        LogonCase{"NoOneToAsk",
                  {},
                  false,
                  0,
                  "В даному режимі немає можливости \r\nотримати логін та пароль користувача"},
        LogonCase{"RightOnTheSecondQuestion", {"bad1", "*"}, true, 2, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupPrepare, EveryStepIsLoggedAndTheArchiveDescribed) {
    auto backup = Backup(std::make_shared<TTestConnect>(db.User(), db.Password()));
    ASSERT_TRUE(backup->IsPrepare(Archive(), "коментар"));
    const auto& logs = params->Logs;
    // The first five log lines are compared exactly. logs[5] is the database information and
    // logs[6] the start of the disk check.
    ASSERT_GE(logs.size(), 8u);
    EXPECT_EQ(
        std::vector<std::string>(logs.begin(), logs.begin() + 5),
        (std::vector<std::string>{
            "Підготовка до резервного копіювання...", "Перевірка, чи встановлений сервер Oracle",
            std::string("Сервер знайдено за шляхом: \r\n") + backuptest::kServerFolder,
            "Перевірка можливості підключення до серверу",
            "Перевірка можливості підключення до серверу пройдена успішна"}));
    // The information begins with the test server's major version 15 and names the user as the
    // sid.
    EXPECT_EQ(logs[5].rfind("Інформація про БД:\r\nВерсія oracle: 15.", 0), 0u) << logs[5];
    EXPECT_NE(logs[5].find("(XE)\r\nOracle sid: " + db.User() + "\r\n"), std::string::npos);
    EXPECT_EQ(logs[6], "Перевірка наяності необхідного місця на диску");
    EXPECT_GT(backup->Size(), 0u);
    EXPECT_EQ(backup->Comment(), "коментар");
    const std::string summary = backup->GetArchiveSummary();
    EXPECT_EQ(summary.rfind("     Назва архіву: " + Archive() + "\r\n     Сервер: ", 0), 0u);
    // The summary's size is Size()/6 + 1. A Size() of 600 gives "Розмір: 101 (Mb)". The drive is
    // "/" because the archive lies under the test folder.
    EXPECT_NE(summary.find("\r\n     Диск: /\r\n     Розмір: " +
                           std::to_string(backup->Size() / 6 + 1) + " (Mb)\r\n"),
              std::string::npos);
    // The program version the summary reports, the same one BackupRunTest expects in backup.inf.
    EXPECT_NE(summary.find("\r\n     Версія програми: 1.0.0.1\r\n     Коментар: коментар"),
              std::string::npos);
}

TEST_F(BackupPrepare, RefusalsAndTheirMessages) {
    {
        auto backup = Backup(std::make_shared<TTestConnect>(db.User(), db.Password()));
        // /proc reports no free space, so the disk check fails with two messages before the
        // general one.
        ASSERT_FALSE(backup->IsPrepare("/proc/backup.bkp", {}));
        ASSERT_EQ(params->Errors.size(), 3u);
        EXPECT_EQ(params->Errors[0].rfind("Не вистачає місця на диску для створення файлу "
                                          "копії\r\nНеобхідно: ",
                                          0),
                  0u);
        EXPECT_TRUE(params->Errors[0].ends_with("Mb\r\nДоступно: 0Mb"));
        EXPECT_EQ(params->Errors[1],
                  "На жорсткому диску /proc/ недостатньо місця\r\nдля створення архівної копії БД");
        EXPECT_EQ(params->Errors[2], kPrepareFailed);
        // A failed preparation leaves the object unprepared, and IsExecute then raises instead of
        // answering false.
        EXPECT_THROW(backup->IsExecute(), pr::EInternalCheck) << "not prepared";
    }
    // params is shared by every backup of the fixture, so errors are cleared between blocks.
    params->Errors.clear();
    {
        // A PATH that does not exist makes the server check fail, and no later step runs.
        testsupport::WriteFile(dir / "registry.ini",
                               std::string("[") + backuptest::kServerKey + "]\nPATH=/no/server\n");
        auto backup = Backup(std::make_shared<TTestConnect>(db.User(), db.Password()));
        EXPECT_FALSE(backup->IsPrepare(Archive(), {}));
        EXPECT_EQ(params->Errors,
                  (std::vector<std::string>{"На даному компьютері не встановлений сервер Oracle",
                                            kPrepareFailed}));
    }
    params->Errors.clear();
    {
        testsupport::WriteFile(dir / "registry.ini",
                               std::string("[") + backuptest::kServerKey + "]\nPATH=/usr\n");
        // PATH=/usr passes the server check. Without pg_read_all_settings, a later step fails, and
        // its error names the role.
        testsupport::PgAdmin("postgres").Exec("revoke pg_read_all_settings from " + db.User());
        auto backup = Backup(std::make_shared<TTestConnect>(db.User(), db.Password()));
        EXPECT_FALSE(backup->IsPrepare(Archive(), {}));
        ASSERT_EQ(params->Errors.size(), 2u);
        EXPECT_NE(params->Errors[0].find("pg_read_all_settings"), std::string::npos);
    }
    // A fresh, never-prepared backup: IsExecute must raise, and its message must begin with the
    // call-order rule. ADD_FAILURE is reached only if IsExecute returns.
    try {
        auto backup = Backup(std::make_shared<TTestConnect>(db.User(), db.Password()));
        backup->IsExecute();
        ADD_FAILURE() << "executed unprepared";
    } catch (const pr::EInternalCheck& e) {
        EXPECT_EQ(std::string(e.what()).rfind("TcDBBackup.IsExecute визываем только после "
                                              "TcDBBackup.IsPrepare\r\n",
                                              0),
                  0u);
    }
}

} // namespace

// Restores on clusters of the tests' own: back up, change or break the cluster, put the backup
// back in place, onto a cluster whose server does not start, onto a cluster whose tablespace
// moved; and the ways a restore fails with the server running again after it.
#include "SharedCode6/Class/cDBBackup.h"
#include "SharedCode6/Class/cDBRestore.h"
#include "SharedCode6/Class/cMoveScriptGenerator.h"
#include "platform/zip/Reader.h"
#include "tests/backup/BackupSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kRestoreFailed = "Під час відновлення з резервної копії виникли помилки";
const char* const kRestored = "Відновлення з резервної копії успішно завершено";

class RestoreRun : public testing::Test {
  protected:
    void SetUp() override {
        Exec("create table @.kept (id int primary key, v text);"
             "insert into @.kept select g, 'backed up' from generate_series(1, 1000) g");
    }

    // Runs SQL in the test's database, "@" standing for its schema.
    void Exec(std::string sql) { cluster.Db().Admin().Exec(At(std::move(sql))); }
    std::string Scalar(std::string sql) {
        return cluster.Db().Admin().Scalar(At(std::move(sql))).value_or("<null>");
    }
    std::string At(std::string sql) {
        for (auto at = sql.find('@'); at != std::string::npos; at = sql.find('@', at))
            sql.replace(at, 1, cluster.Db().User());
        return sql;
    }

    // The backup the restores put back; the channels are emptied afterwards.
    std::string TakeBackup() {
        const std::string archive = (cluster.Dir() / "UpdateBackup.bkp").string();
        TcDBBackup backup(cluster.Progress, cluster.Params, cluster.Connect);
        EXPECT_TRUE(backup.IsPrepare(archive, {}) && backup.IsExecute());
        *cluster.Params = backuptest::TRecordingParams();
        *cluster.Progress = backuptest::TRecordingProgress();
        return archive;
    }

    std::string Data() { return cluster.Cluster().DataDir().string(); }
    const std::vector<std::string>& Errors() const { return cluster.Params->Errors; }
    std::string FirstError() const { return Errors().empty() ? "" : Errors().front(); }
    bool Logged(const std::string& line) const {
        const auto& logs = cluster.Params->Logs;
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }

    backuptest::TBackupCluster cluster{"restore"};
    std::unique_ptr<TcDBRestore> restore =
        std::make_unique<TcDBRestore>(cluster.Progress, cluster.Params, cluster.Connect);
};

// The archive's entries as WalkBelow names paths, without the information file and the data
// directory itself.
std::vector<std::string> EntryPaths(const std::string& archive, const std::string& data) {
    std::vector<std::string> paths;
    const auto reader = pr::zip::Reader::OpenFile(archive);
    for (const auto& entry : reader.Entries()) {
        std::string name = entry.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name != "backup.inf" && name != data.substr(1) + "/")
            paths.push_back(name);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST_F(RestoreRun, InPlaceTheBackupComesBackAndNothingLaterSurvives) {
    Exec("create table @.gone (id int); insert into @.gone select generate_series(1, 10)");
    const std::string archive = TakeBackup();
    Exec("update @.kept set v = 'changed';"
         "create table @.later as select generate_series(1, 5000) as id;"
         "drop table @.gone; select pg_switch_wal(); checkpoint");
    const std::string later = Data() + "/" + Scalar("select pg_relation_filepath('@.later')");
    ASSERT_TRUE(fs::exists(later));
    std::vector<std::string> atStart; // the cluster as the server finds it
    cluster.Progress->OnCaption = [&](const std::string& caption) {
        if (caption == "Відновлення роботи сервера")
            atStart = backuptest::WalkBelow(Data());
    };

    ASSERT_TRUE(restore->IsPrepare(archive)) << FirstError();
    EXPECT_EQ(restore->RestoreMode(), kRestoreInPlace);
    ASSERT_TRUE(restore->IsExecute()) << FirstError();
    EXPECT_TRUE(Errors().empty()) << FirstError();
    EXPECT_EQ(cluster.Progress->Captions,
              (std::vector<std::string>{"Ініціалізація", "Перевірка валідності", "Зупинка сервера",
                                        "Розархівування", "Відновлення роботи сервера"}));
    for (const int32_t position : {0, 5, 25, 95})
        EXPECT_NE(
            std::find(cluster.Progress->Totals.begin(), cluster.Progress->Totals.end(), position),
            cluster.Progress->Totals.end())
            << position;
    EXPECT_TRUE(cluster.Progress->Ended);
    EXPECT_EQ(cluster.Params->Logs.back(), kRestored);
    EXPECT_TRUE(cluster.IsRunning());
    EXPECT_TRUE(cluster.Connect->IsConnected()) << "the application's session is back";

    // Exactly the archive's files: the later table's file and the later WAL are gone.
    EXPECT_EQ(atStart, EntryPaths(archive, Data()));
    EXPECT_EQ(std::count(atStart.begin(), atStart.end(), later.substr(1)), 0);
    EXPECT_EQ(Scalar("select count(*) from @.kept where v = 'backed up'"), "1000");
    EXPECT_EQ(Scalar("select to_regclass('@.later')"), "<null>");
    EXPECT_EQ(Scalar("select count(*) from @.gone"), "10");

    // The archive's modes; the data directory's owner.
    struct stat st {};
    ASSERT_EQ(::stat((Data() + "/PG_VERSION").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, getpwnam("postgres")->pw_uid);
    }
    ASSERT_EQ(::stat(Data().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The server is down and cannot start: without a connection the restore reads the layout from
// the data directory the installed-server key names.
TEST_F(RestoreRun, OfflineTheDataDirectoryGivesTheLayout) {
    const std::string archive = TakeBackup();
    Exec("insert into @.kept select g, 'later' from generate_series(1001, 2000) g");
    ASSERT_EQ(cluster.Cluster().PgCtl({"-w", "-m", "fast", "stop"}), 0);
    cluster.Connect->Disconnect();
    const fs::path control = cluster.Cluster().DataDir() / "global/pg_control";

    // Without a control file there is nothing to match the archive's with.
    fs::rename(control, control.string() + ".away");
    EXPECT_THROW(restore->IsPrepare(archive), EDoesntLikeCntrFile);
    EXPECT_FALSE(cluster.IsRunning());
    fs::rename(control.string() + ".away", control);

    testsupport::WriteFile(control, std::string(fs::file_size(control), '\0'));
    ASSERT_NE(cluster.Cluster().PgCtl({"-w", "-t", "30", "start"}), 0) << "the damage stops it";
    // A server that died leaves its pid file behind, naming a process that is gone.
    const std::string pid = backuptest::Shell("sh -c 'echo $$'").second;
    testsupport::WriteFile(cluster.Cluster().DataDir() / "postmaster.pid",
                           pid + cluster.Cluster().DataDir().string() + "\n");
    *cluster.Params = backuptest::TRecordingParams();
    ASSERT_TRUE(restore->IsPrepare(archive)) << FirstError();
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(FirstError().rfind("Помилка при спробі підключитись до серверу\r\n", 0), 0u);
    EXPECT_EQ(restore->RestoreMode(), kRestoreInPlace);
    ASSERT_TRUE(restore->IsExecute()) << Errors().back();
    EXPECT_TRUE(cluster.IsRunning());
    EXPECT_EQ(Scalar("select count(*) from @.kept"), "1000");
}

// The backup's tablespace lay in one folder; the cluster's now lies in another. The archive's
// files go where the cluster keeps them, and its link leads there.
TEST_F(RestoreRun, RelocatedATablespaceThatMovedReadsBack) {
    const fs::path first = backuptest::TablespaceLocation(cluster.Dir().path(), "first");
    const fs::path second = cluster.Dir() / "second";
    testsupport::PgAdmin admin("postgres", {}, &cluster.Cluster().Info());
    admin.Exec("create tablespace pr_moved location '" + first.string() + "'");
    admin.Exec(At("grant create on tablespace pr_moved to @"));
    Exec("create table @.moved (id int) tablespace pr_moved;"
         "insert into @.moved select generate_series(1, 500)");
    const std::string oid =
        *admin.Scalar("select oid from pg_tablespace where spcname = 'pr_moved'");
    const std::string archive = TakeBackup();

    Exec("delete from @.moved where id > 100");
    ASSERT_EQ(cluster.Cluster().PgCtl({"-w", "-m", "fast", "stop"}), 0);
    fs::rename(first, second);
    const fs::path link = cluster.Cluster().DataDir() / "pg_tblspc" / oid;
    fs::remove(link);
    fs::create_directory_symlink(second, link);
    ASSERT_EQ(cluster.Cluster().PgCtl({"-w", "-t", "60", "start"}), 0);
    ASSERT_EQ(Scalar("select count(*) from @.moved"), "100");

    ASSERT_TRUE(restore->IsPrepare(archive)) << FirstError();
    EXPECT_EQ(restore->RestoreMode(), kRestoreRelocated);
    ASSERT_TRUE(restore->IsExecute()) << FirstError();
    EXPECT_TRUE(Errors().empty()) << FirstError();
    EXPECT_EQ(Scalar("select count(*) from @.moved"), "500");
    EXPECT_EQ(fs::read_symlink(link), second);
    EXPECT_FALSE(fs::exists(first)) << "nothing is written where the tablespace was";
    EXPECT_TRUE(cluster.Connect->IsConnected());
}

// Damage the test finds: the server is never stopped, the damaged entry is named.
TEST_F(RestoreRun, ADamagedArchiveIsFoundBeforeTheServerStops) {
    const std::string archive = TakeBackup();
    const std::string marker = (cluster.Dir() / "stopped").string();
    cluster.SetRegistryValues({{"SERVICE_STOP", "touch " + marker}});
    ASSERT_TRUE(restore->IsPrepare(archive)) << FirstError();
    const auto& entries = restore->Archive().Entries();
    const auto largest = std::max_element(entries.begin(), entries.end(), [](auto& a, auto& b) {
        return a.compressedSize < b.compressedSize;
    });
    std::string name = largest->name;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string bytes = testsupport::ReadFile(archive);
    const std::size_t header = bytes.find(name) - 30; // its local header comes first
    const std::size_t dataStart = header + 30 + name.size() +
                                  static_cast<unsigned char>(bytes[header + 28]) +
                                  256u * static_cast<unsigned char>(bytes[header + 29]);
    bytes[dataStart + largest->compressedSize / 2] ^= 0x5a;
    testsupport::WriteFile(archive, bytes);

    EXPECT_FALSE(restore->IsExecute());
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"В процессі перевірки архіву відбулись помилки",
                                        "Помилка при створенні архівного файлу\r\nНевірна "
                                        "контрольна сума:\r\n" +
                                            name,
                                        kRestoreFailed}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(cluster.IsRunning());
    EXPECT_TRUE(cluster.Connect->IsConnected());
    EXPECT_EQ(Scalar("select count(*) from @.kept"), "1000");
}

// Restored, but the server does not come back: the long message, and the application's
// session stays closed.
TEST_F(RestoreRun, AServerThatDoesNotAnswerAfterwards) {
    const std::string archive = TakeBackup();
    ASSERT_TRUE(restore->IsPrepare(archive)) << FirstError();
    cluster.SetRegistryValues({{"SERVICE_START", "true"}});
    EXPECT_FALSE(restore->IsExecute());
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0].rfind("Базу відновлено, але підключитися до неї не вдається.", 0), 0u);
    EXPECT_EQ(Errors()[1], kRestoreFailed);
    EXPECT_FALSE(cluster.Connect->IsConnected());
}

// An unpacking that raises (the archive damaged after the test) still starts the server.
TEST_F(RestoreRun, AnUnpackingThatRaisesStartsTheServerAgain) {
    const std::string archive = TakeBackup();
    ASSERT_TRUE(restore->IsPrepare(archive)) << FirstError();
    cluster.Progress->OnCaption = [&](const std::string& caption) {
        if (caption != "Розархівування")
            return;
        // The archive's directory damaged: nothing can be read from it now.
        std::string bytes = testsupport::ReadFile(archive);
        bytes[bytes.rfind("PK\x05\x06")] = 'X';
        testsupport::WriteFile(archive, bytes);
    };
    EXPECT_THROW(restore->IsExecute(), pr::Error);
    EXPECT_EQ(Errors().back(), kRestoreFailed);
    EXPECT_TRUE(Logged("Запуск серверу БД виконано успішно"));
    EXPECT_TRUE(cluster.Progress->Ended);
}

} // namespace

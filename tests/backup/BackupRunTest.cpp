// Cold backups of a cluster of the test's own: the archive against the data directory, a cluster
// restored from it by hand, and every way a backup fails with the server running again after it.
#include "SharedCode6/Class/cDBBackup.h"
#include "platform/ini/IniFile.h"
#include "platform/zip/Reader.h"
#include "tests/backup/BackupSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using backuptest::Shell;

// The general message that closes every failed backup.
const char* const kBackupFailed = "Під час створення резервної копії відбулись помилки";
// Recorded when the server is still running after the stop command, whatever that command
// answered.
const char* const kNotStopped = "Операцію перервано. Сервер не вдалося зупинити";

class BackupRun : public testing::Test {
  protected:
    bool Prepare() { return backup->IsPrepare(Archive(), {}); }
    std::string Archive() const { return (cluster.Dir() / "UpdateBackup.bkp").string(); }
    std::string Data() { return cluster.Cluster().DataDir().string(); }
    const std::vector<std::string>& Errors() const { return cluster.Params->Errors; }
    // True when any log line equals the given text exactly.
    bool Logged(const std::string& line) const {
        const auto& logs = cluster.Params->Logs;
        return std::find(logs.begin(), logs.end(), line) != logs.end();
    }
    // The server runs again and the application's session is back.
    void ExpectServerBack() {
        EXPECT_TRUE(cluster.IsRunning());
        EXPECT_TRUE(cluster.Connect->IsConnected());
        EXPECT_TRUE(cluster.Progress->Ended);
    }

    backuptest::TBackupCluster cluster{"backup"};
    // The backup reports to the cluster's progress, params and connection, so tests inspect and
    // steer it through cluster.
    std::unique_ptr<TcDBBackup> backup =
        std::make_unique<TcDBBackup>(cluster.Progress, cluster.Params, cluster.Connect);
};

// Splits at '\n' without a trailing empty item: "a\nb\n" gives {"a", "b"}. A '\r' stays in its
// line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST_F(BackupRun, TheArchiveHoldsTheClusterAndRestoresByHand) {
    const std::string schema = cluster.Db().User();
    cluster.Db().Admin().Exec("create table " + schema +
                              ".kept (id int primary key);"
                              "insert into " +
                              schema + ".kept select generate_series(1, 1000)");
    ASSERT_TRUE(Prepare()) << Errors().front();
    std::vector<std::string> atBackup;
    // "Архівація" is announced while the server is stopped, so the walk taken here is the tree
    // exactly as it is packed.
    cluster.Progress->OnCaption = [&](const std::string& caption) {
        if (caption == "Архівація") // the server is stopped: the cluster as it is backed up
            atBackup = backuptest::WalkBelow(Data());
    };
    ASSERT_TRUE(backup->IsExecute()) << (Errors().empty() ? "" : Errors().front());
    EXPECT_TRUE(Errors().empty());
    ExpectServerBack();
    EXPECT_EQ(cluster.Progress->Captions,
              (std::vector<std::string>{"Ініціалізація", "Зупинка сервера", "Архівація",
                                        "Перевірка валідності", "Відновлення роботи сервера"}));
    // These progress totals must each appear at least once.
    for (const int32_t position : {0, 5, 75, 95})
        EXPECT_NE(
            std::find(cluster.Progress->Totals.begin(), cluster.Progress->Totals.end(), position),
            cluster.Progress->Totals.end())
            << position;
    EXPECT_TRUE(Logged("Запуск серверу БД виконано успішно"));
    EXPECT_EQ(cluster.Params->Logs.back(),
              "Створення резервної копії успішно завершено.\r\nІнформація про архів: \r\n" +
                  backup->GetArchiveSummary());

    // Every folder, file and link of the cluster, the data directory first, backup.inf last.
    ASSERT_FALSE(atBackup.empty());
    // Archive entries carry no leading "/", so Data().substr(1) is the data directory as an entry.
    // The expected list leaves out postmaster.pid even when the walk saw it.
    std::vector<std::string> expected{Data().substr(1) + "/"};
    for (const std::string& path : atBackup)
        if (path != Data().substr(1) + "/postmaster.pid")
            expected.push_back(path);
    // zipinfo -1 prints one entry name per line, in archive order.
    const auto [listed, names] = Shell("zipinfo -1 " + Archive());
    ASSERT_EQ(listed, 0);
    std::vector<std::string> entries = Lines(names);
    ASSERT_FALSE(entries.empty());
    // backup.inf must be the last entry. It is removed here, and the remaining entries, the data
    // directory first, are compared with the walk as sets.
    EXPECT_EQ(entries.back(), "backup.inf");
    entries.pop_back();
    EXPECT_EQ(entries.front(), Data().substr(1) + "/");
    // set_difference needs both ranges sorted. Entries the walk lacks go to extra, and walk paths
    // the archive lacks go to missing.
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> extra, missing;
    std::set_difference(entries.begin(), entries.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    std::set_difference(expected.begin(), expected.end(), entries.begin(), entries.end(),
                        std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << extra.front();
    EXPECT_TRUE(missing.empty()) << missing.front();
    // unzip -tq checks every entry's CRC and answers 0 only when all pass.
    EXPECT_EQ(Shell("unzip -tq " + Archive()).first, 0);
    struct stat st {};
    ASSERT_EQ(::stat(Archive().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The information file: its keys in order, then a section per group that has files.
    const std::string info = pr::zip::Reader::OpenFile(Archive()).Read(entries.size());
    std::vector<std::string> keys;
    // Only the first 11 keys are taken, the BackUpInfo section; the group sections follow it.
    for (const std::string& line : Lines(info))
        if (line.find('=') != std::string::npos && keys.size() < 11)
            keys.push_back(line.substr(0, line.find('=')));
    EXPECT_EQ(keys, (std::vector<std::string>{"Date", "Time", "Drive", "Size(MByte)", "Comment",
                                              "Localhost", "Version", "OraVersion", "IsOraXE",
                                              "OracleHome", "OracleSID"}));
    const auto ini = pr::ini::IniFile::Parse(info);
    EXPECT_EQ(ini.ReadString("BackUpInfo", "Drive", ""), "/");
    EXPECT_EQ(ini.ReadString("BackUpInfo", "Size(MByte)", ""), std::to_string(backup->Size()));
    // The flag is written as "-1".
    EXPECT_EQ(ini.ReadString("BackUpInfo", "IsOraXE", ""), "-1");
    EXPECT_EQ(ini.ReadString("BackUpInfo", "OracleHome", ""), Data());
    EXPECT_EQ(ini.ReadString("BackUpInfo", "OracleSID", ""), schema);
    EXPECT_EQ(ini.ReadString("BackUpInfo", "Version", ""), "1.0.0.1");
    EXPECT_EQ(ini.ReadString("BackUpInfo", "OraVersion", "").rfind("15.", 0), 0u);
    // Each group section maps a path relative to the data directory to that directory. Group 3 has
    // no files, so it has no section. Group 4's value carries a trailing "/".
    EXPECT_EQ(ini.ReadString("0", "PG_VERSION", ""), Data());
    EXPECT_EQ(ini.ReadString("1", "pg_wal/", ""), Data());
    EXPECT_EQ(ini.ReadString("2", "global/pg_control", ""), Data());
    EXPECT_EQ(ini.ReadString("4", "pg_hba.conf", ""), Data() + "/");
    EXPECT_FALSE(ini.HasSection("3"));

    // Later changes are not in the backup.
    cluster.Db().Admin().Exec("insert into " + schema + ".kept values (1001)");

    // Unpacked into an empty folder, given to the server's user and started beside the original.
    testsupport::TempDir restored;
    // The server user must be able to pass through both folders to reach the restored cluster when
    // the test runs as root.
    for (const fs::path& folder : {cluster.Dir().path(), restored.path()})
        fs::permissions(folder,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // backup.inf is not part of the cluster, so it is excluded from the restore.
    ASSERT_EQ(
        Shell("unzip -q " + Archive() + " -x backup.inf -d " + restored.path().string()).first, 0);
    // The entries hold the data directory's path without its leading "/", so the copy lies at
    // restored + Data().
    const std::string copy = restored.path().string() + Data();
    const std::string sockets = (restored / "sock").string();
    fs::create_directory(sockets);
    // PostgreSQL refuses to run as root, so under root the server is started as postgres and the
    // tree is given to that user.
    const std::string runAs = geteuid() == 0 ? "runuser -u postgres -- " : "";
    if (geteuid() == 0) {
        ASSERT_EQ(Shell("chown -R postgres:postgres " + restored.path().string()).first, 0);
    }
    // Its own socket folder and a free port let the copy run beside the original cluster.
    testsupport::PgClusterInfo where{sockets, testsupport::FreeLoopbackPort(),
                                     cluster.Cluster().Info().adminUser};
    ASSERT_EQ(Shell(runAs + "/usr/lib/postgresql/15/bin/pg_ctl -D " + copy + " -l " +
                    restored.path().string() + "/log -w -t 60 -o \"-p " +
                    std::to_string(where.port) + " -k " + sockets +
                    " -c listen_addresses=''\" start >/dev/null")
                  .first,
              0)
        << testsupport::ReadFile(restored / "log");
    {
        testsupport::PgAdmin admin(schema, {}, &where);
        // 1000 rows, not 1001: the insert made after the backup is not in the copy.
        EXPECT_EQ(admin.Scalar("select count(*) from " + schema + ".kept"), "1000");
    }
    // The copy is stopped, and the result is not checked.
    Shell(runAs + "/usr/lib/postgresql/15/bin/pg_ctl -D " + copy + " -w -m fast stop >/dev/null");
}

TEST_F(BackupRun, AServiceAlreadyStoppedIsStartedAfterwards) {
    ASSERT_TRUE(Prepare());
    // The server is stopped before IsExecute. The stop command is then replaced by one that leaves
    // a marker, so the marker shows whether a stop was attempted.
    ASSERT_EQ(cluster.Cluster().PgCtl({"-w", "-m", "fast", "stop"}), 0);
    const std::string marker = (cluster.Dir() / "stop-ran").string();
    cluster.SetRegistryValues({{"SERVICE_STOP", "touch " + marker}});
    // The session is dropped too, as it would be when the server really went away.
    cluster.Connect->Disconnect(); // the server went away under it

    EXPECT_TRUE(backup->IsExecute()) << (Errors().empty() ? "" : Errors().front());
    EXPECT_FALSE(fs::exists(marker)) << "nothing to stop";
    EXPECT_TRUE(cluster.IsRunning());
    EXPECT_TRUE(fs::exists(Archive()));
}

struct FailureCase {
    const char* name;
    // Registry values set just before IsExecute, after a successful preparation.
    std::vector<std::pair<std::string, std::string>> registry; // %M: a marker file
    std::vector<std::string> errors;
    bool archiveKept;
    bool serverRuns;
    bool reconnected;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupServiceFailure : public BackupRun, public testing::WithParamInterface<FailureCase> {};

TEST_P(BackupServiceFailure, TheBackupFailsWithItsReason) {
    const FailureCase& c = GetParam();
    ASSERT_TRUE(Prepare());
    // The preparation ran with the normal commands; only the execution sees the replaced ones.
    cluster.SetRegistryValues(c.registry);
    EXPECT_FALSE(backup->IsExecute());
    EXPECT_EQ(Errors(), c.errors);
    EXPECT_EQ(fs::exists(Archive()), c.archiveKept);
    EXPECT_EQ(cluster.IsRunning(), c.serverRuns);
    EXPECT_EQ(cluster.Connect->IsConnected(), c.reconnected);
    EXPECT_TRUE(cluster.Progress->Ended);
}

// WillNotStop: "true" succeeds without stopping anything. PidFileLeftBehind: exit status 3 reports
// a stopped server. In both, the server still runs and the session is not restored. WillNotStart:
// "false" fails the start after packing, and the archive remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupServiceFailure,
    testing::Values(
        // The stop command does nothing: the server still runs, nothing is packed.
        FailureCase{"WillNotStop",
                    {{"SERVICE_STOP", "true"}},
                    {kNotStopped, kBackupFailed},
                    false,
                    true,
                    false},
        // The status command claims a stopped server, but its pid file is still there.
        FailureCase{"PidFileLeftBehind",
                    {{"SERVICE_STATUS", "sh -c 'exit 3'"}},
                    {kNotStopped, kBackupFailed},
                    false,
                    true,
                    false},
        // Packed and tested, but the server does not come back: the archive is kept.
        FailureCase{"WillNotStart",
                    {{"SERVICE_START", "false"}},
                    {"Не вдалося запустити сервер БД", kBackupFailed},
                    true,
                    false,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// What was at the archive's place before (a chosen file) is not lost with a backup that wrote
// nothing.
TEST_F(BackupRun, ACancelWhilePackingWritesNoArchiveAndStartsTheServer) {
    ASSERT_TRUE(Prepare());
    // This content must survive: a cancelled backup must not replace or delete an existing file at
    // the archive's path.
    testsupport::WriteFile(Archive(), "an earlier archive");
    // Totals between 5 and 75 are reported while packing, so the cancel lands mid-packing.
    cluster.Progress->CancelWhen = [](int32_t total) { return total > 5 && total < 75; };
    EXPECT_FALSE(backup->IsExecute());
    EXPECT_EQ(Errors(), std::vector<std::string>{kBackupFailed});
    EXPECT_TRUE(Logged("Операцію відмінено"));
    const auto& captions = cluster.Progress->Captions;
    EXPECT_NE(
        std::find(captions.begin(), captions.end(), "Дочекайтесь відновлення роботи сервера."),
        captions.end());
    // After a cancel, the archive test never runs.
    EXPECT_EQ(std::find(captions.begin(), captions.end(), "Перевірка валідності"), captions.end());
    EXPECT_EQ(testsupport::ReadFile(Archive()), "an earlier archive");
    ExpectServerBack();
}

// A file of the cluster goes away while the packing runs (an injected failure): the packing
// stops, the file is reported, the archive is deleted and the server started.
TEST_F(BackupRun, APackingThatFailsHalfWay) {
    // A 200 << 20 byte file (200 MiB) keeps the packing busy long enough for the removal to happen
    // inside the packing range.
    const fs::path extra = cluster.Cluster().DataDir() / "pr_test_extra";
    testsupport::WriteFile(extra, "");
    fs::resize_file(extra, 200u << 20);
    ASSERT_TRUE(Prepare());
    // The removal fires on progress totals between 5 and 75, which are reported during packing.
    cluster.Progress->OnTotal = [&](int32_t total) {
        if (total > 5 && total < 75)
            fs::remove(extra);
    };
    EXPECT_FALSE(backup->IsExecute());
    // The missing file is named with the open failure, followed by the general message.
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"Помилка при створенні архівного файлу\r\nПропущені "
                                        "файли:\r\n\"" +
                                            extra.string() + " - помилка при спробі відкрити.\"",
                                        kBackupFailed}));
    EXPECT_FALSE(fs::exists(Archive()));
    ExpectServerBack();
}

TEST_F(BackupRun, ADamagedArchiveIsCaughtByTheTest) {
    ASSERT_TRUE(Prepare());
    // Runs after packing and before the test. XOR with 0x5a always changes the middle byte, so the
    // archive on disk is damaged when the test reads it.
    cluster.Progress->OnCaption = [&](const std::string& caption) {
        if (caption != "Перевірка валідності")
            return;
        std::string bytes = testsupport::ReadFile(Archive());
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
        testsupport::WriteFile(Archive(), bytes);
    };
    EXPECT_FALSE(backup->IsExecute());
    ASSERT_EQ(Errors().size(), 3u);
    EXPECT_EQ(Errors()[0], "Не вдалося створити валідний архів.\r\n");
    // The damaged entry by name, or the archive as a whole when the damage is in its headers.
    EXPECT_EQ(Errors()[1].rfind("Помилка при створенні архівного файлу\r\n", 0), 0u);
    EXPECT_TRUE(Errors()[1].find("Невірна контрольна сума:\r\n" + Data().substr(1) + "/") !=
                    std::string::npos ||
                Errors()[1].find("Несподіваний кінець файла:\r\nФайл архіву неповний") !=
                    std::string::npos)
        << Errors()[1].substr(0, 300);
    EXPECT_EQ(Errors()[2], kBackupFailed);
    // A damaged archive must not be reported as a user cancel.
    EXPECT_FALSE(Logged("Операцію перервано користувачем.")) << "nobody cancelled";
    // The damaged archive is deleted, and the server runs again.
    EXPECT_FALSE(fs::exists(Archive()));
    ExpectServerBack();
}

} // namespace

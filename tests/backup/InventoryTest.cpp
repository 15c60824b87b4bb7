// The cluster's file inventory as the server and the disk give it, the inventory of an archive's
// file map, and the comparison that chooses how an archive is restored.
#include "SharedCode6/Class/cDBInformation.h"
#include "SharedCode6/Class/cMoveScriptGenerator.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Session.h"
#include "tests/backup/BackupSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using backuptest::TRecordingParams;

// Matches whole lines exactly, not prefixes.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Inventory, TheLiveClusterByGroupsWithItsTablespace) {
    testsupport::ScratchPgCluster cluster("inventory");
    testsupport::PgDatabase db(&cluster.Info());
    testsupport::TempDir dir;
    // Made through the helper so the server can write to the location when the tests run as root.
    const fs::path location = backuptest::TablespaceLocation(dir.path(), "ts");
    {
        testsupport::PgAdmin admin("postgres", {}, &cluster.Info());
        admin.Exec("create tablespace pr_ts location '" + location.string() + "'");
        admin.Exec("grant create on tablespace pr_ts to " + db.User());
    }
    // A table in the tablespace gives its folder real files to appear in the inventory.
    db.Admin().Exec("create table " + db.User() +
                    ".kept (id int) tablespace pr_ts;"
                    "insert into " +
                    db.User() + ".kept values (1)");
    // The tablespace oid names its link under pg_tblspc in the file map.
    const std::string oid =
        *db.Admin().Scalar("select oid from pg_tablespace where spcname = 'pr_ts'");

    pr::db::Session session;
    session.SetLogon(db.User(), db.Password(), {});
    session.Connect();
    TRecordingParams params;
    const TcLiveDBInformation inventory(&params, &session);
    // The inventory is read in the constructor, with errors going to params, and the session ends
    // up closed.
    EXPECT_FALSE(session.Connected()) << "the reading closes the session";

    const std::string data = cluster.DataDir().string();
    EXPECT_EQ(inventory.SID(), db.User());
    // rfind with position 0 checks for the prefix "15."; together with the next check, Version
    // holds only the number.
    EXPECT_EQ(inventory.Version().rfind("15.", 0), 0u) << inventory.Version();
    EXPECT_EQ(inventory.Version().find(' '), std::string::npos);
    EXPECT_EQ(inventory.OracleHome(), data);
    EXPECT_TRUE(inventory.IsExpress());
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname truncates it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(inventory.Host(), host);

    const auto& map = inventory.FileMap();
    // Map lines read "relative=folder,group". Folders end in "/"; postmaster.pid is left out, and
    // postgresql.conf is not in group 0.
    EXPECT_TRUE(Has(map, "PG_VERSION=" + data + ",0"));
    EXPECT_TRUE(Has(map, "pg_notify/=" + data + ",0"));
    EXPECT_TRUE(Has(map, "pg_tblspc/" + oid + "=" + data + ",0"));
    EXPECT_TRUE(Has(map, "pg_wal/=" + data + ",1"));
    EXPECT_TRUE(Has(map, "global/pg_control=" + data + ",2"));
    EXPECT_FALSE(Has(map, "postmaster.pid=" + data + ",0"));
    EXPECT_FALSE(Has(map, "postgresql.conf=" + data + ",0"));
    // The configuration files close the list, in their own group.
    const std::vector<std::string> parameters(map.end() - 4, map.end());
    // Only the parameter files carry a trailing "/" on their folder.
    EXPECT_EQ(parameters, (std::vector<std::string>{"postgresql.conf=" + data + "/,4",
                                                    "pg_hba.conf=" + data + "/,4",
                                                    "pg_ident.conf=" + data + "/,4",
                                                    "postgresql.auto.conf=" + data + "/,4"}));
    // Groups in order: data, WAL, control file, parameters.
    std::vector<char> groups;
    // Collapses runs of the last character, the one-digit group: 0,0,1,2,4,4 becomes 0,1,2,4. The
    // expected result means each group is contiguous and in this order.
    for (const auto& line : map)
        if (groups.empty() || groups.back() != line.back())
            groups.push_back(line.back());
    EXPECT_EQ(groups, (std::vector<char>{'0', '1', '2', '4'}));

    // Every folder, file and link of the data directory and the tablespace, and nothing else.
    std::vector<std::string> expected = backuptest::WalkBelow(data);
    const auto below = backuptest::WalkBelow(location.string());
    expected.insert(expected.end(), below.begin(), below.end());
    // postmaster.pid is removed from the disk listing because the inventory omits it.
    expected.erase(
        std::remove(expected.begin(), expected.end(), data.substr(1) + "/postmaster.pid"),
        expected.end());
    std::vector<std::string> listed;
    // Drops the leading "/" to match WalkBelow's form.
    for (const auto& path : inventory.FullPaths())
        listed.push_back(path.substr(1));
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(inventory.FullPaths().size(), map.size());
    EXPECT_EQ(inventory.ClusterFolders(), (std::vector<std::string>{data, location.string()}));
    EXPECT_TRUE(params.Errors.empty());

    // The table is dropped first, because PostgreSQL refuses to drop a tablespace that is not
    // empty.
    db.Admin().Exec("drop table " + db.User() + ".kept");
    testsupport::PgAdmin("postgres", {}, &cluster.Info()).Exec("drop tablespace pr_ts");
}

TEST(Inventory, WithoutTheSettingsRightTheReasonIsNamed) {
    testsupport::PgDatabase db;
    // Without this role the server hides the file locations, and the inventory must fail with a
    // message naming the role and the three settings.
    testsupport::PgAdmin("postgres").Exec("revoke pg_read_all_settings from " + db.User());
    pr::db::Session session;
    session.SetLogon(db.User(), db.Password(), {});
    session.Connect();
    TRecordingParams params;
    try {
        TcLiveDBInformation inventory(&params, &session);
        ADD_FAILURE() << "read without the right";
    } catch (const pr::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Роль " + db.User() +
                      " не може прочитати розташування файлів сервера БД "
                      "(data_directory, config_file, hba_file): потрібне членство в ролі "
                      "pg_read_all_settings");
    }
}

TEST(Inventory, AnArchiveMapWithItsParameterFiles) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "data");
    testsupport::WriteFile(dir / "data/postgresql.conf", "");
    const std::string data = (dir / "data").string();
    TRecordingParams params;
    // "/srv/wal, old" holds a comma, so the group is split off at the last comma.
    const std::vector<std::string> map = {"base/1/1259=" + data + ",0", "pg_wal/=/srv/wal, old,1",
                                          "pg_hba.conf=" + data + "/,4"};
    const TcStaticDBInformation inventory(&params, map, true, "host", "15.5", data, "app");
    EXPECT_EQ(inventory.FullPaths(),
              (std::vector<std::string>{data + "/base/1/1259", "/srv/wal, old/pg_wal/",
                                        data + "/pg_hba.conf", data + "/postgresql.conf",
                                        data + "/pg_hba.conf"}))
        << "the parameter files of its data directory follow, listed again when the map has them";
    // The map gains the appended parameter lines too, keeping it the same length as FullPaths.
    EXPECT_EQ(inventory.FileMap().size(), inventory.FullPaths().size());
    // An empty host is refused, and so is a line with no ",group" part.
    EXPECT_THROW(TcStaticDBInformation(&params, {"x=" + data + ",0"}, true, "", "15", data, "app"),
                 pr::EInternalCheck);
    EXPECT_THROW(TcStaticDBInformation(&params, {"x=no-group"}, true, "h", "15", data, "app"),
                 pr::EInternalCheck);
}

struct ModeCase {
    const char* name;
    std::string currentSid, currentVersion;
    const char* currentFolder; // below the test's folder; the archive's is "data"
    uint8_t mode;
    const char* refusal;
};

// Lets gtest print a case by its name.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class RestoreMode : public testing::TestWithParam<ModeCase> {};

TEST_P(RestoreMode, TheArchiveAgainstTheCurrentServer) {
    const ModeCase& c = GetParam();
    testsupport::TempDir dir;
    const std::string archived = (dir / "data").string();
    const std::string folder = (dir / c.currentFolder).string();
    fs::create_directories(folder + "/base/1");
    testsupport::WriteFile(folder + "/base/1/1259", "x");
    testsupport::WriteFile(folder + "/pg_hba.conf", "x"); // listed whether it exists or not
    TRecordingParams params;
    const TcStaticDBInformation archive(&params, {"base/1/1259=" + archived + ",0"}, true, "h",
                                        "15.5", archived, "app");
    const TcStaticDBInformation current(&params, {"base/1/1259=" + folder + ",0"}, true, "h",
                                        c.currentVersion, folder, c.currentSid);
    std::shared_ptr<TcScriptGenerator> generator;
    // A generator is handed back only for relocated restores.
    EXPECT_EQ(archive.GetRestoreMode(current, generator), c.mode);
    EXPECT_EQ(generator != nullptr, c.mode == kRestoreRelocated);
    EXPECT_EQ(params.Errors,
              c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
}

// A different minor version (15.5 against 15.9) still restores in place. A different folder
// relocates. The SID compares with letter case, and a different major version is refused with its
// own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreMode,
    testing::Values(
        ModeCase{"SameServer", "app", "15.9", "data", kRestoreInPlace, nullptr},
        ModeCase{"FilesElsewhere", "app", "15.5", "moved", kRestoreRelocated, nullptr},
        ModeCase{"SidInOtherLetterCase", "APP", "15.5", "data", kRestoreImpossible,
                 "Архів не являється архівом бази даних даної програми"},
        ModeCase{"OtherMajorVersion", "app", "16.1", "data", kRestoreImpossible,
                 "Архів зроблений на версії сервера, що відрізняється \r\nвід встановленого на "
                 "комп'ютері "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RestoreMode, MajorVersionsCompare) {
    // As these cases show, only the leading number counts, a bare "15" matches "15.4", and an
    // empty version matches nothing.
    EXPECT_TRUE(IsSameMajorVersion("10.2.0.1.0", "10.1.0.3.0"));
    EXPECT_FALSE(IsSameMajorVersion("10.2", "11.1"));
    EXPECT_TRUE(IsSameMajorVersion("15", "15.4"));
    EXPECT_FALSE(IsSameMajorVersion("", "15.4"));
}

} // namespace

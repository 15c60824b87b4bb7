// The restore's preparation on the shared test cluster (it never stops a server): archives it
// refuses with their messages, nothing written.
#include "SharedCode6/Class/cDBRestore.h"
#include "platform/zip/PackWriter.h"
#include "tests/backup/BackupSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Closing error line that a failed preparation records after its own messages. Every refusal case
// below appends it last.
const char* const kPrepareFailed =
    "Підготовка до відновлення з резервної копії закінчилась з помилками";
// Message template with one "%s", filled in by Leaves.
const char* const kLeaves = "Відновлення неможливе: файл архіву \"%s\" веде за межі тек бази даних";

// Puts the entry name in place of the first "%s". For example, "tmp/pr_restore_escaped" ends up
// quoted inside the message.
std::string Leaves(const std::string& entry) {
    std::string text = kLeaves;
    return text.replace(text.find("%s"), 2, entry);
}

// An entry of a made-up archive: its bytes, or the text of a link.
struct TrEntry {
    std::string name;
    std::string bytes;
    bool link = false;
};

class RestorePrepare : public testing::Test {
  protected:
    // One quiet cluster for the suite: a preparation changes nothing, and the shared cluster's
    // files come and go while other tests run.
    static void SetUpTestSuite() {
        // One heap cluster is shared by all tests of the suite and deleted in TearDownTestSuite.
        cluster = new backuptest::TBackupCluster("restoreprep");
        // Commands that would fail loudly if a preparation ever ran them.
        cluster->SetRegistryValues({{"SERVICE_STOP", "false"}, {"SERVICE_START", "false"}});
    }
    static void TearDownTestSuite() {
        delete cluster;
        cluster = nullptr;
    }

    // data is the cluster's absolute data directory, which the archive paths below are built from.
    RestorePrepare() : data(cluster->Cluster().DataDir().string()) {}

    // backup.inf of this cluster's database; keys given first win over the defaults.
    std::string Information(const std::string& first = {}) const {
        // The home is this cluster's data directory and the database name is the cluster's own.
        // PG_VERSION is listed in [0] and global/pg_control in [2]. Keys passed as first come
        // before these, so a repeated key such as OracleSID takes the case's value.
        return "[BackUpInfo]\n" + first +
               "Drive=/\nOraVersion=15.5\nIsOraXE=-1\nOracleHome=" + data +
               "\nOracleSID=" + cluster->Db().Name() + "\n[0]\nPG_VERSION=" + data +
               "\n[2]\nglobal/pg_control=" + data + "\n";
    }

    // Every call rewrites made.bkp in the test's temp folder. Entries are packed in the given
    // order, and backup.inf is packed last.
    std::string MakeArchive(const std::string& information, const std::vector<TrEntry>& entries) {
        const fs::path archive = dir / "made.bkp";
        pr::zip::PackWriter writer(archive);
        int links = 0;
        for (const TrEntry& entry : entries) {
            if (!entry.link) {
                writer.AddBytes(entry.name, entry.bytes);
                continue;
            }
            // The counter gives each link its own file name (link1, link2, …), so create_symlink
            // never meets an existing path.
            const fs::path link = dir / ("link" + std::to_string(++links));
            fs::create_symlink(entry.bytes, link);
            writer.AddPath(entry.name, link);
        }
        writer.AddBytes("backup.inf", information);
        writer.Close();
        return archive.string();
    }

    // Archive names carry no leading slash. With data "/tmp/c/data", In("PG_VERSION") gives
    // "tmp/c/data/PG_VERSION".
    std::string In(const std::string& relative) const { return data.substr(1) + "/" + relative; }

    static backuptest::TBackupCluster* cluster;
    testsupport::TempDir dir;
    // Records the Errors and Logs lines that the tests compare.
    std::shared_ptr<backuptest::TRecordingParams> params =
        std::make_shared<backuptest::TRecordingParams>();
    // Built with a null first argument, where RestoreRun passes its progress recorder. params and
    // cluster are both ready when this member is initialised.
    TcDBRestore restore{nullptr, params, cluster->Connect};
    std::string data;
};

backuptest::TBackupCluster* RestorePrepare::cluster = nullptr;

// An archive naming this database and holding only PG_VERSION. Preparation must succeed in place,
// log its opening and closing lines, and leave the shared connection open.
TEST_F(RestorePrepare, AnArchiveOfThisDatabaseIsPreparedInPlace) {
    const std::string archive = MakeArchive(Information(), {{In("PG_VERSION"), "15\n"}});
    ASSERT_TRUE(restore.IsPrepare(archive)) << params->Errors.front();
    EXPECT_EQ(restore.RestoreMode(), kRestoreInPlace);
    EXPECT_TRUE(params->Errors.empty());
    EXPECT_EQ(params->Logs.front(),
              "Підготовка до процессу відновлення з резервної копії розпочата");
    EXPECT_EQ(params->Logs.back(), "Підготовка до відновлення з резервної копії успішно завершена");
    EXPECT_TRUE(cluster->Connect->IsConnected()) << "the application's session is not touched";
}

// A missing archive makes IsPrepare return false rather than throw, and records exactly two lines.
TEST_F(RestorePrepare, NoArchive) {
    EXPECT_FALSE(restore.IsPrepare((dir / "missing.bkp").string()));
    EXPECT_EQ(params->Errors,
              (std::vector<std::string>{"Вказаного файлу не існує", kPrepareFailed}));
}

// A second .inf entry makes IsPrepare throw. Both error lines are still recorded before the
// exception leaves.
TEST_F(RestorePrepare, TwoInformationFiles) {
    const std::string archive = MakeArchive(Information(), {{"notes.inf", "[BackUpInfo]\n"}});
    EXPECT_THROW(restore.IsPrepare(archive), EBadBackupStructure);
    EXPECT_EQ(params->Errors,
              (std::vector<std::string>{EBadBackupStructure::kSeveralInformation, kPrepareFailed}));
}

struct RefusalCase {
    const char* name;
    std::string extraInformation;    // keys added to BackUpInfo (the first of a name counts)
    std::vector<TrEntry> entries;    // "@" stands for the data directory without its leading "/"
    std::vector<std::string> errors; // before the closing line; "@" as above
    std::string untouched;           // a path the refused entry would have written
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// The same fixture as RestorePrepare, with one RefusalCase per test.
class RestoreRefusal : public RestorePrepare, public testing::WithParamInterface<RefusalCase> {
  protected:
    // Each '@' becomes data without its leading slash. With data "/tmp/c/data", "/@/pr_link"
    // becomes "/tmp/c/data/pr_link".
    std::string At(std::string text) const {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at))
            text.replace(at, 1, data.substr(1));
        return text;
    }
};

TEST_P(RestoreRefusal, RefusedWithItsMessage) {
    const RefusalCase& c = GetParam();
    std::vector<TrEntry> entries;
    for (const TrEntry& entry : c.entries)
        entries.push_back({At(entry.name), At(entry.bytes), entry.link});
    // The case's keys go first, so, for example, OracleSID=other_app replaces this database's
    // name.
    EXPECT_FALSE(restore.IsPrepare(MakeArchive(Information(c.extraInformation), entries)));
    std::vector<std::string> errors;
    for (const std::string& error : c.errors)
        errors.push_back(At(error));
    errors.push_back(kPrepareFailed);
    EXPECT_EQ(params->Errors, errors);
    if (!c.untouched.empty()) {
        // symlink_status does not follow links, so a link written by the refused entry counts as
        // existing even when its target does not.
        EXPECT_FALSE(fs::exists(fs::symlink_status(At(c.untouched))));
    }
}

// The cases are: another database name; a different major version, which gives two lines; entries
// that climb out with ".."; an entry outside the cluster folders; links with absolute or relative
// targets outside; and an entry written through a packed link whose target lies inside. That last
// entry is named, and the link itself must not be created.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreRefusal,
    testing::Values(RefusalCase{"AnotherDatabase",
                                "OracleSID=other_app\n",
                                {},
                                {"Архів не являється архівом бази даних даної програми"},
                                {}},
                    RefusalCase{"AnotherMajorVersion",
                                "OraVersion=14.9\n",
                                {},
                                {"Недопустима версія серверних файлів архіву",
                                 "Не вдалося завантажити параметри розархівування"},
                                {}},
                    RefusalCase{"UpAndOut",
                                {},
                                {{"@/../pr_restore_escaped", "x"}},
                                {Leaves("@/../pr_restore_escaped")},
                                "/@/../pr_restore_escaped"},
                    RefusalCase{"OutsideTheClusterFolders",
                                {},
                                {{"tmp/pr_restore_escaped", "x"}},
                                {Leaves("tmp/pr_restore_escaped")},
                                "/tmp/pr_restore_escaped"},
                    RefusalCase{"ALinkLeadingOut",
                                {},
                                {{"@/pg_tblspc/99999", "/etc", true}},
                                {Leaves("@/pg_tblspc/99999")},
                                "/@/pg_tblspc/99999"},
                    RefusalCase{"ARelativeLinkLeadingOut",
                                {},
                                {{"@/pr_link", "../../..", true}},
                                {Leaves("@/pr_link")},
                                "/@/pr_link"},
                    RefusalCase{"AnEntryBelowALink",
                                {},
                                {{"@/pr_link", "/@/base", true}, {"@/pr_link/pr_file", "x"}},
                                {Leaves("@/pr_link/pr_file")},
                                "/@/pr_link"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

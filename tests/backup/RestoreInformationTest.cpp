// What the restore reads from an archive's information file, its defaults, and the file map of an
// archive whose information file lists no files.
#include "SharedCode6/Class/cDBInformation.h"
#include "SharedCode6/Class/cDBRestore.h"
#include "platform/zip/PackWriter.h"
#include "platform/zip/Reader.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Each numbered section's entries come back in fileGroups as "name=folder,section", so "[1]
// pg_wal/=/srv/data" is expected as "pg_wal/=/srv/data,1". Sections 0, 1, 2 and 4 appear in
// EveryKey's expectation, but the entry of [5] does not.
const std::string kFull = "[BackUpInfo]\n"
                          "Date=13.12.2026\nTime=06:18:44\nDrive=/\nSize(MByte)=600\n"
                          "Comment=before the patch\nLocalhost=host1\nVersion=1.0.0.1\n"
                          "OraVersion=15.5\nIsOraXE=-1\nOracleHome=/srv/data\nOracleSID=app\n"
                          "[0]\nPG_VERSION=/srv/data\nbase/=/srv/data\n"
                          "[1]\npg_wal/=/srv/data\n[2]\nglobal/pg_control=/srv/data\n"
                          "[4]\npg_hba.conf=/srv/data/\n[5]\nignored=/srv/data\n";

// One row of the parameterised test. The fields after text are compared with the
// TrArchiveInformation that ReadArchiveInformation returns.
struct InfoCase {
    const char* name;
    std::string text;
    // Expected, unless the file is refused with the message.
    uint64_t sizeMB;
    // In these cases only IsOraXE=False and IsOraXE=0 give false. A missing key, -1, 7 or "maybe"
    // all give true.
    bool express;
    std::string home, sid, host, version;
    // Compared as an ordered vector, so the order of the groups matters as well as their content.
    Lines fileGroups;
    // When this is null, the information is read and the fields above are checked. Otherwise the
    // read must throw EBadArchivIniFile whose what() equals this text, and the other fields are
    // ignored.
    const char* refusal;
};

// gtest prints this instead of the struct's bytes, so a failing case shows its name.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the section header, so each case lists only its keys.
std::string Info(const std::string& keys) {
    return "[BackUpInfo]\n" + keys;
}

class ArchiveInformation : public testing::TestWithParam<InfoCase> {};

TEST_P(ArchiveInformation, KeysAndDefaults) {
    const InfoCase& c = GetParam();
    const auto ini = pr::ini::IniFile::Parse(c.text);
    // A refused case passes only through the catch below. Returning normally reaches FAIL.
    if (c.refusal) {
        try {
            ReadArchiveInformation(ini);
            FAIL() << "not refused";
        } catch (const EBadArchivIniFile& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
        // Stops here so that the field checks never run against a refused file.
        return;
    }
    const TrArchiveInformation read = ReadArchiveInformation(ini);
    EXPECT_EQ(read.sizeMB, c.sizeMB);
    EXPECT_EQ(read.express, c.express);
    EXPECT_EQ(read.home, c.home);
    EXPECT_EQ(read.sid, c.sid);
    EXPECT_EQ(read.host, c.host);
    EXPECT_EQ(read.version, c.version);
    EXPECT_EQ(read.fileGroups, c.fileGroups);
}

// With Drive=/ the expected home is exactly this path. With Drive=/mnt/disk the drive is put in
// front of it, giving "/mnt/disk/var/lib/postgresql/15/main".
const char* const kDefaultHome = "/var/lib/postgresql/15/main";

// Where keys are missing, these cases expect host "VARDEN", version "15" and, given only a drive,
// database "postgres". A given OracleSID is kept. A missing home with no drive, or with IsOraXE=0,
// gives kMissingSections. With IsOraXE=0, a home without OracleSID gives kMalformedSections. The
// last argument names each test after its case, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveInformation,
    testing::Values(
        InfoCase{"EveryKey",
                 kFull,
                 600,
                 true,
                 "/srv/data",
                 "app",
                 "host1",
                 "15.5",
                 {"PG_VERSION=/srv/data,0", "base/=/srv/data,0", "pg_wal/=/srv/data,1",
                  "global/pg_control=/srv/data,2", "pg_hba.conf=/srv/data/,4"},
                 nullptr},
        // Only a drive: the packaged server's data directory on it, its database, no host.
        InfoCase{"OnlyADrive",
                 Info("Drive=/"),
                 0,
                 true,
                 kDefaultHome,
                 "postgres",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"AnotherDrive",
                 Info("Drive=/mnt/disk\nOracleSID=app"),
                 0,
                 true,
                 std::string("/mnt/disk") + kDefaultHome,
                 "app",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        // A negative size is an unsigned count of bytes.
        InfoCase{"SizeMinusTwo",
                 Info("Drive=/\nSize(MByte)=-2"),
                 4096,
                 true,
                 kDefaultHome,
                 "postgres",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"SizeNoNumber",
                 Info("Drive=/\nSize(MByte)=many"),
                 0,
                 true,
                 kDefaultHome,
                 "postgres",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"EditionFalse",
                 Info("IsOraXE=False\nOracleHome=/d\nOracleSID=a"),
                 0,
                 false,
                 "/d",
                 "a",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"EditionZero",
                 Info("IsOraXE=0\nOracleHome=/d\nOracleSID=a"),
                 0,
                 false,
                 "/d",
                 "a",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"EditionOtherNumber",
                 Info("IsOraXE=7\nDrive=/"),
                 0,
                 true,
                 kDefaultHome,
                 "postgres",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"EditionOtherText",
                 Info("IsOraXE=maybe\nDrive=/"),
                 0,
                 true,
                 kDefaultHome,
                 "postgres",
                 "VARDEN",
                 "15",
                 {},
                 nullptr},
        InfoCase{"NoHomeNoDrive",
                 Info("OracleSID=app"),
                 0,
                 true,
                 "",
                 "",
                 "",
                 "",
                 {},
                 EBadArchivIniFile::kMissingSections},
        InfoCase{"NoHomeOtherEdition",
                 Info("IsOraXE=0\nDrive=/\nOracleSID=app"),
                 0,
                 false,
                 "",
                 "",
                 "",
                 "",
                 {},
                 EBadArchivIniFile::kMissingSections},
        InfoCase{"NoSidOtherEdition",
                 Info("IsOraXE=0\nOracleHome=/d"),
                 0,
                 false,
                 "",
                 "",
                 "",
                 "",
                 {},
                 EBadArchivIniFile::kMalformedSections}),
    [](const auto& info) { return std::string(info.param.name); });

// With home "/srv/data", only entries below "srv/data/" are mapped, and their sections follow the
// split seen in kFull. "srv/data/" itself, "srv/database/x" (it shares the prefix "srv/data" but
// is not below the folder) and backup.inf are left out.
TEST(ArchiveInformation, DefaultFileMapGroupsTheEntriesBelowTheHome) {
    testsupport::TempDir dir;
    pr::zip::PackWriter writer(dir / "a.bkp");
    for (const char* name :
         {"srv/data/", "srv/data/PG_VERSION", "srv/data/pg_wal/",
          "srv/data/pg_wal/000000010000000000000001", "srv/data/global/pg_control",
          "srv/data/pg_hba.conf", "srv/database/x", "backup.inf"})
        writer.AddBytes(name, "x");
    // The writer is closed before the same file is opened for reading.
    writer.Close();
    const auto reader = pr::zip::Reader::OpenFile(dir / "a.bkp");
    // The expected entries keep the order in which they were written, with the left-out names
    // dropped. The pg_hba.conf group carries the folder with a trailing slash.
    EXPECT_EQ(DefaultFileMap("/srv/data", reader),
              (Lines{"PG_VERSION=/srv/data,0", "pg_wal/=/srv/data,1",
                     "pg_wal/000000010000000000000001=/srv/data,1", "global/pg_control=/srv/data,2",
                     "pg_hba.conf=/srv/data/,4"}));
}

} // namespace

/*
 * Tests TcScriptGenerator, which pairs an archive's file map with the current cluster's map. From
 * the pairing it produces a target path for each archived file, a rename script for files whose
 * place changed, and the current files to delete. Map lines are "relative=folder,group", with "@"
 * standing for the test's temporary folder. The fixture expands "@" and creates the current files
 * on disk before the generator is built, because construction requires them to exist. Results may
 * be read only after GenerateScripts has found work. Separate tests cover the refusals, the rename
 * line format and TcGroupPath's folder counting.
 */
#include "SharedCode6/Class/cMoveScriptGenerator.h"
#include "platform/core/InternalCheck.h"
#include "platform/text/Strings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// n lines "<prefix>NN=<folder>,<group>".
Lines Many(const std::string& prefix, int n, const std::string& folder, int group) {
    Lines lines;
    // For example, Many("a", 2, "@/a", 0) gives "a1=@/a,0" and "a2=@/a,0".
    for (int i = 1; i <= n; ++i)
        lines.push_back(prefix + std::to_string(i) + "=" + folder + "," + std::to_string(group));
    return lines;
}

// The full path a map line names.
std::string PathOf(const std::string& line) {
    // The last comma ends the folder, so commas inside it survive: "f=@/x,y/old,0" gives
    // "@/x,y/old/f". The relative part must hold no '='.
    const auto comma = line.rfind(',');
    const auto equals = line.find('=');
    return line.substr(equals + 1, comma - equals - 1) + "/" + line.substr(0, equals);
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Map lines and paths are written with "@" for the test's folder.
class MoveScriptGenerator : public ::testing::Test {
  protected:
    std::string At(const std::string& text) const {
        return pr::text::ReplaceAll(text, "@", dir_.path().string());
    }
    Lines At(const Lines& lines) const {
        Lines result;
        for (const auto& line : lines)
            result.push_back(At(line));
        return result;
    }

    // The current cluster on disk: a one-byte file for every line, except lines that are the
    // folder of another line.
    Lines Current(const Lines& map) const {
        Lines lines = At(map);
        std::vector<fs::path> paths;
        for (const auto& line : lines)
            paths.push_back(PathOf(line));
        // Sorted descending, "@/new/base/1/1259" comes before "@/new/base/1". The file is written
        // and its parent created, so the shorter path is then already a folder and is skipped.
        std::sort(paths.rbegin(), paths.rend());
        for (const auto& path : paths) {
            if (fs::is_directory(path))
                continue;
            fs::create_directories(path.parent_path());
            testsupport::WriteFile(path, "x");
        }
        return lines;
    }

    TcScriptGenerator Generated(const Lines& archive, const Lines& current) const {
        // Current runs before the constructor, so the files exist when the generator checks them.
        TcScriptGenerator generator(At(archive), Current(current));
        generator.GenerateScripts();
        return generator;
    }

    TempDir dir_;
};

struct TrCase {
    const char* title;
    Lines archive;
    Lines current;
    Pairs renames;  // each archived path with where it goes
    Pairs kept;     // further targets: files of groups 2 and 4
    Lines replaced; // in order
};

void PrintTo(const TrCase& c, std::ostream* os) {
    *os << c.title;
}

const std::string kControl = "global/pg_control=@/pgdata,2";

// renames are the expected script lines; kept are targets outside the script (groups 2 and 4). A
// group 4 file with no current counterpart, such as pg_ident.conf, keeps its old place. A
// temporary file of group 3 takes the current temp folder, and the current temp file is replaced.
const TrCase kCases[] = {
    {"DataDirectoryMoved",
     {"PG_VERSION=@/old,0", "base/1=@/old,0", "base/1/1259=@/old,0",
      "pg_wal/000000010000000000000001=@/old,1", "global/pg_control=@/old,2",
      "postgresql.conf=@/old,4"},
     {"PG_VERSION=@/new,0", "base/1=@/new,0", "base/1/1259=@/new,0",
      "pg_wal/000000010000000000000001=@/new,1", "global/pg_control=@/new,2",
      "postgresql.conf=@/new,4"},
     {{"@/old/PG_VERSION", "@/new/PG_VERSION"},
      {"@/old/base/1", "@/new/base/1"},
      {"@/old/base/1/1259", "@/new/base/1/1259"},
      {"@/old/pg_wal/000000010000000000000001", "@/new/pg_wal/000000010000000000000001"}},
     {{"@/old/global/pg_control", "@/new/global/pg_control"},
      {"@/old/postgresql.conf", "@/new/postgresql.conf"}},
     {}},
    // Counted as text, "3" would beat "12".
    {"ArchiveOnlyFileGoesToTheBusiestFolder",
     Many("a", 12, "@/a", 0) + Many("b", 3, "@/b", 0) + Lines{"extra=@/gone,0", kControl},
     Many("a", 12, "@/a", 0) + Many("b", 3, "@/b", 0) + Lines{kControl},
     {{"@/gone/extra", "@/a/extra"}},
     {},
     {}},
    {"ArchiveOnlyFileGoesToTheBusiestFolderSeenLast",
     Many("a", 3, "@/a", 0) + Many("b", 12, "@/b", 0) + Lines{"extra=@/gone,0", kControl},
     Many("a", 3, "@/a", 0) + Many("b", 12, "@/b", 0) + Lines{kControl},
     {{"@/gone/extra", "@/b/extra"}},
     {},
     {}},
    {"SingleTemporaryFileOfAnotherName",
     {"temp01=@/old,3", kControl},
     {"temp=@/cur,3", kControl},
     {{"@/old/temp01", "@/cur/temp01"}},
     {},
     {"@/cur/temp"}},
    {"ConfigurationFilesGoToTheCurrentOnesOrStay",
     {"postgresql.conf=@/oldetc,4", "pg_ident.conf=@/oldetc,4", "base/1/1259=@/old,0",
      "global/pg_control=@/old,2"},
     {"postgresql.conf=@/etc,4", "base/1/1259=@/new,0", "global/pg_control=@/new,2"},
     {{"@/old/base/1/1259", "@/new/base/1/1259"}},
     {{"@/oldetc/postgresql.conf", "@/etc/postgresql.conf"},
      {"@/oldetc/pg_ident.conf", "@/oldetc/pg_ident.conf"},
      {"@/old/global/pg_control", "@/new/global/pg_control"}},
     {}},
    // The dropped table's file stays with its tablespace, not in the busier data directory.
    {"TablespaceMoved",
     Many("base/5/", 4, "@/pgdata", 0) + Lines{kControl, "PG_15_1=@/ts_old,0",
                                               "PG_15_1/5=@/ts_old,0", "PG_15_1/5/16400=@/ts_old,0",
                                               "PG_15_1/5/16500=@/ts_old,0"},
     Many("base/5/", 4, "@/pgdata", 0) + Lines{kControl, "PG_15_1=@/ts_new,0",
                                               "PG_15_1/5=@/ts_new,0",
                                               "PG_15_1/5/16400=@/ts_new,0"},
     {{"@/ts_old/PG_15_1", "@/ts_new/PG_15_1"},
      {"@/ts_old/PG_15_1/5", "@/ts_new/PG_15_1/5"},
      {"@/ts_old/PG_15_1/5/16400", "@/ts_new/PG_15_1/5/16400"},
      {"@/ts_old/PG_15_1/5/16500", "@/ts_new/PG_15_1/5/16500"}},
     {},
     {}},
    // Every tablespace has a folder PG_15_1: each pairs with its own new location.
    {"TwoTablespacesMoved",
     {kControl, "PG_15_1=@/t1old,0", "PG_15_1/5=@/t1old,0", "PG_15_1/5/100=@/t1old,0",
      "PG_15_1=@/t2old,0", "PG_15_1/5=@/t2old,0", "PG_15_1/5/200=@/t2old,0"},
     {kControl, "PG_15_1=@/t1new,0", "PG_15_1/5=@/t1new,0", "PG_15_1/5/100=@/t1new,0",
      "PG_15_1=@/t2new,0", "PG_15_1/5=@/t2new,0", "PG_15_1/5/200=@/t2new,0"},
     {{"@/t1old/PG_15_1", "@/t1new/PG_15_1"},
      {"@/t1old/PG_15_1/5", "@/t1new/PG_15_1/5"},
      {"@/t1old/PG_15_1/5/100", "@/t1new/PG_15_1/5/100"},
      {"@/t2old/PG_15_1", "@/t2new/PG_15_1"},
      {"@/t2old/PG_15_1/5", "@/t2new/PG_15_1/5"},
      {"@/t2old/PG_15_1/5/200", "@/t2new/PG_15_1/5/200"}},
     {},
     {}},
    // Empty tablespaces, one kept in place: its folder pairs with itself, not with the moved
    // one's.
    {"OneOfTwoEmptyTablespacesMoved",
     {kControl, "PG_15_1=@/t1,0", "PG_15_1=@/t2old,0"},
     {kControl, "PG_15_1=@/t1,0", "PG_15_1=@/t2new,0"},
     {{"@/t2old/PG_15_1", "@/t2new/PG_15_1"}},
     {},
     {}},
    // Children before their folders, so deleting in order empties each folder first.
    {"FilesOnlyInTheCurrentCluster",
     {"base/1/100=@/old,0", "global/pg_control=@/old,2"},
     {"base/1/100=@/new,0", "base/1/300=@/new,0", "base/7=@/new,0", "base/7/1=@/new,0",
      "global/pg_control=@/new,2"},
     {{"@/old/base/1/100", "@/new/base/1/100"}},
     {},
     {"@/new/base/7/1", "@/new/base/7", "@/new/base/1/300"}},
    // A name found in another group stays on both sides; the current file is not deleted
    // over the archived one unpacked to the same place.
    {"SameNameInAnotherGroup",
     {"x=@/d,0", "y=@/d,0", "global/pg_control=@/d,2"},
     {"x=@/d,1", "y=@/d,0", "global/pg_control=@/d,2"},
     {},
     {},
     {}},
    {"CommaInAFolderName",
     {"f=@/x,y/old,0", kControl},
     {"f=@/x,y/new,0", kControl},
     {{"@/x,y/old/f", "@/x,y/new/f"}},
     {},
     {}},
};

class Generation : public MoveScriptGenerator, public ::testing::WithParamInterface<TrCase> {};

TEST_P(Generation, TargetsScriptAndReplacedFiles) {
    const TrCase& c = GetParam();
    const TcScriptGenerator generator = Generated(c.archive, c.current);

    Lines expectedScript;
    for (const auto& [from, to] : c.renames)
        expectedScript.push_back(TcScriptGenerator::FormatRename(At(from), At(to)));
    Lines script = generator.GetRenameScript();
    // Both sides are sorted, so script order is not checked, unlike replaced files.
    std::sort(script.begin(), script.end());
    std::sort(expectedScript.begin(), expectedScript.end());
    EXPECT_EQ(script, expectedScript);
    EXPECT_EQ(generator.IsScriptExists(), !c.renames.empty());

    const TcTargetMap targets = generator.GetTargetMap();
    // Every archived path must have exactly one target, even one that stays where it was, as in
    // SameNameInAnotherGroup.
    for (const auto& line : At(c.archive))
        ASSERT_EQ(targets.count(PathOf(line)), 1u) << line;
    EXPECT_EQ(targets.size(), c.archive.size());
    // Only the listed pairs are compared by value; other targets need only exist.
    for (const Pairs* placed : {&c.renames, &c.kept})
        for (const auto& [from, to] : *placed)
            EXPECT_EQ(targets.at(At(from)), At(to)) << from;

    // Compared in order, because deletion must empty a folder before removing it.
    EXPECT_EQ(generator.GetReplacedFiles(), At(c.replaced));
}

INSTANTIATE_TEST_SUITE_P(Maps, Generation, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.title); });

TEST_F(MoveScriptGenerator, EqualMapsGiveNothingToDo) {
    // Identical maps leave even the target map empty.
    const Lines map = {"base/1/1259=@/pgdata,0", kControl, "postgresql.conf=@/pgdata,4"};
    const TcScriptGenerator generator = Generated(map, map);
    EXPECT_FALSE(generator.IsScriptExists());
    EXPECT_TRUE(generator.GetRenameScript().empty());
    EXPECT_TRUE(generator.GetTargetMap().empty());
    EXPECT_TRUE(generator.GetReplacedFiles().empty());
}

TEST_F(MoveScriptGenerator, ResultsNeedAGenerationThatFoundWork) {
    const std::string message = ENotScriptMaked::kMessage;
    // Not generated yet; then generated with every archived file in its place.
    TcScriptGenerator generator(At(Lines{kControl}), Current({kControl, "base/1/1=@/pgdata,0"}));
    // Round 0 runs before any generation. Round 1 runs after a generation where the only archived
    // file, the control file, is already in place. Both must refuse results.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(generator.IsScriptExists());
        const auto expectNotMade = [&](auto ask) {
            try {
                ask();
                ADD_FAILURE() << "no exception, round " << round;
            } catch (const ENotScriptMaked& e) {
                // The exact message is checked, not just the exception type.
                EXPECT_EQ(e.what(), message);
            }
        };
        expectNotMade([&] { generator.GetTargetMap(); });
        expectNotMade([&] { generator.GetRenameScript(); });
        expectNotMade([&] { generator.GetReplacedFiles(); });
        generator.GenerateScripts();
    }
}

TEST_F(MoveScriptGenerator, ControlFileNamedDifferentlyIsRefused) {
    // The control files differ by relative name, so generation throws. The failure leaves results
    // unavailable, as the next check shows.
    TcScriptGenerator generator(At(Lines{"global/pg_control=@/old,2", "base/1=@/old,0"}),
                                Current({"global/control=@/new,2", "base/1=@/new,0"}));
    try {
        generator.GenerateScripts();
        FAIL() << "no exception";
    } catch (const EDoesntLikeCntrFile& e) {
        EXPECT_STREQ(e.what(),
                     "Неспівпадання найменування контрольних файлів \r\nбази даних та архіву\r\n");
    }
    EXPECT_THROW(generator.GetTargetMap(), ENotScriptMaked);
}

TEST_F(MoveScriptGenerator, LeftoverCurrentControlFileIsRefused) {
    // An extra current control-group file passes generation but is refused when the replaced files
    // are asked for.
    const TcScriptGenerator generator = Generated(
        {"base/1=@/old,0", kControl}, {"base/1=@/new,0", kControl, "global/other=@/pgdata,2"});
    EXPECT_THROW(generator.GetReplacedFiles(), EDoesntLikeCntrFile);
}

TEST_F(MoveScriptGenerator, ArchivedFileOfAnUnknownGroupIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"7", "Розробнику. Тип файлу '7' не очікується"},
        {"-1", "Розробнику. Тип файлу '-1' не очікується"},
        {"data", "Розробнику. Тип файлу '255' не очікується"},
    };
    for (const auto& [group, message] : cases) {
        TcScriptGenerator generator(At(Lines{kControl, std::string("odd=@/old,") + group}),
                                    Current({kControl}));
        try {
            generator.GenerateScripts();
            ADD_FAILURE() << "no exception for " << group;
        } catch (const ENotEnableFileGroup& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST_F(MoveScriptGenerator, CurrentFileOfAnUnknownGroupIsADeveloperError) {
    // An unknown group on the current side is an internal check, not ENotEnableFileGroup. rfind at
    // 0 compares only the message prefix.
    TcScriptGenerator generator(At(Lines{kControl}), Current({kControl, "odd=@/pgdata,5"}));
    try {
        generator.GenerateScripts();
        FAIL() << "no exception";
    } catch (const pr::EInternalCheck& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Вказаний тип файлу не вкючений в обробку\r\n (", 0),
                  0u)
            << e.what();
    }
}

// Empty files, folders and links are normal in a cluster; only a missing entry is refused.
TEST_F(MoveScriptGenerator, CurrentFilesMustExist) {
    const fs::path data = dir_.path() / "pgdata";
    fs::create_directories(data / "base/1");
    fs::create_directories(data / "global");
    fs::create_directories(data / "pg_tblspc");
    testsupport::WriteFile(data / "global/pg_control", "x");
    testsupport::WriteFile(data / "postmaster.opts", "");
    fs::create_symlink(dir_.path() / "nowhere", data / "pg_tblspc/16384");
    const Lines present = At(Lines{kControl, "base/1=@/pgdata,0", "postmaster.opts=@/pgdata,0",
                                   "pg_tblspc/16384=@/pgdata,0"});
    EXPECT_NO_THROW(TcScriptGenerator(present, present));

    const Lines missing = present + At(Lines{"base/1/1259=@/pgdata,0"});
    try {
        // Only the current map names the missing file, and the constructor alone refuses it,
        // before any generation.
        TcScriptGenerator generator(present, missing);
        FAIL() << "no exception";
    } catch (const pr::EInternalCheck& e) {
        const std::string expected = "Некорректный размер файла \"" + At("@/pgdata/base/1/1259") +
                                     "\". Размер файла = 0 Кб или файл поврежден.\r\n (";
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
}

TEST(MoveScriptLine, NamesBothPathsOnOneLine) {
    EXPECT_EQ(TcScriptGenerator::FormatRename("/old/base/1/1259", "/new/base/1/1259"),
              "-- RENAME FILE '/old/base/1/1259' to '/new/base/1/1259'");
    // A line break in a path would end the comment and run the rest as SQL.
    EXPECT_EQ(TcScriptGenerator::FormatRename("/a\ndrop table t;", "/b\r\n"),
              "-- RENAME FILE '/a?drop table t;' to '/b?"
              "?'");
}

TEST(GroupPath, BusiestFolderFirstCountedAmongEquals) {
    // Each path is counted. With equal counts the earlier one leads: after one "/b" it is still
    // "/a", and after a second "/b" it is "/b". Empty paths are refused.
    TcGroupPath group("/a");
    EXPECT_EQ(group.GetPriorPath(), "/a");
    group.AddPath("/b");
    EXPECT_EQ(group.GetPriorPath(), "/a");
    group.AddPath("/b");
    EXPECT_EQ(group.GetPriorPath(), "/b");
    EXPECT_THROW(group.AddPath(""), pr::EInternalCheck);
    EXPECT_THROW(TcGroupPath(""), pr::EInternalCheck);
}

} // namespace

// Version folders and step order: which entries of a package run, and in what order.
#include "runner/driver/cDirPriorityTable.h"
#include "runner/driver/cParseArchiv.h"

#include "SharedCode6/Util/uUtilites.h"

#include "platform/core/InternalCheck.h"
#include "platform/text/Case.h"
#include "platform/xml/Document.h"
#include "platform/zip/Reader.h"
#include "tools/package/PatchPackage.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Answers priorities from a real ALGORITHM element, as the driver does.
class TableChecker : public IPriorityChecker {
  public:
    // Wrapping the algorithm in ROOT lets an empty algorithm string still parse into a document
    // for the table.
    TableChecker(const std::string& algorithm, std::string installed)
        : installed_(std::move(installed)) {
        table_.Build(
            pr::xml::Document::Parse("<?xml version=\"1.0\"?><ROOT>" + algorithm + "</ROOT>"));
    }
    int32_t GetPriority(const std::string& directoryName) override {
        return table_.GetPriority(directoryName);
    }
    int32_t GetFolderDepth() override { return 1; }
    // Matching ignores case, so 850_MOVE_INDEX.SQL inside a subfolder is caught too.
    bool IsServiceScript(const std::string& fileName) override {
        return pr::text::SameText(fileName, "960_purge_recyclebin.sql") ||
               pr::text::SameText(fileName, "850_move_index.sql");
    }
    void GetCurrentVersion(std::string& version) override { version = installed_; }

  private:
    TcDirPriorityTable table_;
    std::string installed_;
};

using Entries = std::vector<std::string>;

// Names ending in "/" become empty folder entries; every other entry gets a one-statement script,
// in a plain zip with no password.
pr::zip::Reader Archive(const Entries& names) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& name : names)
        entries.emplace_back(name, name.back() == '/' ? "" : "select 1;");
    return pr::zip::Reader::OpenMemory(patchpackage::BuildPlainZip(entries));
}

// Parses like the driver and answers the walk as "FOLDER: DIRECTORY\FILE" lines.
std::vector<std::string> Walk(const Entries& names, const std::string& algorithm,
                              const std::string& installed,
                              std::vector<std::string>* notices = nullptr) {
    pr::zip::Reader reader = Archive(names);
    TableChecker checker(algorithm, installed);
    TcParseArchiv parser(&reader, &checker);
    // Keeps the root-level Init.ini from being refused the way readme.txt is in
    // EntryOutsideAnyFolder.
    parser.AddExclusion("init.ini");
    if (notices)
        parser.SetNotice([notices](const std::string& text) { notices->push_back(text); });
    TcFolderList folders;
    parser.Parse(folders);
    SortFolderList(folders);

    std::vector<std::string> walk;
    for (const auto& folder : folders) {
        auto it = folder->GetIterator();
        // Every call must return the same iterator object, not a fresh one.
        EXPECT_EQ(it.get(), folder->GetIterator().get());
        std::string dir, key;
        const TcFileList* files = nullptr;
        // An empty key after First or Next means the container has no more directories.
        it->First(dir, files, key);
        while (!key.empty()) {
            for (const TcVersionFile& f : *files) {
                // File names are stored upper-cased, and Index must lead back to the archive entry
                // they came from.
                EXPECT_EQ(pr::text::Upper(reader.Entries()[f.Index].fileName), f.Name);
                walk.push_back(folder->GetName() + ": " + dir + "\\" + f.Name);
            }
            // Next reads the current key and overwrites the same variable with the following one.
            if (!it->Next(key, dir, files, key))
                break;
        }
    }
    return walk;
}

// Gives folders matching Upd* priority 10 and lists no subdirectories, so only files directly in
// version folders are allowed.
const std::string MaskOnly = "<ALGORITHM><VER_DIR MASK=\"Upd*\">10</VER_DIR></ALGORITHM>";

// One ordering scenario: the installed version, the archive entries in archive order, the
// ALGORITHM element and the expected walk lines.
struct OrderCase {
    const char* title;
    std::string installed;
    Entries entries;
    std::string algorithm;
    std::vector<std::string> walk;
};

// Makes test output show the case title instead of raw struct bytes.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.title;
}

class StepOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StepOrder, FollowsVersionsPrioritiesAndNames) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(Walk(c.entries, c.algorithm, c.installed), c.walk);
}

// The name generator uses each title as the test name, so titles must be unique and hold only
// identifier characters. The cases show only folders newer than the installed version run, names
// in any case share one container, files go by locale order of names, directories by numeric
// priority with the version folder's own files after higher-priority subdirectories, and equal
// priorities by directory name.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepOrder,
    ::testing::Values(
        OrderCase{"OnlyNewerFoldersInVersionOrder",
                  "1.0.0.3",
                  {"Init.ini", "Upd1.0.0.5/a.sql", "Upd1.0.0.1/a.sql", "Upd1.0.0.4/a.sql",
                   "Upd1.0.0.3/a.sql", "Upd1.0.0.2/a.sql"},
                  MaskOnly,
                  {"UPD1.0.0.4: UPD1.0.0.4\\A.SQL", "UPD1.0.0.5: UPD1.0.0.5\\A.SQL"}},
        OrderCase{"FolderNamesInAnyCaseMeetInOneContainer",
                  "1.0.0.1",
                  {"Init.ini", "Upd1.0.0.2/040_a.sql", "upd1.0.0.2/010_b.sql"},
                  MaskOnly,
                  {"UPD1.0.0.2: UPD1.0.0.2\\010_B.SQL", "UPD1.0.0.2: UPD1.0.0.2\\040_A.SQL"}},
        OrderCase{"NamesNotArchiveOrderNorTypeDecide",
                  "1.0.0.0",
                  {"Upd1.0.0.1/005_import.sql", "Upd1.0.0.1/050_passport.sql",
                   "Upd1.0.0.1/020_loader.pck", "Init.ini"},
                  MaskOnly,
                  {"UPD1.0.0.1: UPD1.0.0.1\\005_IMPORT.SQL",
                   "UPD1.0.0.1: UPD1.0.0.1\\020_LOADER.PCK",
                   "UPD1.0.0.1: UPD1.0.0.1\\050_PASSPORT.SQL"}},
        // Symbols before digits before letters, Ukrainian letters in their alphabet places.
        OrderCase{"NamesInTheOrderOfTheLocaleNotOfTheBytes",
                  "1.0.0.0",
                  {"Init.ini", "Upd1.0.0.1/040_views.sql", "Upd1.0.0.1/1000_x.sql",
                   "Upd1.0.0.1/040_view_a.sql", "Upd1.0.0.1/100_x.sql",
                   "Upd1.0.0.1/200_дані.sql", "Upd1.0.0.1/200_ґрати.sql",
                   "Upd1.0.0.1/200_гілка.sql"},
                  MaskOnly,
                  {"UPD1.0.0.1: UPD1.0.0.1\\040_VIEW_A.SQL", "UPD1.0.0.1: UPD1.0.0.1\\040_VIEWS.SQL",
                   "UPD1.0.0.1: UPD1.0.0.1\\100_X.SQL", "UPD1.0.0.1: UPD1.0.0.1\\1000_X.SQL",
                   "UPD1.0.0.1: UPD1.0.0.1\\200_ГІЛКА.SQL", "UPD1.0.0.1: UPD1.0.0.1\\200_ҐРАТИ.SQL",
                   "UPD1.0.0.1: UPD1.0.0.1\\200_ДАНІ.SQL"}},
        OrderCase{"DirectoriesByPriorityNestedOnesIncluded",
                  "1.0.0.0",
                  {"Init.ini", "Upd1.0.0.1/", "Upd1.0.0.1/010_main.sql", "Upd1.0.0.1/SUB/",
                   "Upd1.0.0.1/SUB/020_sub.sql", "Upd1.0.0.1/SUB/010_sub.sql",
                   "Upd1.0.0.1/A/B/001_deep.sql"},
                  "<ALGORITHM><VER_DIR MASK=\"Upd*\">50<SUB>5</SUB><A><B>7</B></A></VER_DIR>"
                  "</ALGORITHM>",
                  {"UPD1.0.0.1: SUB\\010_SUB.SQL", "UPD1.0.0.1: SUB\\020_SUB.SQL",
                   "UPD1.0.0.1: A\\B\\001_DEEP.SQL", "UPD1.0.0.1: UPD1.0.0.1\\010_MAIN.SQL"}},
        OrderCase{
            "EqualPrioritiesAllRunByDirectoryName",
            "1.0.0.0",
            {"Init.ini", "Upd1.0.0.1/Z/1.sql", "Upd1.0.0.1/Y/1.sql", "Upd1.0.0.1/2.sql"},
            "<ALGORITHM><VER_DIR MASK=\"*\">3</VER_DIR></ALGORITHM>",
            {"UPD1.0.0.1: UPD1.0.0.1\\2.SQL", "UPD1.0.0.1: Y\\1.SQL", "UPD1.0.0.1: Z\\1.SQL"}},
        OrderCase{"NegativePrioritiesInNumericOrder",
                  "1.0.0.0",
                  {"Init.ini", "Upd1.0.0.1/P/x.sql", "Upd1.0.0.1/M1/x.sql", "Upd1.0.0.1/M5/x.sql",
                   "Upd1.0.0.1/M15/x.sql"},
                  "<ALGORITHM><VER_DIR MASK=\"-\"><P>15</P><M1>-1</M1><M5>-5</M5><M15>-15</M15>"
                  "</VER_DIR></ALGORITHM>",
                  {"UPD1.0.0.1: M15\\X.SQL", "UPD1.0.0.1: M5\\X.SQL", "UPD1.0.0.1: M1\\X.SQL",
                   "UPD1.0.0.1: P\\X.SQL"}},
        OrderCase{"WithoutAlgorithmEveryDirectoryRuns",
                  "1.0.0.0",
                  {"Init.ini", "Upd1.0.0.1/b/x.sql", "Upd1.0.0.1/a/x.sql"},
                  "",
                  {"UPD1.0.0.1: A\\X.SQL", "UPD1.0.0.1: B\\X.SQL"}},
        OrderCase{"FolderEntriesAloneMakeNoContainer",
                  "1.0.0.0",
                  {"Init.ini", "Upd1.0.0.1/", "Upd1.0.0.1/SUB/", "Upd1.0.0.2/x.sql"},
                  MaskOnly,
                  {"UPD1.0.0.2: UPD1.0.0.2\\X.SQL"}},
        OrderCase{"NothingNewerNothingToRun",
                  "1.0.0.5",
                  {"Init.ini", "Upd1.0.0.4/x.sql", "Upd1.0.0.5/x.sql"},
                  MaskOnly,
                  {}}),
    [](const auto& info) { return std::string(info.param.title); });

// A built-in script name is skipped both at the archive root and in a subfolder, and the root one
// is not refused as an entry outside any folder.
TEST(StepOrder, BuiltInScriptNamesAreSkippedWhereverTheyLieWithANotice) {
    std::vector<std::string> notices;
    EXPECT_EQ(Walk({"Init.ini", "960_purge_recyclebin.sql", "Upd1.0.0.1/010_a.sql",
                    "Upd1.0.0.1/SUB/850_MOVE_INDEX.SQL"},
                   "<ALGORITHM><VER_DIR MASK=\"*\">1</VER_DIR></ALGORITHM>", "1.0.0.0", &notices),
              std::vector<std::string>{"UPD1.0.0.1: UPD1.0.0.1\\010_A.SQL"});
    // One notice per skipped file in archive order, with the path upper-cased and joined by
    // backslashes.
    EXPECT_EQ(notices,
              (std::vector<std::string>{
                  "Файл \"960_PURGE_RECYCLEBIN.SQL\" является системным скриптом, которые "
                  "встроены в программу-апдейтер",
                  "Файл \"UPD1.0.0.1\\SUB\\850_MOVE_INDEX.SQL\" является системным скриптом, "
                  "которые встроены в программу-апдейтер"}));
}

// One package the parser must refuse, with the start of the expected check message.
struct RefusalCase {
    const char* title;
    Entries entries;
    std::string algorithm;
    std::string message; // the check's message, before its source location
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.title;
}

class PackageRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The check message must come first and be followed somewhere by its source location, which begins
// with " (runner\c".
TEST_P(PackageRefusal, EndsWithTheCheck) {
    const RefusalCase& c = GetParam();
    try {
        Walk(c.entries, c.algorithm, "1.0.0.0");
        FAIL() << "no check raised";
    } catch (const pr::EInternalCheck& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, c.message.size()), c.message) << what;
        // The search starts after the message, so a location inside the message text itself does
        // not count.
        EXPECT_NE(what.find(" (runner\\c", c.message.size()), std::string::npos) << what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageRefusal,
    ::testing::Values(
        RefusalCase{"DuplicateNamesInAnyCase",
                    {"Init.ini", "Upd1.0.0.2/x.sql", "Upd1.0.0.2/X.SQL"},
                    MaskOnly,
                    "в патче присутствуют два файла с одинаковым названием!\r\n"},
        RefusalCase{"EntryOutsideAnyFolder",
                    {"Init.ini", "readme.txt", "Upd1.0.0.2/x.sql"},
                    MaskOnly,
                    "Assertion failure"},
        RefusalCase{
            "FolderWithoutVersion", {"Init.ini", "Scripts/x.sql"}, MaskOnly, "Assertion failure"},
        RefusalCase{"UnlistedDirectory",
                    {"Init.ini", "Upd1.0.0.2/OTHER/x.sql"},
                    MaskOnly,
                    "Директория \"OTHER\", входящая в патч, не указана в настроечном файле\r\n"}),
    [](const auto& info) { return std::string(info.param.title); });

// A name with no dot has no version, so "UPDATE" raises the check.
TEST(ExtractVersion, TakesTheDigitsBeforeTheFirstDotToTheEnd) {
    EXPECT_EQ(ExtractVersion("UPD1.0.0.3"), "1.0.0.3");
    EXPECT_EQ(ExtractVersion("1.0.0.3"), "1.0.0.3");
    EXPECT_EQ(ExtractVersion("UPD12.0.0.1"), "12.0.0.1");
    EXPECT_THROW(ExtractVersion("UPDATE"), pr::EInternalCheck);
}

TEST(CompareVersions, PartByPartNumerically) {
    EXPECT_GT(CompareVersions("1.0.0.10", "1.0.0.9"), 0);
    EXPECT_EQ(CompareVersions("1.0.0.5", "1.0.0.5"), 0);
    EXPECT_LT(CompareVersions("1.0.0.3", "1.0.0.4"), 0);
    EXPECT_LT(CompareVersions("0.9.9.9", "1.0.0.0"), 0);
    EXPECT_EQ(CompareVersions("1.0", "1.0.0.1"), 0);     // up to the shorter one's next part
    EXPECT_EQ(CompareVersions("1.x.0.1", "1.0.0.1"), 0); // inner parts that are no number: 0
    try {
        // A last part that is no number raises a conversion error instead of counting as 0.
        CompareVersions("1.0.0.3", "1.0.0.x");
        FAIL();
    } catch (const pr::Error& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
    }
}

} // namespace

// Report packages up to the database: the random identifiers, the package's names and index.
#include "SharedCode6/Lib/libRandom.h"
#include "SharedCode6/Lib/libReportLoading.h"
#include "platform/core/Error.h"
#include "platform/crypto/Digest.h"
#include "platform/db/Session.h"
#include "tools/package/PatchPackage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Writes each byte as two lower-case hex digits, so a 32-byte digest gives 64 characters.
std::string Hex(const pr::crypto::Gost94Digest& digest) {
    std::string hex;
    for (const auto byte : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

TEST(Gost94, DigestsAsTheStandardsTestVectorsSay) {
    EXPECT_EQ(Hex(pr::crypto::GostR3411_94("")),
              "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d");
    EXPECT_EQ(Hex(pr::crypto::GostR3411_94("message digest")),
              "ad4434ecb18f2c99b60cbe59ec3d2469582b65273f48de72db2fde16a4889a4d");
}

TEST(NewRandomId, GivesLettersAndDigitsOfTheLengthAskedUpTo48) {
    const std::string alphabet = "0123456789QWERTYUIOPASDFGHJKLZXCVBNM";
    // Lengths above 48 are cut to 48, and 0 gives an empty id.
    for (const auto& [length, expected] :
         std::vector<std::pair<int, std::size_t>>{{12, 12}, {48, 48}, {60, 48}, {1, 1}, {0, 0}}) {
        const std::string id = NewRandomId(length);
        EXPECT_EQ(id.size(), expected) << length;
        // Only digits and upper-case Latin letters may appear.
        EXPECT_EQ(id.find_first_not_of(alphabet), std::string::npos) << id;
    }
    EXPECT_NE(NewRandomId(12), NewRandomId(12));
    // A draw waits for a full pool, and leaves it to be filled again.
    TRandom pool;
    pool.Draw(8);
    // After a draw the pool is not ready, yet later draws still return the length asked for.
    EXPECT_FALSE(pool.IsReady());
    EXPECT_NE(pool.Draw(2), pool.Draw(2));
    EXPECT_EQ(pool.Draw(3).size(), 3u);
}

struct ChildCase {
    const char* prefix;
    const char* folder;
    const char* child;
    friend void PrintTo(const ChildCase& c, std::ostream* os) { *os << c.folder; }
};

class ChildFolder : public ::testing::TestWithParam<ChildCase> {};

TEST_P(ChildFolder, IsTheFirstNameBelowThePrefix) {
    EXPECT_EQ(TReportLoading::ChildFolderName(GetParam().prefix, GetParam().folder),
              GetParam().child);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildFolder,
    ::testing::Values(ChildCase{"Rep1\\Menu", "rep1\\menu\\m1\\", "m1"},
                      ChildCase{"Rep1\\Menu", "rep1\\menu\\m1\\deeper\\", "m1"},
                      ChildCase{"Rep1\\Menu", "rep1\\menu\\", ""},
                      ChildCase{"Rep1\\Menu", "rep1\\menus\\m1\\", ""},
                      ChildCase{"Rep1\\Menu", "rep10\\menu\\m1\\", ""},
                      ChildCase{"Звіт\\Folder", "звіт\\folder\\абв\\", "абв"}));

TEST(StripTabFields, DropsNFieldsAndLeavesLinesWithoutTabs) {
    Texts lines{"a\tb\tc\td", "no tab", "x\ty"};
    // With N = 2, "a\tb\tc\td" becomes "c\td". "x\ty" has a single tab and becomes "y". A line
    // without tabs is kept.
    TReportLoading::StripTabFields(lines, 2);
    EXPECT_EQ(lines, (Texts{"c\td", "no tab", "y"}));
}

TEST(ReportPackage, IndexesFoldersAndReportsAndReadsEntriesIgnoringCase) {
    pr::db::Session session; // never connected: the index needs no database
    const TReportLoading loading(
        patchpackage::BuildPlainZip({{"Info.txt", "[B]\r\nx=1\r\n[A]\r\n[b]\r\n[]\r\n"},
                                     {"B/Menu/M1/Main.txt", "MENU_ID=M1\r\n"},
                                     {"b\\MENU\\m1\\Extra.txt", ""},
                                     {"A/", ""},
                                     {"A/Main.txt", "x"},
                                     {"A\\Folder\\F\\Main.txt", "y"}}),
        session);
    Texts info, ids, folders;
    loading.ReadPackageIndex(info, ids, folders);
    // Ids follow the order of Info.txt sections. "[b]" repeats B in another case and "[]" is
    // empty, so neither adds an id, but info keeps all five lines.
    EXPECT_EQ(ids, (Texts{"B", "A"}));
    EXPECT_EQ(info.size(), 5u);
    // Folders are lower-cased, use backslashes and are sorted. "B/Menu/M1/" and "b\MENU\m1\" merge
    // into one, and the bare "A/" entry still gives "a\".
    EXPECT_EQ(folders, (Texts{"a\\", "a\\folder\\f\\", "b\\menu\\m1\\"}));

    Texts lines;
    // Entry names match whatever their case, and the CRLF is stripped from each line.
    loading.ReadTextEntry(lines, "b\\menu\\M1\\MAIN.TXT");
    EXPECT_EQ(lines, Texts{"MENU_ID=M1"});
    loading.ReadTextEntry(lines, "b\\menu\\m2\\Main.txt");
    // A missing entry leaves the list empty, not holding the earlier lines.
    EXPECT_TRUE(lines.empty());
}

TEST(ReportPackage, RefusesEntryNamesOutsideThePackage) {
    pr::db::Session session;
    // Parent steps, absolute paths and drive letters are each refused while the package is being
    // constructed.
    for (const char* name : {"../evil.txt", "R/../../evil.txt", "/etc/evil", "C:\\evil.txt"}) {
        try {
            TReportLoading(patchpackage::BuildPlainZip({{"Info.txt", ""}, {name, "x"}}), session);
            ADD_FAILURE() << name;
        } catch (const pr::Error& e) {
            EXPECT_NE(std::string(e.what()).find("вказує за межі пакета"), std::string::npos)
                << e.what();
        }
    }
}

} // namespace

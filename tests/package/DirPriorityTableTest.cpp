/*
 * Tests TcDirPriorityTable. Build reads the ALGORITHM section of a settings document into path and
 * priority entries, and GetPriority looks up a folder path ignoring letter case. An unlisted path
 * that matches the VER_DIR mask gets VER_DIR's own number, or 0 when it has none, and any other
 * path raises an error. A Build that refuses its input raises the error's message and leaves the
 * table empty with no mask.
 */
#include "runner/driver/cDirPriorityTable.h"

#include "tests/package/PackageFixture.h"

#include <gtest/gtest.h>

namespace {

using packagetest::ErrorMessage;
using Entries = std::vector<std::pair<std::string, std::int32_t>>;

// Wraps an ALGORITHM fragment in a SETTINGS root; an empty fragment gives a document with no
// ALGORITHM element at all.
pr::xml::Document Settings(const std::string& algorithm) {
    return pr::xml::Document::Parse("<?xml version=\"1.0\"?><SETTINGS><TYPE>3</TYPE>" + algorithm +
                                    "</SETTINGS>");
}

// Turns the entries into plain pairs so that one EXPECT_EQ can compare the whole table in order.
Entries EntriesOf(const TcDirPriorityTable& table) {
    Entries entries;
    for (const auto& entry : table.Entries())
        entries.emplace_back(entry.Path, entry.Priority);
    return entries;
}

// Comments are skipped, spaces around numbers are ignored (" 7 " reads as 7), negative numbers are
// accepted, and nested elements join their names with backslashes under \VER_DIR.
TEST(DirPriorityTable, ReadsListedDirectoriesNestedPathsAndTheDefault) {
    TcDirPriorityTable table;
    table.Build(Settings("<ALGORITHM><!-- order --><VER_DIR MASK=\"UPD[0-9]*\"> 7 "
                         "<Upd1.0.0.3> 15 </Upd1.0.0.3><SUB1><SUB2>30</SUB2><!-- x --></SUB1>"
                         "<TABLES>-5</TABLES></VER_DIR></ALGORITHM>"));
    EXPECT_EQ(EntriesOf(table), (Entries{{"\\VER_DIR", 7},
                                         {"\\VER_DIR\\Upd1.0.0.3", 15},
                                         {"\\VER_DIR\\SUB1\\SUB2", 30},
                                         {"\\VER_DIR\\TABLES", -5}}));
    EXPECT_EQ(table.GetPriority("UPD1.0.0.3"), 15); // paths ignore letter case
    EXPECT_EQ(table.GetPriority("SUB1\\SUB2"), 30);
    EXPECT_EQ(table.GetPriority("UPD1.0.0.9"), 7); // not listed, matches MASK
    // VIEWS has no entry and does not match the mask, so the lookup fails.
    EXPECT_EQ(ErrorMessage([&] { table.GetPriority("VIEWS"); }),
              "Директория \"VIEWS\", входящая в патч, не указана в настроечном файле\r\n");
}

TEST(DirPriorityTable, EmptyTableAnswersZeroAndAMatchWithoutDefaultToo) {
    TcDirPriorityTable table;
    for (const char* algorithm : {"", "<ALGORITHM/>", "<ALGORITHM>  </ALGORITHM>"}) {
        table.Build(Settings(algorithm));
        EXPECT_TRUE(table.Entries().empty()) << algorithm;
        EXPECT_EQ(table.GetPriority("ANY"), 0) << algorithm;
    }
    // B matches "*", but VER_DIR has no number of its own, so the answer is still 0.
    table.Build(Settings("<ALGORITHM><VER_DIR MASK=\"*\"><A>4</A></VER_DIR></ALGORITHM>"));
    EXPECT_EQ(table.GetPriority("B"), 0);
}

// The second, lower-case ver_dir sets mask B*, so A7 no longer matches even though A1 is listed
// under the first one.
TEST(DirPriorityTable, ALaterVerDirReplacesTheMask) {
    TcDirPriorityTable table;
    table.Build(Settings("<ALGORITHM><VER_DIR MASK=\"A*\"><A1>1</A1></VER_DIR>"
                         "<ver_dir MASK=\"B*\">2</ver_dir></ALGORITHM>"));
    EXPECT_EQ(table.GetPriority("B7"), 2); // paths ignore letter case: "\ver_dir" is the default
    EXPECT_NE(ErrorMessage([&] { table.GetPriority("A7"); }), "no error");
}

struct BadAlgorithm {
    std::string name;
    std::string algorithm;
    std::string message;
};

void PrintTo(const BadAlgorithm& c, std::ostream* out) {
    *out << c.name;
}

class DirPriorityTableRefuses : public testing::TestWithParam<BadAlgorithm> {};

// The table is first filled with a good entry and mask, so each case shows that a refused Build
// also clears what was there before.
TEST_P(DirPriorityTableRefuses, WithItsMessageAndLeavesTheTableEmpty) {
    TcDirPriorityTable table;
    table.Build(Settings("<ALGORITHM><VER_DIR MASK=\"*\"><OLD>1</OLD></VER_DIR></ALGORITHM>"));
    EXPECT_EQ(ErrorMessage([&] { table.Build(Settings(GetParam().algorithm)); }),
              GetParam().message);
    EXPECT_TRUE(table.Entries().empty());
    EXPECT_FALSE(table.HasMask());
}

// Every format error names \VER_DIR\A and is followed by the raw text and \r\n, so an empty value
// leaves only the line end.
const std::string kBadFormat = "Приоритет директории \"\\VER_DIR\\A\" задан в недопустимом формате: ";

// Structural faults raise an internal check, which ErrorMessage reduces to "Assertion failure"; a
// name repeated with different letter case is reported with its second spelling; letters, blanks,
// -20000, $1F and an 11-digit value past the int32 range are all refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirPriorityTableRefuses,
    testing::Values(
        BadAlgorithm{"OnlyAComment", "<ALGORITHM><!-- none --></ALGORITHM>", "Assertion failure"},
        BadAlgorithm{"OutsideVerDir", "<ALGORITHM><OTHER>5</OTHER></ALGORITHM>",
                     "Assertion failure"},
        BadAlgorithm{"VerDirWithoutMask", "<ALGORITHM><VER_DIR><A>1</A></VER_DIR></ALGORITHM>",
                     "Assertion failure"},
        BadAlgorithm{"Duplicate",
                     "<ALGORITHM><VER_DIR MASK=\"*\"><A>1</A><a>2</a></VER_DIR></ALGORITHM>",
                     "Директория \"\\VER_DIR\\a\" в настроечном файле задана больше 1-го раза\r\n"},
        BadAlgorithm{"Letters", "<ALGORITHM><VER_DIR MASK=\"*\"><A>abc</A></VER_DIR></ALGORITHM>",
                     kBadFormat + "abc\r\n"},
        BadAlgorithm{"Empty", "<ALGORITHM><VER_DIR MASK=\"*\"><A> </A></VER_DIR></ALGORITHM>",
                     kBadFormat + "\r\n"},
        BadAlgorithm{"Reserved",
                     "<ALGORITHM><VER_DIR MASK=\"*\"><A>-20000</A></VER_DIR></ALGORITHM>",
                     kBadFormat + "-20000\r\n"},
        BadAlgorithm{"Hexadecimal", "<ALGORITHM><VER_DIR MASK=\"*\"><A>$1F</A></VER_DIR></ALGORITHM>",
                     kBadFormat + "$1F\r\n"},
        BadAlgorithm{"TooLarge",
                     "<ALGORITHM><VER_DIR MASK=\"*\"><A>99999999999</A></VER_DIR></ALGORITHM>",
                     kBadFormat + "99999999999\r\n"}),
    [](const testing::TestParamInfo<BadAlgorithm>& info) { return info.param.name; });

} // namespace

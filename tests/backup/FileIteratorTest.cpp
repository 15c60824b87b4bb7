/*
 * Tests TcFileIterator, which fills a list of full paths from a folder and a set of masks and is
 * walked with a First/Next/IsEOF cursor. The fixture creates files of mixed case, a hidden file, a
 * non-matching file, a nested file, a folder whose name matches a mask, and a link into the
 * subfolder. Each case compares the walk with the expected names joined to the fixture's folder.
 */
#include "SharedCode6/Class/cFileIterator.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

std::vector<std::string> Walk(IFileIterator& files) {
    std::vector<std::string> names;
    for (files.First(); !files.IsEOF(); files.Next())
        names.push_back(files.GetCurrent());
    return names;
}

class FileIterator : public ::testing::Test {
  protected:
    void SetUp() override {
        // "A.DBF" is expected under "*.dbf", so matching is checked to ignore letter case.
        for (const char* name : {"b.dbf", "A.DBF", ".hidden.dbf", "notes.txt", "sub/c.dbf"}) {
            fs::create_directories((dir_ / name).parent_path());
            testsupport::WriteFile(dir_ / name, "x");
        }
        fs::create_directories(dir_ / "folder.dbf");
        // The link to sub lets the recursive case show that links are not followed: only sub/c.dbf
        // is expected.
        fs::create_directory_symlink(dir_ / "sub", dir_ / "link");
    }
    std::vector<std::string> Full(const std::vector<std::string>& names) const {
        std::vector<std::string> result;
        for (const auto& name : names)
            result.push_back((dir_ / name).string());
        return result;
    }

    TempDir dir_;
    TcFileIterator files_;
};

TEST_F(FileIterator, FillsEachMaskInTurn) {
    struct Case {
        std::vector<std::string> masks;
        bool recursive;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"*.dbf"}, false, {".hidden.dbf", "A.DBF", "b.dbf", "folder.dbf"}},
        // A mask without matches does not end the scan.
        {{"*.none", "*.txt", "b.*"}, false, {"notes.txt", "b.dbf"}},
        // Subfolders, but not through the link.
        {{"c.*"}, true, {"sub/c.dbf"}},
        {{}, false, {}},
    };
    for (const Case& c : cases) {
        // The same iterator is filled again for every case, so each case also checks that Fill
        // replaces the previous list.
        files_.Fill(dir_.path().string(), c.masks, c.recursive);
        EXPECT_EQ(Walk(files_), Full(c.expected)) << c.masks.size();
        EXPECT_EQ(files_.IsEmpty(), c.expected.empty());
    }
    // A folder that does not exist gives an empty list rather than an error.
    files_.Fill((dir_ / "missing").string(), {"*"}, false);
    EXPECT_TRUE(files_.IsEmpty());
}

TEST_F(FileIterator, CursorStaysWithinTheList) {
    files_.Fill(dir_.path().string(), {"*.txt", "b.dbf"}, false);
    // Before the list, GetCurrent moves to the first entry; past it, to the last.
    EXPECT_EQ(files_.GetCurrent(), (dir_ / "notes.txt").string());
    files_.Last();
    files_.Next();
    files_.Next();
    EXPECT_TRUE(files_.IsEOF());
    EXPECT_EQ(files_.GetCurrent(), (dir_ / "b.dbf").string());
    files_.First();
    files_.Prior();
    files_.Prior();
    files_.Next();
    EXPECT_EQ(files_.GetCurrent(), (dir_ / "notes.txt").string());

    // A default-constructed iterator is empty, and its GetCurrent returns "".
    TcFileIterator empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetCurrent(), "");
    EXPECT_TRUE(Walk(empty).empty());
}

} // namespace

/*
 * Checks the platform file-system helpers against a fresh temporary folder in each test. It covers
 * where temporary files go, how folders are created, the GUID format, free-space queries, and how
 * files are copied and replaced. Replacement goes through ReplacingFile, which writes a private
 * pending file next to the target and gives it the requested mode on Commit. The tests check that
 * a failed write leaves the old target and no leftover entry, that modes, links and devices
 * survive a write, and that a link planted by another user in a sticky folder is refused.
 */
#include "platform/core/Error.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/Guid.h"
#include "platform/fs/ReplacingFile.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Each case sets TEMP and TMPDIR for one loop pass. An empty TEMP counts as unset, so "" and
// nullptr both fall through to TMPDIR, and with neither variable set the base is /tmp.
TEST(FileSystem, TempBaseTakesTempThenTmpdirThenTmp) {
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"/a", "/b", "/a"}, {"", "/b", "/b"}, {nullptr, "/b", "/b"}, {nullptr, nullptr, "/tmp"}};
    for (const auto& [temp, tmpdir, expected] : cases) {
        const ScopedEnv tempEnv("TEMP", temp);
        const ScopedEnv tmpdirEnv("TMPDIR", tmpdir);
        EXPECT_EQ(pr::fs::TempBase(), expected);
    }
}

TEST(FileSystem, CreateFolderMakesEveryMissingParentPrivate) {
    TempDir dir;
    // Three missing levels are created by one call, and the last name keeps its braces as written.
    const std::string deep = (dir / "a/b/{GUID}").string();
    pr::fs::CreateFolder(deep);
    pr::fs::CreateFolder(deep + "/"); // existing is fine
    // Every level created, not only the last, must have permission bits 0700.
    for (const char* part : {"a", "a/b", "a/b/{GUID}"}) {
        struct stat st {};
        ASSERT_EQ(stat((dir / part).c_str(), &st), 0) << part;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << part;
    }
    WriteFile(dir / "file", "x");
    try {
        // "file" is a regular file, so creating "file/sub" fails at that level; the message names
        // the level that could not be made plus the system error text, not the full requested
        // path.
        pr::fs::CreateFolder((dir / "file/sub").string());
        FAIL();
    } catch (const pr::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create folder " + (dir / "file").string() + ": File exists");
    }
}

TEST(FileSystem, NewGuidIsBracedUpperCaseVersion4) {
    // The pattern requires braced upper-case hex, the version digit 4 and a variant digit of 8, 9,
    // A or B; 32 digits, 4 dashes and 2 braces make 38 characters.
    const std::regex form(
        "\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
    const std::string a = pr::fs::NewGuid();
    const std::string b = pr::fs::NewGuid();
    EXPECT_EQ(a.size(), 38u);
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
}

TEST(FileSystem, FreeBytesOfAnExistingVolumeOnly) {
    TempDir dir;
    // value_or(0) turns a missing result into a failure of the greater-than check.
    EXPECT_GT(pr::fs::FreeBytes(dir.path().string()).value_or(0), 0u);
    // A path that does not exist and an empty path both give no value, rather than zero or an
    // exception.
    EXPECT_EQ(pr::fs::FreeBytes((dir / "missing").string()), std::nullopt);
    EXPECT_EQ(pr::fs::FreeBytes(""), std::nullopt);
}

TEST(FileSystem, CopyReplacesTheTargetAndFilesRoundTrip) {
    TempDir dir;
    // The explicit length keeps the embedded NUL; the 13 bytes include it and a 0xFF byte, so both
    // C-string handling and text-mode handling would show up as a mismatch.
    const std::string bytes("binary\0\xFF data", 13);
    pr::fs::WriteFile((dir / "source").string(), bytes);
    EXPECT_EQ(pr::fs::ReadFile((dir / "source").string()), bytes);
    // The target starts longer than the source, so a copy that overwrote in place without
    // truncating would leave trailing x's.
    WriteFile(dir / "target", std::string(100, 'x'));
    pr::fs::CopyFile((dir / "source").string(), (dir / "target").string());
    EXPECT_EQ(ReadFile(dir / "target"), bytes);
    // A missing source and a target in a missing folder both throw, and the earlier copy stays as
    // it was.
    EXPECT_THROW(pr::fs::CopyFile((dir / "missing").string(), (dir / "target").string()),
                 pr::Error);
    EXPECT_THROW(pr::fs::CopyFile((dir / "source").string(), (dir / "no/target").string()),
                 pr::Error);
    EXPECT_EQ(ReadFile(dir / "target"), bytes);
}

TEST(FileSystem, AFailedCopyLeavesTheTargetAsItWasAndNoHalfFile) {
    TempDir dir;
    WriteFile(dir / "target", "old content");
    // The copy fails after its source has been opened, which is the point where a half-written
    // target could otherwise be left behind.
    std::filesystem::create_directory(dir / "folder"); // opens, but cannot be read
    EXPECT_THROW(pr::fs::CopyFile((dir / "folder").string(), (dir / "target").string()),
                 pr::Error);
    EXPECT_EQ(ReadFile(dir / "target"), "old content");
    // Only "target" and "folder" remain, so the pending file of the failed copy was removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    // Root ignores permission bits, so this check runs only as another user; the mode is put back
    // afterwards so later steps can replace the file.
    if (::geteuid() != 0) { // a file that may not be written is not replaced either
        ::chmod((dir / "target").c_str(), 0444);
        EXPECT_THROW(pr::fs::WriteFile((dir / "target").string(), "new"), pr::Error);
        EXPECT_EQ(ReadFile(dir / "target"), "old content");
        ::chmod((dir / "target").c_str(), 0644);
    }

    // A private file stays private when it is replaced.
    ::chmod((dir / "target").c_str(), 0600);
    // The copy creates "private", which is then narrowed to 0600; the WriteFile that follows must
    // keep exactly that mode, checked through all of 07777 including the setuid, setgid and sticky
    // bits.
    pr::fs::CopyFile((dir / "target").string(), (dir / "private").string());
    ::chmod((dir / "private").c_str(), 0600);
    pr::fs::WriteFile((dir / "private").string(), "secret");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A link is written through and stays a link; a device is written in place.
    WriteFile(dir / "real", "old");
    // Writing must go through the link: the link has to remain a link, and the new bytes must land
    // in the file it points to.
    std::filesystem::create_symlink(dir / "real", dir / "link");
    pr::fs::WriteFile((dir / "link").string(), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadFile(dir / "real"), "new");
    // Copying onto a character device must not put a regular file in its place; /dev/null has to
    // stay a device.
    pr::fs::CopyFile((dir / "real").string(), "/dev/null");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// The kernel's rule for links in shared sticky folders: a link that another user planted in /tmp
// is not followed, not even by root, so the file it names is never replaced through it.
TEST(FileSystem, ALinkOfAnotherUserInAStickyFolderIsRefused) {
    TempDir dir;
    WriteFile(dir / "victim", "precious");
    const auto shared = dir / "shared";
    // PlantForeignLink returns false when the link cannot be planted, and the test is then skipped
    // rather than failed.
    if (!testsupport::PlantForeignLink(shared, "result.out", dir / "victim"))
        GTEST_SKIP() << "only root can plant a link of another user";
    const std::string target = (shared / "result.out").string();
    EXPECT_THROW(pr::fs::WriteFile(target, "replaced"), pr::Error);
    EXPECT_THROW(pr::fs::CopyFile((dir / "victim").string(), target), pr::Error);
    EXPECT_EQ(ReadFile(dir / "victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    // Only the planted link remains, so neither refused call left a pending file in the shared
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 1); // no leftovers

    // A link of one's own there is written through, as anywhere else.
    WriteFile(dir / "mine", "");
    // The refusal applies only to links owned by another user; a link owned by the test's own user
    // is followed.
    std::filesystem::create_symlink(dir / "mine", shared / "own");
    pr::fs::WriteFile((shared / "own").string(), "mine");
    EXPECT_EQ(ReadFile(dir / "mine"), "mine");
}

// Nobody can read the bytes while they are written, and an executable is not one before it is
// complete.
TEST(FileSystem, AFileIsPrivateWhileWrittenAndGetsItsModeWhenComplete) {
    TempDir dir;
    const std::string target = (dir / "patch").string();
    // 0755 is the mode requested for the finished file, not for the bytes while they are written.
    pr::fs::ReplacingFile out(target, 0755);
    out.Write("half");
    // Before Commit the target does not exist yet, so the single entry in the folder is the
    // pending file.
    std::vector<std::filesystem::path> pending;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        pending.push_back(entry.path());
    ASSERT_EQ(pending.size(), 1u);
    struct stat st {};
    // lstat is used so that a link standing in for the pending file fails the regular-file check
    // instead of being followed.
    ASSERT_EQ(::lstat(pending[0].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    out.Commit();
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and at once put back. The
    // expected mode is 0755 with the mask's bits cleared: with mask 022 it stays 0755, and with
    // mask 027 it becomes 0750.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0755u & ~mask);
}

TEST(FileSystem, FileExistsOnlyForFiles) {
    TempDir dir;
    WriteFile(dir / "file", "");
    // FileExists is true only for a regular file, and false for a folder and for a missing path.
    EXPECT_TRUE(pr::fs::FileExists((dir / "file").string()));
    EXPECT_FALSE(pr::fs::FileExists(dir.path().string()));
    EXPECT_FALSE(pr::fs::FileExists((dir / "missing").string()));
}

} // namespace

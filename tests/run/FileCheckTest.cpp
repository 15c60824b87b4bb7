/*
 * Unit tests for the pre-run file checks: the size rounding that feeds the disk-space estimate,
 * folder and mount-point lookup, free-space queries, the write-permission check with its
 * confirmation dialogs, and the free-space verdict. The dialog checks install a TDialogTestHook.
 * The hook is loaded with answers before the call and records each shown dialog, so the tests
 * compare both the result and the exact texts.
 */
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "SharedCode6/Util/uUtilites.h"
#include "runner/host/cFreeSpaceCheck.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The expected values add a fixed margin to whole megabytes: 1 MiB counts as 5, 700 MiB as 704, 5
// GiB as 5124, and zero stays zero.
TEST(SizeRounding, BytesToMegabytesAsTheEstimateCountsThem) {
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 0}, {1, 4}, {4096, 4}, {1048576, 5}, {734003200, 704}, {5ull << 30, 5124}};
    for (const auto& [bytes, mb] : cases)
        EXPECT_EQ(BytesToMB(bytes), mb) << bytes;
    // The KB rounding also carries a margin: 4096 bytes count as 7 and 1 MiB as 1027.
    EXPECT_EQ(RoundUpToKB(4096), 7u);
    EXPECT_EQ(RoundUpToKB(1048576), 1027u);
}

// A bare file name resolves to "./", and a path already ending in a slash comes back unchanged.
TEST(FolderOf, TheFolderWithItsTrailingSlash) {
    const std::pair<const char*, const char*> cases[] = {{"/srv/out/patch.pdt.out", "/srv/out/"},
                                                         {"/patch.pdt.out", "/"},
                                                         {"out/patch.pdt.out", "out/"},
                                                         {"patch.pdt.out", "./"},
                                                         {"/srv/out/", "/srv/out/"}};
    for (const auto& [file, folder] : cases)
        EXPECT_EQ(FolderOf(file), folder) << file;
}

TEST(FreeSpace, AMissingPathIsAskedOnItsNearestFolder) {
    testsupport::TempDir dir;
    EXPECT_GT(GetFreeSpace((dir / "no/such/file").string(), 10), 0u);
    // An empty path has no folder to fall back on, so it reports no space.
    EXPECT_EQ(GetFreeSpace("", 10), 0u);
}

// The "drive" of a folder is the mount point it lies on, also for a folder not made yet.
TEST(FreeSpace, TheVolumeIsTheMountPointOfTheNearestFolder) {
    testsupport::TempDir dir;
    const std::string volume = VolumeOf(dir.path().string());
    ASSERT_FALSE(volume.empty());
    EXPECT_TRUE((dir.path().string() + "/").starts_with(volume)) << volume;
    EXPECT_EQ(VolumeOf((dir / "no/such/folder").string()), volume);
    // A path under a separate mount resolves to that mount's folder, not to the root.
    EXPECT_EQ(VolumeOf("/proc/self"), "/proc/");
    EXPECT_EQ(VolumeOf("/"), "/");
    EXPECT_EQ(VolumeOf(""), "");
}

// One row of the parameterised write check: the starting state on disk, the scripted dialog
// answers, the expected verdict and the expected dialog texts.
struct WriteCase {
    const char* name;
    bool folderExists;
    bool fileExists;
    std::vector<int32_t> answers; // confirmation answers in order
    bool expected;
    std::vector<std::string> texts; // the dialogs shown, %F the folder, %P the file
};

// Lets gtest print only the case name for a failing parameter instead of dumping the struct.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

// Only the first occurrence of each placeholder is replaced, which is enough for the single %F or
// %P in each text.
std::string Fill(std::string text, const std::string& folder, const std::string& file) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"%F", folder}, {"%P", file}})
        if (const auto at = text.find(key); at != std::string::npos)
            text.replace(at, 2, value);
    return text;
}

class IsCanWriteFileTest : public testing::TestWithParam<WriteCase> {};

TEST_P(IsCanWriteFileTest, AsksWhatIsNeeded) {
    const WriteCase& c = GetParam();
    testsupport::TempDir dir;
    // For the missing-folder cases two levels are absent, so the check has to create nested
    // folders.
    const fs::path folder = c.folderExists ? dir.path() : dir / "new" / "deeper";
    const fs::path file = folder / "patch.pdt.out";
    if (c.fileExists)
        testsupport::WriteFile(file, "old contents");
    TDialogTestHook hook;
    for (int32_t answer : c.answers)
        hook.AnswerResult(answer);

    EXPECT_EQ(IsCanWriteFile(file.string()), c.expected);

    // The dialogs shown must match the expected ones in count and order. Answers left unused or an
    // extra dialog both fail here.
    ASSERT_EQ(hook.Shown().size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i)
        EXPECT_EQ(hook.Shown()[i].Text, Fill(c.texts[i], folder.string() + "/", file.string()));
    // A refused creation must leave no folder behind. A successful check never creates the file
    // itself.
    EXPECT_EQ(fs::exists(folder), c.folderExists || c.expected);
    // An existing file survives the check; the caller replaces it.
    if (c.fileExists)
        EXPECT_EQ(testsupport::ReadFile(file), "old contents");
    else
        EXPECT_FALSE(fs::exists(file));
}

const char* const kCreateFolder = "Директорія %F не існує.\r\nСтворити директорію?";
const char* const kReplace = "Файл %P вже існує.\r\nБажаєте перезаписати?";

INSTANTIATE_TEST_SUITE_P(
    Cases, IsCanWriteFileTest,
    testing::Values(WriteCase{"NewFile", true, false, {}, true, {}},
                    WriteCase{"MissingFolderCreated", false, false, {1}, true, {kCreateFolder}},
                    WriteCase{"MissingFolderRefused", false, false, {2}, false, {kCreateFolder}},
                    WriteCase{"ExistingReplaced", true, true, {1}, true, {kReplace}},
                    WriteCase{"ExistingKept", true, true, {2}, false, {kReplace}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsCanWriteFile, AFolderWithoutWriteAccessIsRefusedWithItsBox) {
    // Root ignores permission bits, so the refusal could not occur.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0500);
    const std::string file = (dir / "x.out").string();
    TDialogTestHook hook;
    EXPECT_FALSE(IsCanWriteFile(file));
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_EQ(hook.Shown().size(), 1u);
    EXPECT_EQ(hook.Shown()[0].Text, "Неможливо створити або редагувати файл " + file + ".");
    EXPECT_EQ(hook.Shown()[0].Type, TMsgDlgType::Error);
}

} // namespace

namespace {

// Space is enough only when the estimate in MB is strictly below the available amount. The 5 GiB
// case checks that large sizes are compared in full width.
TEST(FreeSpaceCheck, NeededMustBeBelowAvailable) {
    struct Case {
        uint64_t bytes, availableMb;
        bool enough;
    };
    const Case cases[] = {{0, 1, true},
                          {0, 0, false},
                          {1048576, 6, true},         // 1 MB of contents counts as 5
                          {1048576, 5, false},        // equal is refused
                          {5ull << 30, 4000, false}}; // past 4 GB is not wrapped round
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(IsEnoughSpace("/srv/", c.bytes, c.availableMb, message), c.enough) << c.bytes;
        // A message is produced exactly when the verdict is a refusal.
        EXPECT_EQ(message.empty(), c.enough);
    }
    std::string message;
    IsEnoughSpace("/srv/", 1048576, 5, message);
    EXPECT_EQ(message, "Не вистачає місця на диску /srv/ для розпакування файлiв модифiкацiї\r\n"
                       "Необхідно: 5 Mb\r\nДоступно: 5 Mb");
}

} // namespace

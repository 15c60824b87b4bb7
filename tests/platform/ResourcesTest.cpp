/*
 * Checks appending named resources to an executable and reading them back. WriteExecutable copies
 * a base executable, drops any resources it already carries, and appends the given sources.
 * ResourceFile opens the result and looks names up ignoring case. The base used here is
 * PR_RESOURCE_PROBE; when run with a resource name and an output path, it saves that resource,
 * which shows that an output can find its own resources.
 */
#include "platform/resources/Resources.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

namespace {

using namespace pr::resources;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(std::size_t size) {
    std::mt19937 random(12345);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

class ResourcesTest : public testing::Test {
  protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The probe with resources appended.
    std::string Probe(const std::vector<ResourceSource>& resources,
                      const std::string& name = "probe") {
        WriteExecutable(PR_RESOURCE_PROBE, resources, Path(name));
        return Path(name);
    }

    TempDir dir_;
    // 5 MiB plus 17 bytes is large and not a multiple of any usual block size, so an off-by-one at
    // a buffer edge shows up as a mismatch.
    const std::string big_ = RandomBytes(5 * 1024 * 1024 + 17);
};

TEST_F(ResourcesTest, RoundTripsEveryByteAndFindsNamesIgnoringCase) {
    WriteFile(dir_ / "params.ini", "[Form]\nFormCaption='Патч'\n");
    const std::string exe = Probe({ResourceSource::FromBytes("Patch", big_),
                                   ResourceSource::FromFile("PatchParams", Path("params.ini")),
                                   ResourceSource::FromBytes("Empty", "")});
    const ResourceFile file(exe);
    // Names come back in the order and case they were given, while lookups spelled in another case
    // still succeed.
    EXPECT_EQ(file.Names(), (std::vector<std::string>{"Patch", "PatchParams", "Empty"}));
    EXPECT_TRUE(file.Has("PATCH"));
    EXPECT_EQ(file.Size("patch"), big_.size());
    EXPECT_EQ(file.Read("patch"), big_);
    EXPECT_EQ(file.Read("PATCHPARAMS"), ReadFile(dir_ / "params.ini"));
    // An empty resource is kept and reads as empty, not as missing.
    EXPECT_EQ(file.Read("Empty"), "");
    file.SaveToFile("Patch", Path("patch.pdt"));
    EXPECT_EQ(ReadFile(dir_ / "patch.pdt"), big_);
}

TEST_F(ResourcesTest, OutputIsARunnableExecutableThatFindsItsOwnResources) {
    const std::string exe = Probe({ResourceSource::FromBytes("Patch", big_)});
    struct stat st {};
    ASSERT_EQ(stat(exe.c_str(), &st), 0);
    // The output is given mode 0755 so it can be run directly.
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    const auto saved = pr::process::Run({.argv = {exe, "patch", Path("out.bin")}});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_EQ(ReadFile(dir_ / "out.bin"), big_);

    // A name the executable lacks makes it exit with status 1 and print the not-found message.
    const auto missing = pr::process::Run({.argv = {exe, "PatchVerifier", Path("uh.so")}});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Resource \"PatchVerifier\" not found\n");
}

TEST_F(ResourcesTest, RewritingReplacesTheResourcesAlreadyAppended) {
    const std::string first = Probe({ResourceSource::FromBytes("Patch", big_)}, "first");
    const std::string second = Probe({}, "second");
    // "first" already carries "Patch"; writing from it must drop that resource and keep only
    // "PatchParams".
    WriteExecutable(first, {ResourceSource::FromBytes("PatchParams", "p")}, Path("third"));
    // The executable itself may be its own output.
    WriteExecutable(second, {ResourceSource::FromBytes("Patch", "small")}, second);

    const ResourceFile third(Path("third"));
    EXPECT_EQ(third.Names(), std::vector<std::string>{"PatchParams"});
    EXPECT_EQ(third.Read("PatchParams"), "p");
    EXPECT_EQ(ResourceFile(second).Read("Patch"), "small");
    const std::string original = ReadFile(PR_RESOURCE_PROBE);
    // The output starts with the unchanged probe bytes and adds under 100 bytes for a 1-byte
    // resource, so the old 5 MiB payload is gone.
    EXPECT_EQ(ReadFile(Path("third")).substr(0, original.size()), original);
    EXPECT_LT(ReadFile(Path("third")).size(), original.size() + 100);
    // The rewritten file still runs and finds its resource.
    EXPECT_EQ(pr::process::Run({.argv = {Path("third"), "PatchParams", Path("p")}}).exitCode, 0);
}

TEST_F(ResourcesTest, MissingResourceNamesItself) {
    // A probe without resources opens without error and lists no names.
    const ResourceFile plain(PR_RESOURCE_PROBE);
    EXPECT_TRUE(plain.Names().empty());
    EXPECT_FALSE(plain.Has("Patch"));
    try {
        plain.Read("PatchVerifier");
        FAIL();
    } catch (const ENotFound& e) {
        EXPECT_STREQ(e.what(), "Resource \"PatchVerifier\" not found");
    }
    EXPECT_THROW(plain.SaveToFile("Patch", Path("x")), ENotFound);
    // A failed SaveToFile creates no output file.
    EXPECT_FALSE(pr::fs::FileExists(Path("x")));
}

TEST_F(ResourcesTest, RefusesDuplicateNamesAndUnreadableSources) {
    // Names that differ only in case count as duplicates.
    EXPECT_THROW(
        Probe({ResourceSource::FromBytes("Patch", "a"), ResourceSource::FromBytes("PATCH", "b")}),
        pr::Error);
    EXPECT_THROW(Probe({ResourceSource::FromFile("Patch", Path("missing.zip"))}), pr::Error);
    EXPECT_THROW(WriteExecutable(Path("missing"), {}, Path("probe")), pr::Error);
    // None of the three failures leaves the output or a ".partial" file behind.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "probe"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "probe.partial"));
}

TEST_F(ResourcesTest, DamagedTrailerIsReported) {
    const std::string exe = Probe({ResourceSource::FromBytes("Patch", "payload bytes")});
    const std::string whole = ReadFile(exe);
    const std::size_t plain = ReadFile(PR_RESOURCE_PROBE).size();
    std::string lessInIndex = whole;
    // Removing one byte 60 bytes from the end shifts the index while keeping most of the file.
    lessInIndex.erase(whole.size() - 60, 1);
    // A copy that stopped early: in the trailer, in the index, in the payload.
    for (const std::string& bytes : {lessInIndex, whole.substr(0, whole.size() - 7),
                                     whole.substr(0, whole.size() - 40), whole.substr(0, plain + 5)}) {
        // Every damaged copy must fail at open with the same message naming the file.
        WriteFile(dir_ / "damaged", bytes);
        try {
            ResourceFile damaged(Path("damaged"));
            ADD_FAILURE() << bytes.size();
        } catch (const pr::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The resources appended to " + Path("damaged") + " are damaged");
        }
    }
    // A missing file is an error too, not an empty list of resources.
    EXPECT_THROW(ResourceFile(Path("none")), pr::Error);
}

} // namespace

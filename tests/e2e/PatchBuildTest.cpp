/*
 * End-to-end tests of the patchbuild tool. Each test starts from a temporary folder holding a
 * settings file, the same package both as a zip and as a folder tree, and a plug-in file. It runs
 * the real builder through Build, then opens the produced executable as a resource file to check
 * what was embedded. The embedded package is decrypted with the password derived from kSecret and
 * compared with kExpectedEntries. Further tests rebuild from an already built executable, plant
 * links owned by another user, and run a table of bad inputs whose arguments and expected messages
 * are assembled from '@' placeholders.
 */
#include "SharedCode6/Util/uUtilites.h"
#include "platform/resources/Resources.h"
#include "platform/zip/Reader.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/support/TempDir.h"
#include "tools/package/PatchPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Written as PackagePassword into params.ini; the bad-input test also checks that no error message
// ever contains it.
const std::string kSecret = "K7QW2ZP9ME4RT8YX3NB6VC1LJ5HG0F";
const std::string kSettings = "<PATCH><PROGRAM_NAME>QLAV</PROGRAM_NAME></PATCH>";
const std::string kScript = "select 1;";

// Every entry of an embedded package, decrypted with the archive password of kSecret.
std::vector<std::pair<std::string, std::string>> PackageEntries(const std::string& package) {
    auto reader = pr::zip::Reader::OpenMemory(package);
    reader.SetPassword(MakeArchivePassword(kSecret));
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : reader.Entries())
        entries.emplace_back(entry.name, reader.Read(entry.index));
    return entries;
}

// The zip input stores its script under a '/' path, yet the embedded package is expected to name
// it with a backslash, for the folder input as well.
const std::vector<std::pair<std::string, std::string>> kExpectedEntries = {
    {"Init.ini", kSettings}, {"Upd1.0.0.1\\010_a.sql", kScript}};

class PatchBuildTest : public testing::Test {
  protected:
    PatchBuildTest() {
        // CRLF line endings and quoted values; the PatchParams resource must equal this file byte
        // for byte.
        WriteFile(dir_ / "params.ini",
                  "[Form]\r\nFormCaption='Оновлення'\r\nPackagePassword='" + kSecret + "'\r\n");
        WriteFile(dir_ / "package.zip",
                  patchpackage::BuildPlainZip(
                      {{"Init.ini", kSettings}, {"Upd1.0.0.1/010_a.sql", kScript}}));
        // The same two entries laid out as a directory tree, used when --package names a folder.
        WriteFile(dir_ / "folder" / "Init.ini", kSettings);
        WriteFile(dir_ / "folder" / "Upd1.0.0.1" / "010_a.sql", kScript);
        // Arbitrary bytes; the test expects them back unchanged in the PatchVerifier resource.
        WriteFile(dir_ / "uh.so", "plug-in bytes");
    }

    // Path of `name` inside the fixture's temporary folder; every path given to the builder is
    // formed this way.
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    pr::process::Result Build(const std::vector<std::string>& args) const {
        // The immediately invoked lambda builds argv inside the designated initializer:
        // PR_PATCHBUILD first, then `args`. Unlike e2e::RunProgram, no environment is set.
        return pr::process::Run({.argv = [&] {
            std::vector<std::string> argv{PR_PATCHBUILD};
            argv.insert(argv.end(), args.begin(), args.end());
            return argv;
        }()});
    }

    // The four flags every successful build needs; tests append --verifier or change a value on
    // top of them.
    std::vector<std::string> GoodArgs(const std::string& output) const {
        return {"--runner", PR_PATCHRUNNER,  "--package", P("package.zip"),
                "--params", P("params.ini"), "--output",  P(output)};
    }

    // Each test gets a fresh folder, and the constructor fills it before the test body runs.
    testsupport::TempDir dir_;
};

TEST_F(PatchBuildTest, PatchExecutableCarriesItsResourcesAndRuns) {
    std::vector<std::string> args = GoodArgs("patch.run");
    args.insert(args.end(), {"--verifier", P("uh.so")});
    const auto built = Build(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // A successful build must write nothing at all to standard error.
    EXPECT_EQ(built.err, "");

    const pr::resources::ResourceFile patch(P("patch.run"));
    // Names are compared as an ordered list, so exactly these three resources must exist, in this
    // order.
    EXPECT_EQ(patch.Names(), (std::vector<std::string>{"Patch", "PatchParams", "PatchVerifier"}));
    EXPECT_EQ(PackageEntries(patch.Read("Patch")), kExpectedEntries);
    EXPECT_EQ(patch.Read("PatchParams"), ReadFile(dir_ / "params.ini"));
    EXPECT_EQ(patch.Read("PatchVerifier"), "plug-in bytes");
    struct stat st {};
    ASSERT_EQ(stat(P("patch.run").c_str(), &st), 0);
    // Only the permission bits are compared: the output must be executable by everyone and
    // writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // The registry path deliberately does not exist; -help must still succeed with exit code 0.
    const auto help = e2e::RunProgram(P("patch.run"), {"-help"}, "/nonexistent/registry.ini");
    EXPECT_EQ(help.exitCode, 0);
    // The help text names the executable upper-cased, so patch.run appears as PATCH.RUN.
    EXPECT_EQ(help.out, e2e::HelpList("PATCH.RUN"));
}

TEST_F(PatchBuildTest, BuildingFromAPatchExecutableReplacesItsResources) {
    std::vector<std::string> first = GoodArgs("first.run");
    first.insert(first.end(), {"--verifier", P("uh.so")});
    // The first build carries a verifier. The second build starts from it without --verifier, so
    // it must drop that resource rather than inherit it.
    ASSERT_EQ(Build(first).exitCode, 0);
    // Using first.run as the runner and the folder form of the package covers both replacing
    // existing resources and the directory input.
    const auto second = Build({"--runner", P("first.run"), "--package", P("folder"), "--params",
                               P("params.ini"), "--output", P("second.run")});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const pr::resources::ResourceFile patch(P("second.run"));
    EXPECT_EQ(patch.Names(), (std::vector<std::string>{"Patch", "PatchParams"}));
    EXPECT_EQ(PackageEntries(patch.Read("Patch")), kExpectedEntries);
    EXPECT_EQ(e2e::RunProgram(P("second.run"), {"-help"}, "/nonexistent/registry.ini").exitCode, 0);
}

// Run as root with the output in a shared folder, the build writes neither through a link
// planted under the output's name nor through one under a name it would write first; the file
// such a link names keeps its content and its mode.
TEST_F(PatchBuildTest, NeverWritesThroughAnotherUsersLink) {
    // A file with a restrictive mode; a write through either link would change its content or its
    // mode.
    WriteFile(dir_ / "victim", "precious");
    ::chmod(P("victim").c_str(), 0600);
    const auto shared = dir_ / "shared";
    // False means the test is not root and cannot create a link owned by another user, so the
    // scenario is skipped.
    if (!testsupport::PlantForeignLink(shared, "out.run.partial", dir_ / "victim"))
        GTEST_SKIP() << "only root can plant a link of another user";
    // An ordinary link at a second temporary name next to the output; the build must still succeed
    // and follow neither link.
    std::filesystem::create_symlink(dir_ / "victim", shared / "out.run.tmp");
    const std::vector<std::string> args = {
        "--runner", PR_PATCHRUNNER,  "--package", P("package.zip"),
        "--params", P("params.ini"), "--output",  (shared / "out.run").string()};
    const auto built = Build(args);
    EXPECT_EQ(built.exitCode, 0) << built.err;
    // Proves the output was really written: its PatchParams matches params.ini.
    EXPECT_EQ(pr::resources::ResourceFile((shared / "out.run").string()).Read("PatchParams"),
              ReadFile(dir_ / "params.ini"));

    // This time the output name itself is a foreign link, and the build must refuse.
    ASSERT_TRUE(testsupport::PlantForeignLink(shared, "planted.run", dir_ / "victim"));
    std::vector<std::string> planted = args;
    // Only --output changes; it is the last element of `args`.
    planted.back() = (shared / "planted.run").string();
    const auto refused = Build(planted);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "patchbuild: Cannot create file " + planted.back() +
                               ": it is a link of another user in a shared folder\n");
    EXPECT_EQ(ReadFile(dir_ / "victim"), "precious");
    struct stat st {};
    ASSERT_EQ(::stat(P("victim").c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so any mode change would
    // show.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Arguments of a good build with some flags replaced or added ("" drops the flag, "-" its value).
struct BadInputCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> changes; // "@x": file x of the test folder
    std::string message;                                      // the same placeholders
};

// gtest prints the parameter with this function, which shows only the case name instead of dumping
// the struct's bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchBuildBadInputTest : public PatchBuildTest,
                               public testing::WithParamInterface<BadInputCase> {
  protected:
    // Expands only the first '@'. The name after it runs up to the next ':' or to the end of the
    // text and becomes a path in the test folder. Example: "Settings file not found: @none.ini"
    // has no ':' after '@', so it becomes the prefix plus P("none.ini").
    std::string Expand(const std::string& text) const {
        const auto at = text.find('@');
        if (at == std::string::npos)
            return text;
        // find returns npos when no ':' follows, and min turns that into the end of the string. In
        // `"@notzip.bin": …` the closing quote stays in the name and still ends up right after the
        // path.
        const auto end = std::min(text.find(':', at), text.size());
        return text.substr(0, at) + P(text.substr(at + 1, end - at - 1)) + text.substr(end);
    }

    // Starts from the good build's flags in a fixed order and applies the case's changes,
    // replacing the value of a known flag or appending an unknown one. It then emits the flags: an
    // empty value drops the flag, "-" emits the flag alone, and anything else is expanded.
    // Example: {"--output", "-"} ends the list with a bare --output.
    std::vector<std::string> Arguments() const {
        std::vector<std::pair<std::string, std::string>> flags = {{"--runner", PR_PATCHRUNNER},
                                                                  {"--package", "@package.zip"},
                                                                  {"--params", "@params.ini"},
                                                                  {"--output", "@out.run"}};
        for (const auto& [flag, value] : GetParam().changes) {
            auto it = std::find_if(flags.begin(), flags.end(),
                                   [&flag](const auto& f) { return f.first == flag; });
            if (it == flags.end())
                flags.emplace_back(flag, value);
            else
                it->second = value;
        }
        std::vector<std::string> args;
        for (const auto& [flag, value] : flags) {
            if (value.empty())
                continue;
            args.push_back(flag);
            if (value != "-")
                args.push_back(Expand(value));
        }
        return args;
    }
};

TEST_P(PatchBuildBadInputTest, FailsWithAClearMessageAndNoOutput) {
    // The bad settings files are written here rather than in the shared constructor. empty.ini has
    // an empty PackagePassword in [Form]; nokey.ini has the key only in another section, and both
    // must give the same message.
    WriteFile(dir_ / "empty.ini", "[Form]\nPackagePassword=''\nFormCaption=x\n");
    WriteFile(dir_ / "nokey.ini", "[Other]\nPackagePassword=" + kSecret + "\n");
    WriteFile(dir_ / "notzip.bin", "plain text");
    std::filesystem::create_directory(dir_ / "empty");
    // Build runs after these files exist, since several cases point their flags at them.
    const auto result = Build(Arguments());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.starts_with("patchbuild: " + Expand(GetParam().message) + "\n"))
        << result.err;
    // Even on failure, the password from params.ini must not appear in the message.
    EXPECT_EQ(result.err.find(kSecret), std::string::npos);
    // No output may be left under the requested name.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.run"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PatchBuildBadInputTest,
    testing::Values(
        BadInputCase{
            "MissingSettings", {{"--params", "@none.ini"}}, "Settings file not found: @none.ini"},
        BadInputCase{"EmptyPackagePassword",
                     {{"--params", "@empty.ini"}},
                     "PackagePassword is empty in section Form of @empty.ini"},
        BadInputCase{"PackagePasswordOutsideForm",
                     {{"--params", "@nokey.ini"}},
                     "PackagePassword is empty in section Form of @nokey.ini"},
        BadInputCase{
            "MissingPackage", {{"--package", "@none.zip"}}, "Package not found: @none.zip"},
        BadInputCase{
            "PackageNotAZip",
            {{"--package", "@notzip.bin"}},
            "Cannot open the archive \"@notzip.bin\": not a zip archive, or the archive is "
            "incomplete"},
        BadInputCase{"PackageFolder",
                     {{"--package", "@empty"}},
                     "The package \"@empty\" has no settings file (an \".ini\" entry)"},
        BadInputCase{"MissingVerifier",
                     {{"--verifier", "@none.so"}},
                     "Verifier plug-in not found: @none.so"},
        BadInputCase{
            "MissingRunner", {{"--runner", "@none"}}, "Runner executable not found: @none"},
        BadInputCase{
            "UnknownArgument", {{"--pakage", "@package.zip"}}, "Unknown argument: --pakage"},
        BadInputCase{"MissingOutput", {{"--output", ""}}, "Missing --output"},
        BadInputCase{"ValueMissing", {{"--output", "-"}}, "Missing value of --output"}));

} // namespace

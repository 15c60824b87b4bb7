/*
 * Checks how TPatchExecutorParams reads one section of a parameters file, and how the TUpdateUtils
 * helpers decode captions, make, delete and sweep run folders and extract resources from a built
 * module. Every test works on real files under a TempDir, and ScopedEnv changes TEMP or TMPDIR
 * only for its own scope. Each parameter case writes one file and compares one field, so each case
 * shows a single reading rule.
 */
#include "runner/package/cIniSectionContainer.h"
#include "runner/steps/cUpdateUtils.h"

#include "platform/core/InternalCheck.h"
#include "platform/resources/Resources.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// ---- the parameters file ----

struct IniCase {
    std::string name;
    std::string form;  // lines of the file, after a section header "[Form]" unless it has one
    std::string field; // FormCaption, ProgName or IsNeedVerify
    std::string expected;
};

void PrintTo(const IniCase& c, std::ostream* out) {
    *out << c.name;
}

class RunParamsReading : public testing::TestWithParam<IniCase> {};

// IsNeedVerify becomes "true" or "false", and any name other than ProgName or IsNeedVerify falls
// through to FormCaption.
std::string FieldOf(const TPatchExecutorParams& params, const std::string& field) {
    if (field == "IsNeedVerify")
        return params.IsNeedVerify ? "true" : "false";
    return field == "ProgName" ? params.ProgName : params.FormCaption;
}

TEST_P(RunParamsReading, FollowsTheProfileRules) {
    TempDir dir;
    const std::string& form = GetParam().form;
    // Prepends the header with CRLF unless the case brings its own section lines, so most cases
    // give only key lines.
    WriteFile(dir / "PatchParams.ini", form.starts_with("[") ? form : "[Form]\r\n" + form);
    TPatchExecutorParams params;
    params.LoadFromFile((dir / "PatchParams.ini").string(), "Form");
    EXPECT_EQ(FieldOf(params, GetParam().field), GetParam().expected);
}

// The cases expect only the first 2047 characters of this 3000-character value to be kept.
const std::string k3000(3000, 'x');

// One matching pair of outer quotes is removed and a mismatched pair kept. Section and key names
// ignore letter case, and blanks around key and value go while inner ones stay. CP1251 bytes read
// the same as UTF-8. IsNeedVerify is true for any nonzero integer, also hex with $ or 0x or inside
// quotes, and false when missing or not a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunParamsReading,
    testing::Values(
        IniCase{"SingleQuotes", "FormCaption='Оновлення'", "FormCaption", "Оновлення"},
        IniCase{"DoubleQuotes", "FormCaption=\"Title\"", "FormCaption", "Title"},
        IniCase{"QuotesThatDoNotPair", "FormCaption='Title\"", "FormCaption", "'Title\""},
        IniCase{"OnlyOnePairRemoved", "FormCaption=''a''", "FormCaption", "'a'"},
        IniCase{"BlanksAndLetterCase", "[form]\n  formcaption  =   A  b  \n", "FormCaption",
                "A  b"},
        IniCase{"OtherSectionIgnored", "[Other]\nFormCaption=x\n[Form]\nProgName=P", "FormCaption",
                ""},
        IniCase{"Missing", "ProgName=P", "FormCaption", ""},
        IniCase{"LongValueCut", "FormCaption=" + k3000, "FormCaption", k3000.substr(0, 2047)},
        IniCase{"Cp1251", "ProgName='\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xE0 \xB3'", "ProgName",
                "Програма і"},
        IniCase{"Utf8", "ProgName=Програма і", "ProgName", "Програма і"},
        IniCase{"VerifyMissing", "FormCaption=x", "IsNeedVerify", "false"},
        IniCase{"VerifyZero", "IsNeedVerify=0", "IsNeedVerify", "false"},
        IniCase{"VerifyOne", "IsNeedVerify=1", "IsNeedVerify", "true"},
        IniCase{"VerifyTwo", "IsNeedVerify=2", "IsNeedVerify", "true"},
        IniCase{"VerifyDollarHex", "IsNeedVerify=$10", "IsNeedVerify", "true"},
        IniCase{"VerifyZeroXHex", "IsNeedVerify=0x0", "IsNeedVerify", "false"},
        IniCase{"VerifyQuoted", "IsNeedVerify='1'", "IsNeedVerify", "true"},
        IniCase{"VerifyNotANumber", "IsNeedVerify=yes", "IsNeedVerify", "false"}),
    [](const testing::TestParamInfo<IniCase>& info) { return info.param.name; });

// The loader keeps #13#10 in VersionCaption as written; turning it into a line break is
// DecodeLineBreaks' job. A missing file throws an EInternalCheck whose text names the source with
// a backslash path.
TEST(RunParams, ReadsAllEightKeysAndAMissingFileIsAnInternalCheck) {
    TempDir dir;
    WriteFile(dir / "p.ini", "[Form]\r\nFormCaption='F'\r\nVersionCaption='V#13#101.0.0.5'\r\n"
                             "VersionDetail='D'\r\nProgName='P'\r\nSchemeLogin='L'\r\n"
                             "SchemePassword='123'\r\nPackagePassword='ABC'\r\nIsNeedVerify=1\r\n");
    TPatchExecutorParams params;
    params.LoadFromFile((dir / "p.ini").string(), "Form");
    EXPECT_EQ(params.FormCaption + params.VersionCaption + params.VersionDetail + params.ProgName +
                  params.SchemeLogin + params.SchemePassword + params.PackagePassword,
              "FV#13#101.0.0.5DPL123ABC");
    EXPECT_TRUE(params.IsNeedVerify);

    try {
        params.LoadFromFile((dir / "missing.ini").string(), "Form");
        FAIL();
    } catch (const pr::EInternalCheck& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Assertion failure (runner\\cIniSectionContainer, line "))
            << e.what();
    }
    EXPECT_EQ(params.FormCaption, "F"); // a failed load changes nothing
}

// ---- class-level utilities ----

TEST(UpdateUtils, DecodesOnlyTheExactSixCharacters) {
    // Only the exact #13#10 becomes CRLF, each repeat too; "#13 #10" and a trailing "#13" stay as
    // they are.
    EXPECT_EQ(TUpdateUtils::DecodeLineBreaks("Оновлення#13#101.0.0.5"), "Оновлення\r\n1.0.0.5");
    EXPECT_EQ(TUpdateUtils::DecodeLineBreaks("a#13#10#13#10b"), "a\r\n\r\nb");
    EXPECT_EQ(TUpdateUtils::DecodeLineBreaks("a#13 #10b#13"), "a#13 #10b#13");
}

// Runs once with TEMP naming a folder not yet made and once with TEMP unset, where TMPDIR is used.
// The result is base, "/", a braced 38-character name and "/", made with mode 0700 even when base
// had to be created, and each call gives a new name.
TEST(UpdateUtils, TempDirIsNewPrivateAndUnderTempElseTmpdir) {
    TempDir dir;
    const std::string base = (dir / "a" / "b").string();
    for (const char* temp : {base.c_str(), static_cast<const char*>(nullptr)}) {
        ScopedEnv tempEnv("TEMP", temp);
        ScopedEnv tmpdirEnv("TMPDIR", (dir / "t").c_str());
        const std::string folder = TUpdateUtils::CreateTempDir();
        const std::string expectedBase = temp ? base : (dir / "t").string();
        ASSERT_EQ(folder.substr(0, expectedBase.size() + 2), expectedBase + "/{");
        EXPECT_EQ(folder.size(), expectedBase.size() + 1 + 38 + 1);
        EXPECT_EQ(folder.substr(folder.size() - 2), "}/");
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_NE(TUpdateUtils::CreateTempDir(), folder);
    }
}

// In flat, the files and the link itself are removed, never its target, and true comes back once
// the folder is gone. In deep, only files in the folder and one level of subfolders go: sub2
// stays, so sub and deep remain and false comes back, as for a missing path.
TEST(UpdateUtils, DeleteTempDirReachesOneLevelDownAndNeverFollowsLinks) {
    TempDir dir;
    const fs::path outside = dir / "outside";
    WriteFile(outside / "keep.txt", "keep");
    const fs::path flat = dir / "flat";
    WriteFile(flat / "patch.pdt", "p");
    WriteFile(flat / "PatchParams.ini", "x");
    fs::create_directory_symlink(outside, flat / "link");
    EXPECT_TRUE(TUpdateUtils::DeleteTempDir(flat.string() + "/"));
    EXPECT_FALSE(fs::exists(flat));

    const fs::path deep = dir / "deep";
    WriteFile(deep / "a.txt", "a");
    WriteFile(deep / "sub" / "b.txt", "b");
    WriteFile(deep / "sub" / "sub2" / "c.txt", "c");
    EXPECT_FALSE(TUpdateUtils::DeleteTempDir(deep.string()));
    EXPECT_FALSE(fs::exists(deep / "a.txt"));
    EXPECT_FALSE(fs::exists(deep / "sub" / "b.txt"));
    EXPECT_TRUE(fs::is_directory(deep / "sub"));
    EXPECT_TRUE(fs::exists(deep / "sub" / "sub2" / "c.txt"));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
    EXPECT_FALSE(TUpdateUtils::DeleteTempDir((dir / "never").string()));
}

// A killed run leaves its folder; the next start removes it, and only what is surely such a
// folder: its process gone, of this user, named like one, never through a link.
TEST(UpdateUtils, LeftoverTempDirsOfGoneProcessesAreRemovedAndNothingElse) {
    TempDir dir;
    const ScopedEnv temp("TEMP", dir.path().c_str());
    // CreateTempDir leaves a run.pid record starting with the process id. goneRecord keeps the
    // rest of our record but takes the id of a child that has exited and been reaped.
    const fs::path alive = TUpdateUtils::CreateTempDir();
    const std::string record = ReadFile(alive / "run.pid");
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string goneRecord =
        std::to_string(gone) + record.substr(record.find(' ')); // its start and system as ours
    const auto leftover = [&](const std::string& name, const std::string& ownerRecord) {
        WriteFile(dir / name / "patch.pdt", "package");
        WriteFile(dir / name / "run.pid", ownerRecord);
        return dir / name;
    };
    // Only dead may go. notOurs is not named like a run folder, noRecord has an empty record,
    // otherSystem differs after the id, and linked is a link named like one. The link inside dead
    // is removed unfollowed, so keep.txt survives, and the count is 1.
    const fs::path dead = leftover("{0A1B2C3D-0000-4000-8000-000000000001}", goneRecord);
    fs::create_directory(dead / "sub");
    fs::create_directory_symlink(dir / "outside", dead / "sub" / "link");
    WriteFile(dir / "outside" / "keep.txt", "keep");
    const fs::path notOurs = leftover("not-a-run-folder", goneRecord);
    const fs::path noRecord = leftover("{0A1B2C3D-0000-4000-8000-000000000002}", "");
    const fs::path otherSystem =
        leftover("{0A1B2C3D-0000-4000-8000-000000000003}", std::to_string(gone) + " 1 other/x\n");
    fs::create_directory_symlink(dead, dir / "{0A1B2C3D-0000-4000-8000-000000000004}");
    const fs::path linked = dir / "{0A1B2C3D-0000-4000-8000-000000000004}";

    EXPECT_EQ(TUpdateUtils::RemoveLeftoverTempDirs(), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_EQ(ReadFile(dir / "outside" / "keep.txt"), "keep");
    for (const fs::path& kept : {alive, notOurs, noRecord, otherSystem})
        EXPECT_TRUE(fs::exists(kept / "run.pid")) << kept;
    EXPECT_TRUE(fs::is_symlink(linked));

    // Another user's folder is not this user's to judge.
    const fs::path foreign = leftover("{0A1B2C3D-0000-4000-8000-000000000005}", goneRecord);
    // Only root can give the folder to another user; the sweep must then leave it and return 0,
    // and otherwise this part is skipped.
    if (::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(TUpdateUtils::RemoveLeftoverTempDirs(), 0);
        EXPECT_TRUE(fs::exists(foreign / "run.pid"));
    }
    EXPECT_TRUE(TUpdateUtils::DeleteTempDir(alive.string()));
}

// SaveResourceToFile finds "patchparams" despite letter case, replaces a longer existing file
// whole, copies 300000 bytes intact and throws ENotFound for an absent name.
TEST(UpdateUtils, SavesAResourceWholeAndRefusesAMissingOne) {
    TempDir dir;
    WriteFile(dir / "runner", "not really a program");
    const std::string package(300000, '\x5A');
    pr::resources::WriteExecutable(
        (dir / "runner").string(),
        {pr::resources::ResourceSource::FromBytes("Patch", package),
         pr::resources::ResourceSource::FromBytes("PatchParams", "[Form]")},
        (dir / "patch").string());
    const pr::resources::ResourceFile module((dir / "patch").string());
    WriteFile(dir / "patch.pdt", "old and longer than the new content of this file......");
    TUpdateUtils::SaveResourceToFile(module, "patchparams", (dir / "patch.pdt").string());
    EXPECT_EQ(ReadFile(dir / "patch.pdt"), "[Form]");
    TUpdateUtils::SaveResourceToFile(module, "Patch", (dir / "p2").string());
    EXPECT_EQ(ReadFile(dir / "p2"), package);
    EXPECT_THROW(TUpdateUtils::SaveResourceToFile(module, "PatchVerifier", (dir / "uh.so").string()),
                 pr::resources::ENotFound);
}

} // namespace

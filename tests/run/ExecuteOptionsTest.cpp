/*
 * Table-driven tests of ReadExecuteOptions. It is given the arguments from the second on, together
 * with the subset that contain "=", and fills a TExecuteOptions. Each OptionsCase lists raw
 * arguments and the expected error file, stop-after name, plan flag, report file and error text.
 * The test builds the named list itself, so the two lists can never disagree. BackupCase checks
 * BACKUP= alone, turning %C into the current folder before comparing. PrintTo and the naming
 * lambdas show only a case's name, both in failure output and in the test name.
 */
#include "runner/console/cExecuteOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The fields are filled by position in the Values lists below, so reordering them would silently
// shuffle every case.
struct OptionsCase {
    const char* name;
    std::vector<std::string> args; // from argument 2 on; those with "=" are also the named list
    std::string errorFile, stopAfter;
    bool plan;
    std::string report, error;
};

// Without this, gtest would print the struct's bytes for a failing case.
void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << c.name;
}

class ExecuteOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ExecuteOptionsTest, NamedParametersStandAnywhereAndTakeNoPositionalPlace) {
    const OptionsCase& c = GetParam();
    std::vector<std::string> named;
    // Any argument holding "=" counts as named, even with a second "=" in its value, as
    // REPORT=r=1.json.
    for (const std::string& arg : c.args)
        if (arg.find('=') != std::string::npos)
            named.push_back(arg); // upper-case names here, as the framework hands them on
    // In EverywhereBetween the named arguments interleaved with positional ones shift nothing:
    // out.zip stays the error file and the script stays the stop-after name.
    const TExecuteOptions options = ReadExecuteOptions(c.args, named);

    EXPECT_EQ(options.ErrorFile, c.errorFile);
    EXPECT_EQ(options.StopAfter, c.stopAfter);
    EXPECT_EQ(options.Plan, c.plan);
    EXPECT_EQ(options.ReportFile, c.report);
    EXPECT_EQ(options.Error, c.error);
}

// In PlanOfAnotherValue, PLAN=yes leaves Plan false while REPORT is still read. In UnknownNames
// only BAKUP is reported, X=1 is passed over and REPORT still read. An empty first argument still
// holds the error-file place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteOptionsTest,
    testing::Values(OptionsCase{"Positional",
                                {"out.zip", "Upd1.0.0.2\\010_a.sql"},
                                "out.zip",
                                "Upd1.0.0.2\\010_a.sql",
                                false,
                                "",
                                ""},
                    OptionsCase{"ReportAfterTheErrorFile",
                                {"out.zip", "REPORT=r.json"},
                                "out.zip",
                                "",
                                false,
                                "r.json",
                                ""},
                    OptionsCase{"EverywhereBetween",
                                {"PLAN=1", "out.zip", "REPORT=r=1.json", "Upd1.0.0.2\\010_a.sql"},
                                "out.zip",
                                "Upd1.0.0.2\\010_a.sql",
                                true,
                                "r=1.json",
                                ""},
                    OptionsCase{"OnlyNamed", {"REPORT=r.json"}, "", "", false, "r.json", ""},
                    OptionsCase{"PlanOff", {"out.zip", "PLAN=0"}, "out.zip", "", false, "", ""},
                    OptionsCase{"PlanOfAnotherValue",
                                {"out.zip", "PLAN=yes", "REPORT=r.json"},
                                "out.zip",
                                "",
                                false,
                                "r.json",
                                "Параметр PLAN має значення 1 або 0, а не \"yes\"."},
                    OptionsCase{"ReportWithoutFile",
                                {"out.zip", "REPORT="},
                                "out.zip",
                                "",
                                false,
                                "",
                                "Параметр REPORT потребує імені файлу звіту."},
                    // The first refusal is told; what could be read is read all the same.
                    OptionsCase{"UnknownNames",
                                {"out.zip", "BAKUP=b.bkp", "X=1", "REPORT=r.json"},
                                "out.zip",
                                "",
                                false,
                                "r.json",
                                "Невідомий параметр \"BAKUP\": команда execute приймає PLAN=1, "
                                "REPORT=файл.json і BACKUP=файл.bkp."},
                    OptionsCase{"EmptyErrorFileKeepsItsPlace",
                                {"", "Upd1.0.0.2\\010_a.sql"},
                                "",
                                "Upd1.0.0.2\\010_a.sql",
                                false,
                                "",
                                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// BACKUP=: the archive by its full path, with the extension a chosen archive must have.
struct BackupCase {
    // Used by PrintTo and as the test name's suffix.
    const char* name;
    std::string value;
    std::string backupFile; // %C: the current folder
    std::string error;
};

void PrintTo(const BackupCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupOptionTest : public testing::TestWithParam<BackupCase> {};

TEST_P(BackupOptionTest, TakesAnArchiveByItsFullPath) {
    const BackupCase& c = GetParam();
    // The one BACKUP argument goes into both lists, after out.zip as the error file.
    const std::string arg = "BACKUP=" + c.value;
    const TExecuteOptions options = ReadExecuteOptions({"out.zip", arg}, {arg});

    std::string expected = c.backupFile;
    // Expected paths starting with %C are made absolute against this process's current folder,
    // e.g. %C/b/before.bkp becomes <cwd>/b/before.bkp.
    if (expected.starts_with("%C"))
        expected = std::filesystem::current_path().string() + expected.substr(2);
    EXPECT_EQ(options.BackupFile, expected);
    EXPECT_EQ(options.Error, c.error);
    // Checked as well, so a BACKUP value is never taken for the positional error file.
    EXPECT_EQ(options.ErrorFile, "out.zip");
}

// Absolute values come back normalised (/srv/b/../before.bkp to /srv/before.bkp). The extension
// check is case-sensitive, so .BKP is refused, and a folder path counts as the wrong extension. In
// each refused case BackupFile stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupOptionTest,
    testing::Values(BackupCase{"Absolute", "/srv/b/../before.bkp", "/srv/before.bkp", ""},
                    BackupCase{"Relative", "b/before.bkp", "%C/b/before.bkp", ""},
                    BackupCase{"WithoutFile", "", "",
                               "Параметр BACKUP потребує імені файлу "
                               "резервної копії."},
                    BackupCase{"OtherExtension", "/srv/before.BKP", "",
                               "Операцію перервано. Розширення файла має бути .bkp"},
                    BackupCase{"AFolder", "/srv/", "",
                               "Операцію перервано. Розширення файла має бути .bkp"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

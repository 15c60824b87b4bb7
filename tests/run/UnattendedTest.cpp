// Unattended console runs as a support engineer scripts them: the plan before the run
// (PLAN=1), the report for machines (REPORT=), what a failed run prints, the name of an
// interrupted run, and named parameters among the positional arguments.
#include "platform/db/Session.h"
#include "platform/text/Strings.h"
#include "tests/run/DemoPatch.h"
#include "tests/support/PatchFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using runtest::AsConsoleShows;
using runtest::Captions;
using runtest::DemoPatch;
using runtest::kFailed;
using testsupport::kBanner;

// The built-in service scripts, in the order they run.
const std::vector<std::string> kServiceScripts = {
    "850_move_index.sql",        "851_move_blobfiled_into_other_tablespace.sql",
    "852_rebuild_all_index.sql", "930_obj_recompile.sql",
    "940_analyze_table_rz.sql",  "960_purge_recyclebin.sql"};

class UnattendedTest : public testing::Test {
  protected:
    void SetUp() override { fs::create_directories(demo.Dir() / "out"); }

    json Report() const { return json::parse(testsupport::ReadFile(report)); }
    std::map<std::string, std::string> Entries() const {
        std::map<std::string, std::string> entries;
        for (const auto& [name, text] : runtest::ResultEntries(result))
            entries[name] = text;
        return entries;
    }

    testsupport::PgDatabase db;
    DemoPatch demo{db};
    std::string result = (demo.Dir() / "out" / "result.out").string();
    std::string report = (demo.Dir() / "out" / "report.json").string();
};

// The folders and steps of a printed plan, in its order.
std::vector<std::string> PlannedCaptions(const std::string& out) {
    std::vector<std::string> captions;
    const std::regex folder(R"(^Папка (\S+) \(.*\):$)");
    const std::regex step(R"(^  \S+ +(\S+)$)");
    std::istringstream lines(out);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Сервiснi скрипти:"))
            captions.emplace_back("--");
        else if (std::regex_match(line, match, folder) || std::regex_match(line, match, step))
            captions.push_back(match[1]);
    }
    return captions;
}

// A step whose name sorts before the others of its folder, added after them, and a package
// script: the plan shows the order and the kind a run gives them, not the archive's.
void AddOrderedSteps(DemoPatch& demo) {
    testsupport::WriteFile(demo.Package() / "Upd1.0.0.3" / "030_pkg.pck", "select 3;\n");
    testsupport::WriteFile(demo.Package() / "Upd1.0.0.2" / "005_first.sql", "select 2;\n");
}

TEST_F(UnattendedTest, APlanChangesNothingAndIsTheOrderARealRunThenTakes) {
    AddOrderedSteps(demo);
    const std::string patch = demo.Build();
    const std::string before = demo.Dump();

    const auto plan = demo.Run(patch, {"-execute", result, "PLAN=1", "REPORT=" + report});

    EXPECT_EQ(plan.exitCode, 0) << plan.out << plan.err;
    EXPECT_EQ(plan.err, "");
    EXPECT_EQ(demo.Dump(), before);
    const std::string text = "План оновлення ДЕМО\n"
                             "Встановлена версія: 1.0.0.0\n"
                             "Цільова версія: 1.0.0.3\n"
                             "Папка UPD1.0.0.1 (версія 1.0.0.1):\n"
                             "  SCRIPT Upd1.0.0.1\\010_customers.sql\n"
                             "  SCRIPT Upd1.0.0.1\\020_documents.sql\n"
                             "Папка UPD1.0.0.2 (версія 1.0.0.2):\n"
                             "  SCRIPT Upd1.0.0.2\\005_first.sql\n"
                             "  SCRIPT Upd1.0.0.2\\010_views.sql\n"
                             "  BFB    Upd1.0.0.2\\020_documents.bfb\n"
                             "Папка UPD1.0.0.3 (версія 1.0.0.3):\n"
                             "  DLL    Upd1.0.0.3\\010_journal.dll\n"
                             "  SCRIPT Upd1.0.0.3\\020_rename.sql\n"
                             "  SCRIPT Upd1.0.0.3\\030_pkg.pck\n"
                             "  RBZ    Upd1.0.0.3\\030_reports.rbz\n"
                             "Сервісні скрипти:\n"
                             "  850_move_index.sql\n"
                             "  851_move_blobfiled_into_other_tablespace.sql\n"
                             "  852_rebuild_all_index.sql\n  930_obj_recompile.sql\n"
                             "  940_analyze_table_rz.sql\n  960_purge_recyclebin.sql\n"
                             "Оновлення можна виконати.\n";
    EXPECT_EQ(plan.out, kBanner + AsConsoleShows(text));
    // The result archive keeps the plan, and nothing else happened to be logged.
    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{
                             {"Plan.txt", pr::text::ReplaceAll(text, "\n", "\r\n")}}));
    const json planned = Report();
    EXPECT_EQ(planned["mode"], "plan");
    EXPECT_EQ(planned["exitCode"], 0);
    EXPECT_EQ(planned["reachedVersion"], "1.0.0.0");
    for (const json& folder : planned["folders"])
        for (const json& step : folder["steps"])
            EXPECT_EQ(step["status"], "not run") << step;

    // The run itself reports the same folders and steps in the same order.
    const auto run = demo.Run(patch, {"-execute", result});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> ran = Captions(run.out);
    ASSERT_GE(ran.size(), kServiceScripts.size());
    EXPECT_EQ(std::vector<std::string>(ran.end() - kServiceScripts.size(), ran.end()),
              kServiceScripts);
    ran.resize(ran.size() - kServiceScripts.size());
    ran.emplace_back("--");
    EXPECT_EQ(PlannedCaptions(AsConsoleShows(text)), ran);
    EXPECT_EQ(demo.Version(), "1.0.0.3");
}

// A plan of a run that would be refused: the reason closes the plan, in the result archive and
// the report too; nothing changes and no dialog is shown.
struct PlanRefusalCase {
    const char* name;
    std::function<void(DemoPatch&)> prepare; // before the patch is built
    std::string refusal;                     // the plan's last lines
    std::string reason;                      // the report's reason
};

void PrintTo(const PlanRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class PlanRefusalTest : public UnattendedTest,
                        public testing::WithParamInterface<PlanRefusalCase> {};

TEST_P(PlanRefusalTest, SaysWhyAndChangesNothing) {
    const PlanRefusalCase& c = GetParam();
    c.prepare(demo);
    const std::string patch = demo.Build();
    pr::db::Session other; // for the case that opens it
    if (c.name == std::string("AnotherSession")) {
        other.SetLogon(db.User(), db.Password());
        other.Connect();
    }
    const std::string before = demo.Dump();

    const auto plan = demo.Run(patch, {"-execute", result, "PLAN=1", "REPORT=" + report});

    EXPECT_EQ(plan.exitCode, kFailed) << plan.out;
    EXPECT_EQ(plan.err, "");
    const std::string refusal = "Виконання апдейту неможливе.\n" + c.refusal;
    EXPECT_NE(plan.out.find(AsConsoleShows(refusal)), std::string::npos) << plan.out;
    EXPECT_EQ(demo.Dump(), before);
    EXPECT_NE(Entries()["Plan.txt"].find(pr::text::ReplaceAll(refusal, "\n", "\r\n")),
              std::string::npos);
    EXPECT_NE(Report()["reason"].get<std::string>().find(c.reason), std::string::npos);
    EXPECT_EQ(Report()["exitCode"], -1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRefusalTest,
    testing::Values(
        PlanRefusalCase{"AnotherSession", [](DemoPatch&) {},
                        "До сервера існує з'єднання з іншої програми.\nЗакрийте усі програми, що "
                        "під'єднані доданого сервера\n",
                        "До сервера існує з'єднання з іншої програми.\nЗакрийте усі програми, "
                        "що під'єднані доданого сервера"},
        // Found by the plan as by the run, before anything would be applied.
        PlanRefusalCase{"StepWithoutExtension",
                        [](DemoPatch& demo) {
                            testsupport::WriteFile(demo.Package() / "Upd1.0.0.3" / "030_noext",
                                                   "select 1;\n");
                        },
                        "Assertion failure: \"Upd1.0.0.3\\030_noext\" (runner\\cAlgorithmPatch, "
                        "line ",
                        "Upd1.0.0.3\\030_noext"}),
    [](const auto& info) { return std::string(info.param.name); });

// How a run ends, and what its report, the database and the result archive then say.
struct ReportCase {
    const char* name;
    std::function<void(DemoPatch&)> prepare; // before the patch is built
    std::vector<std::string> args;           // after "-execute", "result", "REPORT=..."
    int exitCode;
    std::string reason;
    std::map<std::string, std::string> status; // a step's status; the others are "done"
    std::string version;                       // the version the database reaches
    std::string console;                       // what the console ends with
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportTest : public UnattendedTest, public testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, TheReportMatchesTheDatabaseAndTheResultArchive) {
    const ReportCase& c = GetParam();
    if (c.prepare)
        c.prepare(demo);
    std::vector<std::string> args{"-execute", result, "REPORT=" + report};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const auto run = demo.Run(demo.Build(), args);

    EXPECT_EQ(run.exitCode, c.exitCode == 0 ? 0 : kFailed) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with(AsConsoleShows(c.console))) << run.out;
    const json r = Report();
    EXPECT_EQ(r["format"], 1);
    EXPECT_EQ(r["mode"], "run");
    EXPECT_EQ(r["product"], "ДЕМО");
    EXPECT_EQ(r["program"], "QLAV");
    EXPECT_EQ(r["installedVersion"], c.name == std::string("Refused") ? "1.0.0.3" : "1.0.0.0");
    EXPECT_EQ(r["targetVersion"], "1.0.0.3");
    EXPECT_EQ(r["reachedVersion"], c.version);
    EXPECT_EQ(demo.Version(), c.version);
    EXPECT_EQ(r["interruptedVersion"], nullptr);
    EXPECT_EQ(r["backup"]["outcome"], "not requested");
    EXPECT_EQ(r["restore"]["outcome"], "not requested");
    EXPECT_EQ(r["exitCode"], c.exitCode);
    EXPECT_EQ(r["reason"], c.reason);

    std::map<std::string, std::string> entries;
    if (fs::exists(result))
        entries = Entries();
    const std::string& errant = entries["ErrantScripts.txt"];
    std::set<std::string> foldersRun;
    std::vector<std::string> stepsRun;
    for (const json& folder : r["folders"]) {
        EXPECT_EQ(folder["errors"], json::array()) << folder;
        for (const json& step : folder["steps"]) {
            const std::string name = step["name"];
            const auto expected = c.status.find(name);
            EXPECT_EQ(step["status"], expected == c.status.end() ? "done" : expected->second)
                << step;
            EXPECT_TRUE(step.contains("kind")) << step;
            if (step["status"] == "not run") {
                EXPECT_EQ(step["started"], nullptr);
                continue;
            }
            foldersRun.insert(folder["name"].get<std::string>() + ".txt");
            stepsRun.push_back(name);
            EXPECT_TRUE(std::regex_match(
                step["started"].get<std::string>(),
                std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
                << step;
            EXPECT_GE(step["milliseconds"].get<int>(), 0);
            EXPECT_EQ(step["status"] == "failed", !step["errors"].empty()) << step;
            // Every error is the failing command's, as the archive's errant scripts keep it.
            for (const json& error : step["errors"])
                EXPECT_NE(errant.find(error["message"].get<std::string>()), std::string::npos)
                    << error << errant;
        }
    }
    // The archive holds a log for exactly the folders whose steps ran...
    std::set<std::string> folderLogs;
    for (const auto& [name, text] : entries)
        if (name.starts_with("UPD"))
            folderLogs.insert(name);
    EXPECT_EQ(folderLogs, foldersRun);
    // ... and each script step that ran is in its folder's log.
    for (const std::string& step : stepsRun) {
        if (!step.ends_with(".sql"))
            continue;
        const std::string folder =
            pr::text::ReplaceAll(step.substr(0, step.find('\\')), "Upd", "UPD") + ".txt";
        EXPECT_NE(entries[folder].find("/* " + step + " */"), std::string::npos) << step;
    }
    std::vector<std::string> scripts;
    for (const json& script : r["serviceScripts"]) {
        scripts.push_back(script["name"]);
        EXPECT_EQ(script["status"],
                  c.status.contains(script["name"]) ? c.status.at(script["name"]) : "done");
    }
    if (c.name != std::string("Refused")) {
        EXPECT_EQ(scripts, kServiceScripts);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    testing::Values(
        ReportCase{"Applied", {}, {}, 0, "", {}, "1.0.0.3", "\n."},
        // A step error is recorded, the run goes on through all folders and is not committed
        // past the last folder's version; the console names the step after the final dot.
        ReportCase{"Failed",
                   [](DemoPatch& demo) {
                       testsupport::WriteFile(demo.Package() / "Upd1.0.0.2" / "030_broken.sql",
                                              "insert into no_such_table values (1);\n");
                   },
                   {},
                   -1,
                   "Модифікація пройшла з помилками",
                   {{"Upd1.0.0.2\\030_broken.sql", "failed"}},
                   "1.0.0.3",
                   "\n.\nUpd1.0.0.2\\030_broken.sql: ERROR:  relation \"no_such_table\" does not "
                   "exist\nМодифікація пройшла з помилками\n"},
        ReportCase{"Stopped",
                   {},
                   {"Upd1.0.0.1\\010_customers.sql"},
                   -1,
                   "Модифікація припинена користувачем",
                   {{"Upd1.0.0.1\\020_documents.sql", "not run"},
                    {"Upd1.0.0.2\\010_views.sql", "not run"},
                    {"Upd1.0.0.2\\020_documents.bfb", "not run"},
                    {"Upd1.0.0.3\\010_journal.dll", "not run"},
                    {"Upd1.0.0.3\\020_rename.sql", "not run"},
                    {"Upd1.0.0.3\\030_reports.rbz", "not run"},
                    {"850_move_index.sql", "not run"},
                    {"851_move_blobfiled_into_other_tablespace.sql", "not run"},
                    {"852_rebuild_all_index.sql", "not run"},
                    {"930_obj_recompile.sql", "not run"},
                    {"940_analyze_table_rz.sql", "not run"},
                    {"960_purge_recyclebin.sql", "not run"}},
                   "1.0.0.0",
                   "\n.\nМодифікація припинена користувачем\n"},
        ReportCase{"Refused",
                   [](DemoPatch& demo) {
                       demo.Db().Admin().Exec("update dict_setting set setting_value = '1.0.0.3'");
                   },
                   {},
                   -1,
                   "Поточна версія \"1.0.0.3\" продукту не потрапляє \nв діапазон модифікації "
                   "\"1.0.0.0 - 1.0.0.3\"",
                   {},
                   "1.0.0.3",
                   "Для завершення натисніть [Enter]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run stopped inside a folder leaves its UPDATE_VERSION row; the next run names it, applies
// the folder again from its first step and goes on to the end.
TEST_F(UnattendedTest, AnInterruptedRunIsNamedAndItsFolderAppliedAgain) {
    const std::string patch = demo.Build();
    const auto stopped = demo.Run(patch, {"-execute", result, "Upd1.0.0.1\\010_customers.sql"});
    ASSERT_EQ(stopped.exitCode, kFailed) << stopped.out;
    ASSERT_EQ(testsupport::DictSetting(db.Admin(), "UPDATE_VERSION_QLAV"), "1.0.0.1");
    const std::string said = "Попереднє виконання модифікації перервано в папці версії 1.0.0.1: "
                             "цю папку буде виконано знову з її початку.\n";

    const auto plan = demo.Run(patch, {"-execute", result, "PLAN=1"});
    EXPECT_EQ(plan.exitCode, 0) << plan.out;
    EXPECT_EQ(plan.out.find(AsConsoleShows(said)), kBanner.size()) << plan.out;
    EXPECT_NE(plan.out.find(AsConsoleShows("Папка UPD1.0.0.1 (версія 1.0.0.1, знову з початку):")),
              std::string::npos)
        << plan.out;

    const auto again = demo.Run(patch, {"-execute", result, "REPORT=" + report});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    // Said once the package is found ready, before the first caption.
    EXPECT_EQ(again.out.find(AsConsoleShows(said)), kBanner.size()) << again.out;
    EXPECT_TRUE(runtest::Contains(Captions(again.out), "Upd1.0.0.1\\010_customers.sql"));
    EXPECT_EQ(Report()["interruptedVersion"], "1.0.0.1");
    EXPECT_EQ(demo.Version(), "1.0.0.3");
    EXPECT_EQ(testsupport::DictSetting(db.Admin(), "UPDATE_VERSION_QLAV"), std::nullopt);

    // A third run has nothing interrupted to name: its version is out of range.
    const auto third = demo.Run(patch, {"-execute", result});
    EXPECT_EQ(third.out.find("перервано"), std::string::npos);
}

// Named parameters stand anywhere and never take a positional argument's place; an unknown
// one refuses the run before anything is applied.
struct NamedCase {
    const char* name;
    std::vector<std::string> args; // %R is the result archive, %J the report
    int exitCode;
    std::string version; // reached
    bool reported;       // the report was written
    std::string console; // a part of the output
};

void PrintTo(const NamedCase& c, std::ostream* os) {
    *os << c.name;
}

class NamedParameterTest : public UnattendedTest, public testing::WithParamInterface<NamedCase> {};

TEST_P(NamedParameterTest, TakesNoPositionalPlace) {
    std::vector<std::string> args{"-execute"};
    for (std::string arg : GetParam().args)
        args.push_back(pr::text::ReplaceAll(pr::text::ReplaceAll(arg, "%R", result), "%J", report));
    const auto run = demo.Run(demo.Build(), args);

    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    EXPECT_EQ(demo.Version(), GetParam().version);
    EXPECT_EQ(fs::exists(report), GetParam().reported);
    EXPECT_NE(run.out.find(AsConsoleShows(GetParam().console)), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParameterTest,
    testing::Values(
        // Not the script to stop after: the run goes to the end.
        NamedCase{"AfterTheErrorFile", {"%R", "REPORT=%J"}, 0, "1.0.0.3", true, ">> UPD1.0.0.3"},
        NamedCase{"BeforeTheErrorFile", {"REPORT=%J", "%R"}, 0, "1.0.0.3", true, "UPD1.0.0.3"},
        NamedCase{"BeforeTheScriptToStopAfter",
                  {"%R", "report=%J", "Upd1.0.0.1\\010_customers.sql"},
                  kFailed,
                  "1.0.0.0",
                  true,
                  "Модифікація припинена користувачем"},
        NamedCase{"AloneIsNoErrorFile",
                  {"REPORT=%J"},
                  kFailed,
                  "1.0.0.0",
                  true,
                  "Невказано обов'язковий параметр \"ім'я файлу помилок\"!"},
        NamedCase{"Misspelt",
                  {"%R", "REPROT=%J"},
                  kFailed,
                  "1.0.0.0",
                  false,
                  "Невідомий параметр \"REPROT\": команда execute приймає PLAN=1, "
                  "REPORT=файл.json і BACKUP=файл.bkp.\nДля завершення натисніть [Enter]\n"},
        NamedCase{"PlanOfAnotherValue",
                  {"%R", "PLAN=yes", "REPORT=%J"},
                  kFailed,
                  "1.0.0.0",
                  true,
                  "Параметр PLAN має значення 1 або 0, а не \"yes\"."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnattendedTest, AReportThatCannotBeWrittenFailsTheRunOnALineOfItsOwn) {
    const std::string target = (demo.Dir() / "none" / "report.json").string();
    const auto run = demo.Run(demo.Build(), {"-execute", result, "REPORT=" + target});

    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    EXPECT_TRUE(run.out.ends_with("\n.\nНеможливо записати файл " + target +
                                  "\nCannot create file " + target +
                                  ": No such file or directory\n"))
        << run.out;
    EXPECT_EQ(demo.Version(), "1.0.0.3"); // the patch itself was applied
}

} // namespace

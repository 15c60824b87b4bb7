// Report packages carried by a patch and loaded by a real patch run into the report tables.
#include "tests/run/DemoPatch.h"
#include "tests/support/PatchFixtures.h"
#include "tests/support/ReportPackages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using runtest::DemoPatch;
using testsupport::MainText;
using testsupport::ReportEntries;
using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Only the low eight bits of a child's exit status reach the parent, so -1 reads as 255.
const int kFailed = 255; // exit code -1 as the parent sees it

// Each test builds the demo patch with extra steps, runs it in a child process, then reads the
// result archive and the database tables.
class ReportPackageRun : public testing::Test {
  protected:
    // Every run writes its result archive inside this out folder, so the folder is made before the
    // first Run.
    void SetUp() override { fs::create_directories(demo.Dir() / "out"); }

    // The package as a step of the last version folder, after the demo's own report package.
    void AddStep(const std::string& name, const ReportEntries& entries) {
        testsupport::WriteFile(demo.Package() / "Upd1.0.0.3" / name,
                               testsupport::ReportPackage(entries));
    }

    // The patch is built again on each call, so steps added before Run are part of it; -execute
    // names the archive that Log reads afterwards.
    pr::process::Result Run() { return demo.Run(demo.Build(), {"-execute", result}); }

    std::string Log(const std::string& name) {
        // The first entry whose name matches exactly wins.
        for (const auto& [entry, text] : runtest::ResultEntries(result))
            if (entry == name)
                return text;
        // A missing entry gives the same empty text as an empty one, so an expectation of "" holds
        // in both cases.
        return {};
    }

    // Cells come back as text, so the queries below use encode, to_char and length to make bytea,
    // timestamps and generated ids comparable as fixed strings.
    Rows Query(const std::string& sql) { return db.Admin().Rows(sql); }

    // Members are built in declaration order: db before demo, which takes it, and demo before
    // result, which uses its folder.
    testsupport::PgDatabase db;
    DemoPatch demo{db};
    std::string result = (demo.Dir() / "out" / "result.out").string();
};

// The reports of the package and their rows, in a fixed order; nulls as nullopt.
const char* const kForms = "select dfm_id, title, dfm, pre_script, post_script, note, is_show, "
                           "short_title, encode(report_icon, 'hex'), report_type, excel_template, "
                           "login, to_char(report_date, 'yyyy-mm-dd hh24:mi:ss'), is_log, "
                           "is_read_only from rm_dfm where dfm_id like 'REP%' order by 1";
// Pipelines carry no dfm_id, so they are tied to the REP reports through rm_report.
const char* const kPipelines = "select p.pipeline_id, p.sql_text, p.pipeline_name, p.report_id, "
                               "p.pipeline_order, p.pipeline_type, p.master_pipeline_id "
                               "from rm_pipeline p join rm_report r using (report_id) "
                               "where r.dfm_id like 'REP%' order by 1";
// The access id is generated during the load, so only its length and its uppercase alphanumeric
// form are checked, not its value.
const char* const kAccess =
    "select dfm_id, role_mask, length(rm_dfm_access_id), rm_dfm_access_id ~ '^[0-9A-Z]+$' "
    "from rm_dfm_access where dfm_id like 'REP%' order by 1, 2";
// The ordering puts each report's folder links in a stable order.
const char* const kLinks = "select dfm_id, folder_id from rmfolder_rmdfm "
                           "where dfm_id like 'REP%' order by 1, 2";

// Loads the package into an empty report area and checks each table the package writes, including
// the package's menu and folders.
TEST_F(ReportPackageRun, LoadsTwoReportsFieldForField) {
    // REP2 has access rules of its own already: they stay, and the package's are not taken.
    db.Admin().Exec(
        "insert into rm_dfm_access values ('KEEP2', 'REP2', 'LOCAL'), ('KEEP3', 'REP2', 'X')");
    AddStep("040_reports.rbz", testsupport::TwoReports());
    const auto run = Run();

    // The tables are only worth checking after a clean run; on failure the child's output is
    // printed.
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(Log("ErrantScripts.txt"), "");
    // Only the two REP reports count here; the demo's own package writes its own line.
    EXPECT_NE(Log("UPD1.0.0.3.txt").find("Експортовано 2 звіти\r\n"), std::string::npos);

    // The menu and both folders come from the package itself.
    EXPECT_EQ(Query("select menu_id, menu_name from rm_menu where menu_id = 'M1'"),
              (Rows{{"M1", "Звіти"}}));
    EXPECT_EQ(Query("select folder_id, menu_id, folder_name from rm_folder "
                    "where folder_id in ('F1', 'F2') order by 1"),
              (Rows{{"F1", "M1", "Клієнти"}, {"F2", "M1", "Рахунки"}}));
    // REP1 and REP2 cover both values of is_show, is_log and is_read_only. Each also leaves
    // different fields null, for example REP2 has no note and no icon. The fractional report types
    // 1.5 and 2.25 keep their digits.
    EXPECT_EQ(Query(kForms), (Rows{{"REP1",
                                    "Звіт про клієнтів",
                                    "object Report\r\n  Title = 'Клієнти'\r\nend\r\n",
                                    {},
                                    {},
                                    "Рядок 1\r\nРядок 2\r\n",
                                    "1",
                                    "Клієнти",
                                    "89504e470001ff",
                                    "1.5",
                                    {},
                                    "author",
                                    "2024-01-31 10:15:00",
                                    "0",
                                    "0"},
                                   {"REP2",
                                    "Рахунки за місяць",
                                    "object Рахунки\r\nend\r\n",
                                    {},
                                    {},
                                    {},
                                    "0",
                                    "Рахунки",
                                    {},
                                    "2.25",
                                    {},
                                    "admin",
                                    "2023-03-05 00:00:00",
                                    "1",
                                    "1"}}));
    // Each report id is tied to its form: R11 to REP1, R21 to REP2.
    EXPECT_EQ(Query("select report_id, dfm_id, menu_caption from rm_report "
                    "where dfm_id like 'REP%' order by 1"),
              (Rows{{"R11", "REP1", "Перелік"}, {"R21", "REP2", "Рахунки"}}));
    // P2 names P1 as its master and has a lower pipeline_order than P1. P1's SQL keeps a bare \n
    // line break.
    EXPECT_EQ(Query(kPipelines),
              (Rows{{"P1", "select *\nfrom customer", "Клієнти", "R11", "2", "1", {}},
                    {"P2", {}, "Документи", "R11", "1", "2", "P1"},
                    {"P21", {}, "Рахунки", "R21", "1", "1", {}}}));
    // V1 and V2 differ in every flag, and each has nulls in different columns.
    EXPECT_EQ(
        Query("select variable_id, sql_text, var_title, var_type, var_field_list, "
              "var_field, is_visible, var_variants_type, default_value, is_centralized "
              "from rm_variables where variable_id in ('V1', 'V2') order by 1"),
        (Rows{{"V1", "select current_date\r\n", "Дата", "3", {}, "DT", "1", "0", "01.01.2024", "0"},
              {"V2", {}, "Місяць", "1", "NAME", "ID", "0", "2", {}, "1"}}));
    // REP2's binding names a pipeline (the older layout): it is bound to that pipeline's report.
    EXPECT_EQ(Query("select report_id, variable_id, caption, variable_order "
                    "from rm_query_variables where variable_id in ('V1', 'V2') order by 1"),
              (Rows{{"R11", "V1", "Дата звіту", "1"}, {"R21", "V2", "Місяць", "2"}}));
    // REP1 takes its first access folder with a Main.txt, under a new identifier.
    EXPECT_EQ(
        Query(kAccess),
        (Rows{{"REP1", "ADMIN", "12", "t"}, {"REP2", "LOCAL", "5", "t"}, {"REP2", "X", "5", "t"}}));
    // REP1 has no link record: it is linked into its folder; REP2 by its own record.
    EXPECT_EQ(Query(kLinks), (Rows{{"REP1", "F1"}, {"REP2", "F2"}}));
}

// A second step reloads REP1 alone from a trimmed copy of the same package, to show what a reload
// replaces and what it keeps.
TEST_F(ReportPackageRun, AReloadReplacesTheReportAndKeepsItsAccess) {
    AddStep("040_reports.rbz", testsupport::TwoReports());
    ReportEntries second;
    // The copy keeps REP1's entries but drops its access folder, its P2 pipeline folder and its
    // note.
    for (const auto& entry : testsupport::TwoReports())
        if (entry.first.starts_with("REP1/") && !entry.first.starts_with("REP1/Access/") &&
            !entry.first.starts_with("REP1/Pipelines/R11_P2/") && entry.first != "REP1/NOTE.txt")
            second.push_back(entry);
    // The new index lists REP1 as its one section, so REP2 is not in this step.
    second.emplace_back("Info.txt", "[REP1]\r\n");
    // The replaced Main.txt gives REP1 a new title and report type 3, and has no note.
    testsupport::ReplaceEntry(second, "REP1/Main.txt",
                              MainText({{"DFM_ID", "REP1"},
                                        {"TITLE", "Звіт про клієнтів, версія 2"},
                                        {"IS_SHOW", "1"},
                                        {"SHORT_TITLE", "Клієнти"},
                                        {"REPORT_TYPE", "3"},
                                        {"LOGIN", "author"},
                                        {"REPORT_DATE", "01.02.2024"},
                                        {"IS_LOG", "0"}}));
    // 050 follows 040 in the same version folder.
    AddStep("050_reload.rbz", second);
    const auto run = Run();

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The note is null after the reload because the reloaded REP1 no longer carries one.
    EXPECT_EQ(Query("select title, note, report_type from rm_dfm where dfm_id = 'REP1'"),
              (Rows{{"Звіт про клієнтів, версія 2", {}, "3"}}));
    // P2 is gone, so a reload replaces REP1's pipelines rather than adding to them.
    EXPECT_EQ(Query(kPipelines),
              (Rows{{"P1", "select *\nfrom customer", "Клієнти", "R11", "2", "1", {}},
                    {"P21", {}, "Рахунки", "R21", "1", "1", {}}}));
    // REP1 keeps the access row from the first load, although the reload has no access folder.
    // REP2, with no rows of its own here, took the package's GUEST rule.
    EXPECT_EQ(Query(kAccess), (Rows{{"REP1", "ADMIN", "12", "t"}, {"REP2", "GUEST", "2", "t"}}));
    EXPECT_EQ(Query(kLinks), (Rows{{"REP1", "F1"}, {"REP2", "F2"}}));
    // The demo's own package replaced the older customer list and kept its access rule.
    EXPECT_EQ(Query("select d.title, r.report_id, a.role_mask from rm_dfm d "
                    "join rm_report r using (dfm_id) join rm_dfm_access a using (dfm_id) "
                    "where d.dfm_id = 'CUSTLIST'"),
              (Rows{{"Перелік клієнтів", "RCUST", "MANAGERS"}}));
}

// The index has a comment line and a key outside any section; the report folders are still in the
// package.
TEST_F(ReportPackageRun, AnIndexWithoutSectionsChangesNothing) {
    ReportEntries entries = testsupport::TwoReports();
    // REP1=1 stands before any section header, so it names no report.
    testsupport::ReplaceEntry(entries, "Info.txt", "; no sections\r\nREP1=1\r\n");
    AddStep("040_reports.rbz", entries);
    const auto run = Run();

    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string log = Log("UPD1.0.0.3.txt");
    // The demo's own package, then this one.
    EXPECT_NE(log.find("Експортовано 1 звіти\r\n\r\nЕкспортовано 0 звіти\r\n"), std::string::npos)
        << log;
    // No report is loaded even though the package holds REP1 and REP2, so loading follows the
    // index sections.
    EXPECT_EQ(Query("select count(*) from rm_dfm where dfm_id like 'REP%'"), (Rows{{"0"}}));
    // The menu is not created either.
    EXPECT_EQ(Query("select count(*) from rm_menu where menu_id = 'M1'"), (Rows{{"0"}}));
}

// REP1's variable binding names a variable that does not exist, so the database refuses REP1's
// rm_query_variables row.
TEST_F(ReportPackageRun, AReportTheServerRefusesIsLeftOutAndFailsTheRun) {
    ReportEntries entries = testsupport::TwoReports();
    testsupport::ReplaceEntry(entries, "REP1/Query-Variables/REP1_R11_V1/Main.txt",
                              MainText({{"DFM_REPORT_VARIABLES_ID", "REP1_R11_V1"},
                                        {"VARIABLE_ID", "NO_SUCH"},
                                        {"REPORT_ID", "R11"}}));
    AddStep("040_reports.rbz", entries);
    const auto run = Run();

    // The failure is reported through the exit code, while REP2 still loads (see below).
    EXPECT_EQ(run.exitCode, kFailed) << run.out << run.err;
    // A console run shows no dialog: the error goes to the error file.
    EXPECT_EQ(run.err.find("KRT-0002"), std::string::npos) << run.err;
    const std::string errant = Log("ErrantScripts.txt");
    // The error file names the step by its folder path with a backslash, then the report that was
    // left out.
    EXPECT_NE(errant.find("/* Upd1.0.0.3\\040_reports.rbz */\r\nЗвіт \"REP1\" не завантажено:\r\n"),
              std::string::npos)
        << errant;
    // The database error text, which names the refused table, follows the header.
    EXPECT_NE(errant.find("rm_query_variables"), std::string::npos) << errant;
    // REP2 alone is counted.
    EXPECT_NE(Log("UPD1.0.0.3.txt").find("Експортовано 1 звіти\r\n"), std::string::npos);
    // REP2 and everything before the step stay.
    EXPECT_EQ(Query("select dfm_id from rm_dfm order by 1"), (Rows{{"CUSTLIST"}, {"REP2"}}));
    // None of REP1's pipelines remain, so the refused report is left out as a whole and not in
    // part.
    EXPECT_EQ(Query("select count(*) from rm_pipeline p join rm_report r using (report_id) "
                    "where r.dfm_id = 'REP1'"),
              (Rows{{"0"}}));
    // A row written by an earlier version folder is still there after the failed step.
    EXPECT_EQ(Query("select name from customer where customer_id = 2"),
              (Rows{{"ПП Коваленко О.І."}}));
    EXPECT_EQ(demo.Version(), "1.0.0.3");
}

} // namespace

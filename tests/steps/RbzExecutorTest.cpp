// Report package steps on the runner's session: a report the server refuses.
#include "runner/steps/cRbzExecutor.h"

#include "SharedCode6/Lib/dataSaveLoad.h"
#include "SharedCode6/Lib/libReportLoading.h"
#include "SharedCode6/Lib/uDialogTestHook.h"
#include "StepsDbTest.h"
#include "tests/support/ReportPackages.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using testsupport::MainText;

// A window run shows the refusal; a console run has nobody to show it to.
class RbzRefusal : public StepsDbTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RbzRefusal, LeavesTheReportOutKeepsTheRestAndRecordsTheError) {
    // True is a window run and false a console run; each run also checks the rollback below.
    const bool windowRun = GetParam();
    // The run's earlier work, not committed yet.
    session().Execute("insert into dict_setting values ('EARLIER_STEP', '1')");
    testsupport::ReportEntries entries = testsupport::TwoReports();
    // REP1's forms, reports and pipelines go in before its binding is refused.
    testsupport::ReplaceEntry(entries, "REP1/Query-Variables/REP1_R11_V1/Main.txt",
                              MainText({{"DFM_REPORT_VARIABLES_ID", "REP1_R11_V1"},
                                        {"VARIABLE_ID", "NO_SUCH"},
                                        {"REPORT_ID", "R11"}}));
    // The hook records dialogs instead of showing them, so that the window case can be checked.
    TDialogTestHook dialogs;
    // The argument is the window-run flag.
    auto executor = CreateExecutor<TcRbzExecutor>(windowRun);
    TMemoryStream stream{testsupport::ReportPackage(entries)};

    // REP2 loads, yet the step answers false: one refused report fails the whole step.
    EXPECT_FALSE(executor->Execute({&stream, "Upd1.0.0.4\\050_reports.rbz"}));

    const auto& script = GetOraScript();
    // ExecLog holds only the count line for the one report that went in.
    EXPECT_EQ(script.ExecLog, std::vector<std::string>{"Експортовано 1 звіти\r\n"});
    ASSERT_EQ(script.ErrLog.size(), 1u);
    const std::string& error = script.ErrLog[0];
    // The ErrLog entry starts with the banner rule, then the step name inside a comment, then the
    // report's name, and then the server's error.
    EXPECT_TRUE(error.starts_with(std::string(kStepBannerRule) +
                                  "\r\n/* Upd1.0.0.4\\050_reports.rbz */\r\n"
                                  "Звіт \"REP1\" не завантажено:\r\nERROR:  "))
        << error;
    // The server's error names the table whose row was refused.
    EXPECT_NE(error.find("rm_query_variables"), std::string::npos) << error;

    // Only a window run shows an error dialog; a console run shows none.
    if (windowRun) {
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].Title, "Помилка");
        EXPECT_EQ(dialogs.Shown()[0].Type, TMsgDlgType::Error);
        EXPECT_TRUE(dialogs.Shown()[0].Text.starts_with(
            "KRT-0002. Помилка збереження в базу даних.\r\n\r\nERROR:  "));
    } else {
        EXPECT_TRUE(dialogs.Shown().empty());
    }

    // Nothing of REP1 is left, REP2 is whole, and the earlier work is still there.
    const auto column = [&](const std::string& sql) {
        // Joins the first column of every row with ';', so "REP2;" means exactly one row.
        std::string values;
        const pr::db::Result result = session().Execute(sql);
        for (int r = 0; r < result.Rows(); ++r)
            values += result.Get(r, 0).AsText() + ";";
        return values;
    };
    // REP1's rows are gone from every table, even those inserted before the refusal.
    EXPECT_EQ(column("select dfm_id from rm_dfm order by 1"), "REP2;");
    EXPECT_EQ(column("select report_id from rm_report order by 1"), "R21;");
    EXPECT_EQ(column("select pipeline_id from rm_pipeline order by 1"), "P21;");
    EXPECT_EQ(column("select variable_id from rm_variables order by 1"), "V2;");
    EXPECT_EQ(column("select folder_id from rm_folder order by 1"), "F2;");
    EXPECT_EQ(column("select dfm_id from rm_dfm_access order by 1"), "REP2;");
    // The uncommitted row from before the step survives, so the refusal undoes only REP1's own
    // work.
    EXPECT_EQ(column("select setting_value from dict_setting where setting_id = 'EARLIER_STEP'"),
              "1;");
}

INSTANTIATE_TEST_SUITE_P(Runs, RbzRefusal, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Window" : "Console"; });

// The combined key, the PIPELINE_ID given before posting, and the id expected after it; nullopt
// means Post must throw.
struct PipelineKeyCase {
    const char* key;
    const char* given;
    std::optional<std::string> pipelineId;
    friend void PrintTo(const PipelineKeyCase& c, std::ostream* os) { *os << c.key; }
};

class PipelineKey : public StepsDbTest, public ::testing::WithParamInterface<PipelineKeyCase> {};

// The report part of the key may hold "_" itself: the key splits at the first one.
TEST_P(PipelineKey, NamesThePipelineAfterTheFirstUnderscore) {
    // The save-load module's pipeline data set, on the test's connected session.
    TdmSaveLoad dm(session());
    pr::db::DataSet& pipelines = dm.odsLoadPipeline;
    pipelines.SetVariable("dfm_id", "NONE");
    pipelines.Open();
    pipelines.Insert();
    // The key is set together with a PIPELINE_ID that posting is expected to replace with the
    // key's part after the first underscore.
    pipelines.SetFieldValue("REPORT_ID_PIPELINE_ID", GetParam().key);
    pipelines.SetFieldValue("PIPELINE_ID", GetParam().given);
    // The other fields get "1", so that only the pipeline id decides whether Post goes through.
    for (const char* field : {"PIPELINE_NAME", "REPORT_ID", "PIPELINE_ORDER", "PIPELINE_TYPE"})
        pipelines.SetFieldText(field, "1");
    if (GetParam().pipelineId) {
        pipelines.Post();
        EXPECT_EQ(pipelines.FieldValue("PIPELINE_ID"), pr::db::Value(*GetParam().pipelineId));
    } else {
        EXPECT_THROW(pipelines.Post(), pr::Error); // nothing after the "_", and it is required
    }
}

// "R_1_P1" gives "1_P1", because the split is at the first underscore. A key with no underscore
// keeps the given id. "R_" leaves nothing, so Post throws.
INSTANTIATE_TEST_SUITE_P(Keys, PipelineKey,
                         ::testing::Values(PipelineKeyCase{"R11_P1", "WRONG", "P1"},
                                           PipelineKeyCase{"R_1_P1", "WRONG", "1_P1"},
                                           PipelineKeyCase{"NOUNDERSCORE", "KEEP", "KEEP"},
                                           PipelineKeyCase{"R_", "KEEP", std::nullopt}));

// An entry to replace, its Main.txt text lacking a required value, and the exact error the load
// must raise.
struct UnpostableCase {
    const char* entry;
    std::string main;
    const char* error;
    friend void PrintTo(const UnpostableCase& c, std::ostream* os) { *os << c.entry; }
};

class UnpostableRecord : public StepsDbTest,
                         public ::testing::WithParamInterface<UnpostableCase> {};

// A row without a required value stops the load with the record's folder named, whether the
// loader posts it at once (a parameter) or after completing it (a binding).
TEST_P(UnpostableRecord, NamesItsRecordFolder) {
    testsupport::ReportEntries entries = testsupport::TwoReports();
    testsupport::ReplaceEntry(entries, GetParam().entry, GetParam().main);
    // The package is loaded through TReportLoading itself, so the error reaches the test as
    // pr::Error and not as an ErrLog line.
    TReportLoading loading(testsupport::ReportPackage(entries), session());
    std::vector<std::string> log;
    try {
        loading.LoadReports(log);
        ADD_FAILURE() << "the load went through";
    } catch (const pr::Error& e) {
        // The record's folder appears lower-cased with backslashes, before the data set's field
        // message.
        EXPECT_STREQ(e.what(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, UnpostableRecord,
    ::testing::Values(
        UnpostableCase{"REP1/Variables/V1/Main.txt",
                       MainText({{"VARIABLE_ID", "V1"},
                                 {"VAR_TYPE", "3"},
                                 {"VAR_FIELD", "DT"},
                                 {"IS_VISIBLE", "1"},
                                 {"VAR_VARIANTS_TYPE", "0"}}),
                       "Запис \"rep1\\variables\\v1\" пакета звітів: Field 'VAR_TITLE' must "
                       "have a value"},
        UnpostableCase{"REP1/Query-Variables/REP1_R11_V1/Main.txt",
                       MainText({{"DFM_REPORT_VARIABLES_ID", "REP1_R11_V1"}, {"REPORT_ID", "R11"}}),
                       "Запис \"rep1\\query-variables\\rep1_r11_v1\" пакета звітів: Field "
                       "'VARIABLE_ID' must have a value"}));

} // namespace

/*
 * Sets up the report storage's data sets and queries. Each data set reads one application table
 * through a select that includes its ctid and declares its key field. It writes rows through
 * "pck_report" procedure calls that Call builds from argument names. The selects that filter by
 * report bind the dfm_id variable, which the caller sets before reading. Compound keys are built
 * inside the selects by joining ids with "_", and TakePipelineIdFromKey splits the pipeline key
 * back apart before a row is posted. Three plain queries supply the delete statement, the cleanup
 * statement and the pipeline-to-report lookup.
 */
#include "SharedCode6/Lib/dataSaveLoad.h"

#include <string_view>
#include <vector>

using pr::db::FieldDef;
using pr::db::FieldType;
using pr::db::VariableType;

namespace {

// "call pck_report.name(i_a => :a, ...)": an argument is bound to the field of its name without
// the "i_" prefix unless it is given with its own expression ("i_a => expression").
using Arguments = std::vector<std::string_view>;

// Builds the call text from the procedure and argument names. For example, Call("menu_insert",
// {"i_menu_id", "i_menu_name"}) gives "call pck_report.menu_insert(i_menu_id => :menu_id,
// i_menu_name => :menu_name)", and an empty argument list gives "call pck_report.menu_insert()".
std::string Call(std::string_view procedure, const Arguments& arguments) {
    std::string sql = "call pck_report." + std::string(procedure) + "(";
    bool first = true;
    for (const std::string_view argument : arguments) {
        if (!first)
            sql += ", ";
        first = false;
        // An argument that already holds "=>" is copied whole. Any other argument loses its first
        // two characters, the "i_" prefix, to name the bound field.
        if (argument.find("=>") != std::string_view::npos)
            sql += argument;
        else
            sql += std::string(argument) + " => :" + std::string(argument.substr(2));
    }
    return sql + ")";
}

// Text fields carry their size, while Of gives size 0 to the types that have none.
FieldDef Text(const char* name, std::size_t size, bool required = false) {
    return {name, FieldType::Text, size, required};
}
FieldDef Of(const char* name, FieldType type, bool required = false) {
    return {name, type, 0, required};
}

// fetchByKey goes straight to SetKeyField; only the menu, folder and variable data sets pass true.
void Keyed(pr::db::DataSet& dataSet, const char* sql, const char* table, const char* key,
           bool fetchByKey = false) {
    dataSet.SetSQL(sql);
    dataSet.SetUpdatingTable(table);
    dataSet.SetKeyField(key, fetchByKey);
}

// Declares the string variable that ":dfm_id" binds in the report-filtered selects; every data set
// whose select filters by report calls it.
void ByReport(pr::db::DataSet& dataSet) {
    dataSet.DeclareVariable("dfm_id", VariableType::String);
}

} // namespace

TdmSaveLoad::TdmSaveLoad(pr::db::Session& session)
    : odsLoadMenu(session), odsLoadFolder(session), odsLoadVariables(session), odsLoadDFM(session),
      odsLoadReport(session), odsLoadPipeline(session), odsLoadQueryVariable(session),
      odsLoadReportAccess(session), odsLoadLinks(session), oqryDelOldReport(session),
      oqryAfterLoadReport(session), odsGetReportFromPipeline(session) {
    Keyed(odsLoadMenu, "select m.*, m.ctid from rm_menu m", "rm_menu", "MENU_ID", true);
    odsLoadMenu.SetInsertSQL({Call("menu_insert", {"i_menu_id", "i_menu_name"})});
    odsLoadMenu.SetUpdateSQL({Call("menu_update", {"i_menu_id", "i_menu_name"})});

    Keyed(odsLoadFolder, "select f.*, f.ctid from rm_folder f", "rm_folder", "FOLDER_ID", true);
    odsLoadFolder.SetInsertSQL(
        {Call("folder_insert", {"i_folder_id", "i_menu_id", "i_folder_name"})});
    odsLoadFolder.SetUpdateSQL(
        {Call("folder_update", {"i_folder_id", "i_menu_id", "i_folder_name"})});

    // user_name is selected as a null varchar(200) to fill the USER_NAME field, which DeclareDFM
    // passes to neither procedure.
    Keyed(odsLoadDFM,
          "select d.*, null::varchar(200) as user_name, d.ctid from rm_dfm d "
          "where d.dfm_id = :dfm_id",
          "rm_dfm", "DFM_ID");
    ByReport(odsLoadDFM);
    DeclareDFM();

    Keyed(odsLoadReport, "select r.*, r.ctid from rm_report r where r.dfm_id = :dfm_id",
          "rm_report", "REPORT_ID");
    ByReport(odsLoadReport);
    odsLoadReport.SetInsertSQL(
        {Call("report_insert", {"i_report_id", "i_menu_caption", "i_dfm_id"})});
    // The update names the same arguments in another order; since each one is bound by name with
    // "=>", the order does not matter.
    odsLoadReport.SetUpdateSQL(
        {Call("report_update", {"i_report_id", "i_dfm_id", "i_menu_caption"})});

    // The key column joins the report id and the pipeline id with "_", so "R1" and "P7" give
    // "R1_P7".
    Keyed(odsLoadPipeline,
          "select r.report_id || '_' || p.pipeline_id as report_id_pipeline_id, p.pipeline_id, "
          "p.sql_text, p.pipeline_name, p.report_id, p.pipeline_order, p.pipeline_type, "
          "p.master_pipeline_id, p.ctid from rm_report r, rm_pipeline p "
          "where r.dfm_id = :dfm_id and p.report_id = r.report_id",
          "rm_pipeline", "REPORT_ID_PIPELINE_ID");
    ByReport(odsLoadPipeline);
    DeclarePipeline();

    Keyed(odsLoadVariables, "select v.*, v.ctid from rm_variables v", "rm_variables", "VARIABLE_ID",
          true);
    DeclareVariables();

    // The key joins the dfm, report and variable ids with "_". pipeline_id is selected as a null
    // varchar(12) to fill the PIPELINE_ID field declared in DeclareQueryVariable.
    Keyed(odsLoadQueryVariable,
          "select r.dfm_id || '_' || qv.report_id || '_' || qv.variable_id as "
          "dfm_report_variables_id, qv.variable_id, qv.report_id, qv.variable_order, "
          "null::varchar(12) as pipeline_id, qv.caption, qv.ctid "
          "from rm_query_variables qv, rm_report r "
          "where r.dfm_id = :dfm_id and qv.report_id = r.report_id",
          "rm_query_variables", "DFM_REPORT_VARIABLES_ID");
    ByReport(odsLoadQueryVariable);
    DeclareQueryVariable();

    Keyed(odsLoadReportAccess,
          "select a.dfm_id, a.role_mask, a.ctid, a.rm_dfm_access_id from rm_dfm_access a "
          "where a.dfm_id = :dfm_id",
          "rm_dfm_access", "DFM_ID");
    ByReport(odsLoadReportAccess);
    DeclareReportAccess();

    Keyed(odsLoadLinks, "select fd.*, fd.ctid from rmfolder_rmdfm fd where fd.dfm_id = :dfm_id",
          "rmfolder_rmdfm", "RMFOLDER_RMDFM_ID");
    ByReport(odsLoadLinks);
    // This argument names its field, folder_id, itself, so the call reads "(i_dst_folder_id =>
    // :folder_id, i_dfm_id => :dfm_id)". The links get an insert statement but no update
    // statement.
    odsLoadLinks.SetInsertSQL(
        {Call("dfm_link_insert", {"i_dst_folder_id => :folder_id", "i_dfm_id"})});

    // Unlike the Call-built statements, this variable keeps its "i_" prefix, so DeleteOldReport
    // must set "i_dfm_id".
    oqryDelOldReport.SetSQL("call pck_report.form_delete_all(i_dfm_id => :i_dfm_id)");
    oqryDelOldReport.DeclareVariable("i_dfm_id", VariableType::String);
    oqryAfterLoadReport.SetSQL("call pck_report.clear_empty_blob()");
    odsGetReportFromPipeline.SetSQL(
        "select report_id from rm_pipeline where pipeline_id = :pipeline_id");
    odsGetReportFromPipeline.DeclareVariable("pipeline_id", VariableType::String);
}

void TdmSaveLoad::DeclareDFM() {
    for (FieldDef field :
         {Text("DFM_ID", 12, true), Text("TITLE", 200), Of("DFM", FieldType::TextLob),
          Of("PRE_SCRIPT", FieldType::TextLob), Of("POST_SCRIPT", FieldType::TextLob),
          Text("NOTE", 4000), Of("IS_SHOW", FieldType::Integer, true),
          Text("SHORT_TITLE", 200, true), Of("REPORT_ICON", FieldType::BinaryLob),
          Of("REPORT_TYPE", FieldType::Float, true), Of("EXCEL_TEMPLATE", FieldType::BinaryLob),
          Text("LOGIN", 200, true), Of("REPORT_DATE", FieldType::DateTime, true),
          Of("IS_LOG", FieldType::Integer, true), Of("IS_READ_ONLY", FieldType::Integer),
          Text("USER_NAME", 200)})
        odsLoadDFM.DeclareField(std::move(field));
    const Arguments common = {
        "i_dfm_id",         "i_title",   "i_dfm",         "i_pre_script",  "i_post_script",
        "i_note",           "i_is_show", "i_short_title", "i_report_icon", "i_report_type",
        "i_excel_template", "i_login",   "i_report_date", "i_is_log"};
    // insert.size() - 1 is the position of the closing ")", so read-only becomes the last
    // argument: "..., i_is_log => :is_log, i_is_read_only => :is_read_only)". Only the insert
    // passes it.
    std::string insert = Call("form_insert", common);
    insert.insert(insert.size() - 1, ", i_is_read_only => :is_read_only");
    odsLoadDFM.SetInsertSQL({insert});
    odsLoadDFM.SetUpdateSQL({Call("form_update", common)});
}

void TdmSaveLoad::DeclarePipeline() {
    // REPORT_ID_PIPELINE_ID is 25 characters long: two 12-character ids and the "_" between them.
    for (FieldDef field :
         {Text("REPORT_ID_PIPELINE_ID", 25), Text("PIPELINE_ID", 12, true),
          Of("SQL_TEXT", FieldType::TextLob), Text("PIPELINE_NAME", 40, true),
          Text("REPORT_ID", 12, true), Of("PIPELINE_ORDER", FieldType::Float, true),
          Of("PIPELINE_TYPE", FieldType::Float, true), Text("MASTER_PIPELINE_ID", 12)})
        odsLoadPipeline.DeclareField(std::move(field));
    const std::string update =
        Call("pipeline_update", {"i_pipeline_id", "i_sql_text", "i_pipeline_name",
                                 "i_pipeline_order", "i_pipeline_type", "i_master_pipeline_id"});
    // The insert takes neither order nor type: the update that follows it stores the package's.
    odsLoadPipeline.SetInsertSQL(
        {Call("pipeline_insert", {"i_pipeline_id", "i_sql_text", "i_pipeline_name", "i_report_id",
                                  "i_master_pipeline_id"}),
         update});
    odsLoadPipeline.SetUpdateSQL({update});
    // TakePipelineIdFromKey runs before each post, so PIPELINE_ID follows whatever key the row
    // carries.
    odsLoadPipeline.SetBeforePost(&TdmSaveLoad::TakePipelineIdFromKey);
}

void TdmSaveLoad::DeclareVariables() {
    for (FieldDef field :
         {Text("VARIABLE_ID", 12, true), Text("SQL_TEXT", 4000), Text("VAR_TITLE", 200, true),
          Of("VAR_TYPE", FieldType::Float, true), Text("VAR_FIELD_LIST", 40),
          Text("VAR_FIELD", 40, true), Of("IS_VISIBLE", FieldType::Integer, true),
          Of("VAR_VARIANTS_TYPE", FieldType::Float, true), Text("DEFAULT_VALUE", 200),
          Of("IS_CENTRALIZED", FieldType::Integer)})
        odsLoadVariables.DeclareField(std::move(field));
    const Arguments common = {"i_variable_id", "i_sql_text",          "i_var_title",
                              "i_var_type",    "i_var_field_list",    "i_var_field",
                              "i_is_visible",  "i_var_variants_type", "i_default_value"};
    std::string insert = Call("variables_insert", common);
    // The same insertion before ")" passes a null is_centralized as 0. The update leaves that
    // column out.
    insert.insert(insert.size() - 1, ", i_is_centralized => coalesce(:is_centralized, 0)");
    odsLoadVariables.SetInsertSQL({insert});
    odsLoadVariables.SetUpdateSQL({Call("variables_update", common)});
}

void TdmSaveLoad::DeclareQueryVariable() {
    // DFM_REPORT_VARIABLES_ID is 38 characters long: three 12-character ids and two "_".
    for (FieldDef field : {Text("DFM_REPORT_VARIABLES_ID", 38), Text("VARIABLE_ID", 12, true),
                           Text("REPORT_ID", 12, true), Of("VARIABLE_ORDER", FieldType::Float),
                           Text("CAPTION", 80), Text("PIPELINE_ID", 12)})
        odsLoadQueryVariable.DeclareField(std::move(field));
    // PIPELINE_ID is passed to neither procedure.
    odsLoadQueryVariable.SetInsertSQL(
        {Call("query_variables_insert",
              {"i_variable_id", "i_report_id", "i_caption", "i_variable_order"})});
    odsLoadQueryVariable.SetUpdateSQL(
        {Call("query_variables_update", {"i_variable_id", "i_caption", "i_variable_order"})});
}

void TdmSaveLoad::DeclareReportAccess() {
    for (FieldDef field : {Text("DFM_ID", 12, true), Text("ROLE_MASK", 40, true),
                           Text("RM_DFM_ACCESS_ID", 12, true)})
        odsLoadReportAccess.DeclareField(std::move(field));
    // The insert and the update take the same three arguments, each bound to the field of the same
    // name.
    const Arguments arguments = {"i_role_mask", "i_dfm_id", "i_rm_dfm_access_id"};
    odsLoadReportAccess.SetInsertSQL({Call("report_access_insert", arguments)});
    odsLoadReportAccess.SetUpdateSQL({Call("report_access_update", arguments)});
}

// Splits the key at its first "_", so "R1_P7" sets PIPELINE_ID to "P7". A null key returns at
// once, and a key without "_" leaves PIPELINE_ID unchanged.
void TdmSaveLoad::TakePipelineIdFromKey(pr::db::DataSet& pipelines) {
    const pr::db::Value key = pipelines.FieldValue("REPORT_ID_PIPELINE_ID");
    if (key.IsNull())
        return;
    const std::string text = key.AsText();
    const std::size_t underscore = text.find('_');
    if (underscore != std::string::npos)
        pipelines.SetFieldText("PIPELINE_ID", text.substr(underscore + 1));
}

// Sets the variable before taking the prepared statement, and marks that statement for reuse.
pr::db::Statement TdmSaveLoad::DeleteOldReport(const std::string& dfmId) {
    oqryDelOldReport.SetVariable("i_dfm_id", dfmId);
    pr::db::Statement statement = oqryDelOldReport.Prepared();
    statement.reuse = true;
    return statement;
}

pr::db::Statement TdmSaveLoad::AfterLoadReport() {
    pr::db::Statement statement = oqryAfterLoadReport.Prepared();
    statement.reuse = true;
    return statement;
}

// Runs the lookup on every call. With no row it returns a null Value, otherwise the first column
// of the row read.
pr::db::Value TdmSaveLoad::ReportOfPipeline(const pr::db::Value& pipelineId) {
    odsGetReportFromPipeline.SetVariable("pipeline_id", pipelineId);
    odsGetReportFromPipeline.Execute();
    return odsGetReportFromPipeline.Eof() ? pr::db::Value() : odsGetReportFromPipeline.Field(0);
}

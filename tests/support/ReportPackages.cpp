/*
 * Builds report packages in memory for the tests and the benchmark. Each entry is a name and its
 * bytes, Main.txt entries come from MainText or MainText1251, and ReportPackage hands the finished
 * list to the patch package zip builder. TwoReports spells out two reports by hand, mixing
 * encodings, path separators and odd records. GeneratedReports makes count uniform reports from
 * printf-style identifiers. GeneratedReportsScript rebuilds the same identifiers with the same
 * Number formats and the same i % 10 folder rule, so its procedure calls describe the rows the
 * generated package holds; a change to either side must be made to both.
 */
#include "tests/support/ReportPackages.h"

#include "platform/text/Cp1251.h"
#include "platform/text/Strings.h"
#include "tools/package/PatchPackage.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {
namespace {

// Appends in call order and never looks for an entry of the same name, so two calls with one name
// give two entries; ReplaceEntry is the one that overwrites.
void Add(ReportEntries& entries, const std::string& name, std::string bytes) {
    entries.emplace_back(name, std::move(bytes));
}

// Formats one int into a 32-byte buffer, where snprintf cuts longer text short instead of
// overflowing. The 04 width is only a minimum: Number("RB%04d", 7) gives RB0007, while 12345 gives
// RB12345.
std::string Number(const char* format, int n) {
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// An SQL string literal (standard conforming strings).
std::string Literal(const std::string& text) {
    // Doubles every single quote and leaves backslashes alone, which is only right while
    // standard_conforming_strings is on: it's becomes 'it''s'.
    std::string literal = "'";
    literal += pr::text::ReplaceAll(text, "'", "''");
    literal += '\'';
    return literal;
}

} // namespace

// Keeps the fields in the order given and repeats duplicates. Values are not escaped, so a value
// holding = or a line break would change the record. No fields give an empty string.
std::string MainText(const ReportFields& fields) {
    std::string text;
    for (const auto& [field, value] : fields)
        text += field + "=" + value + "\r\n";
    return text;
}

// Converts the finished text as a whole, so field names, = signs and CR LF go through ToCp1251
// together with the values.
std::string MainText1251(const ReportFields& fields) {
    return pr::text::ToCp1251(MainText(fields));
}

ReportEntries TwoReports() {
    ReportEntries e;
    // The section names match the folder prefixes of the entries below; only REP1 has a Version
    // line, and REP2's section is empty.
    Add(e, "Info.txt", "[REP1]\r\nVersion=3\r\n\r\n[REP2]\r\n");

    Add(e, "REP1/Main.txt",
        MainText({{"DFM_ID", "REP1"},
                  {"TITLE", "Звіт про клієнтів"},
                  {"IS_SHOW", "1"},
                  {"SHORT_TITLE", "Клієнти"},
                  {"REPORT_TYPE", "1,5"},
                  {"USER_NAME", "author"},
                  {"REPORT_DATE", "31.01.2024 10:15:00"},
                  {"IS_LOG", "0"},
                  {"NOTE", "ignored: a long field comes from its own entry"}}));
    Add(e, "REP1/DFM.txt", "object Report\r\n  Title = 'Клієнти'\r\nend\r\n");
    // A zero-byte entry, so the package carries a file with no bytes at all.
    Add(e, "REP1/POST_SCRIPT.txt", "");
    // Bare LF line ends, unlike the CR LF of every Main.txt.
    Add(e, "REP1/NOTE.txt", "Рядок 1\nРядок 2");
    // The length 7 is passed because the literal holds a NUL as its fifth byte; built from the
    // pointer alone, the string would stop after four bytes.
    Add(e, "REP1/REPORT_ICON.txt", std::string("\x89PNG\0\x01\xFF", 7));
    Add(e, "REP1/Menu/M1/Main.txt", MainText({{"MENU_ID", "M1"}, {"MENU_NAME", "Звіти"}}));
    // The folder is named f1 while its FOLDER_ID is F1, so the folder name and the key differ in
    // case.
    Add(e, "REP1/Folder/f1/Main.txt",
        MainText({{"FOLDER_ID", "F1"}, {"MENU_ID", "M1"}, {"FOLDER_NAME", "Клієнти"}}));
    Add(e, "REP1/Reports/R11/Main.txt",
        MainText({{"REPORT_ID", "R11"}, {"DFM_ID", "REP1"}, {"MENU_CAPTION", "Перелік"}}));
    Add(e, "REP1/Pipelines/R11_P1/Main.txt",
        MainText({{"REPORT_ID_PIPELINE_ID", "R11_P1"},
                  {"PIPELINE_ID", "WRONG"},
                  {"PIPELINE_NAME", "Клієнти"},
                  {"REPORT_ID", "R11"},
                  {"PIPELINE_ORDER", "2"},
                  {"PIPELINE_TYPE", "1"}}));
    Add(e, "REP1/Pipelines/R11_P1/SQL_TEXT.txt", "select *\nfrom customer");
    // PIPELINE_ORDER is 1 here and 2 for R11_P1, so the order field, not the folder order, ranks
    // them. MASTER_PIPELINE_ID points at P1, while R11_P1's own record says WRONG.
    Add(e, "REP1/Pipelines/R11_P2/Main.txt",
        MainText({{"REPORT_ID_PIPELINE_ID", "R11_P2"},
                  {"PIPELINE_NAME", "Документи"},
                  {"REPORT_ID", "R11"},
                  {"PIPELINE_ORDER", "1"},
                  {"PIPELINE_TYPE", "2"},
                  {"MASTER_PIPELINE_ID", "P1"}}));
    Add(e, "REP1/Variables/V1/Main.txt",
        MainText({{"VARIABLE_ID", "V1"},
                  {"VAR_TITLE", "Дата"},
                  {"VAR_TYPE", "3"},
                  {"VAR_FIELD", "DT"},
                  {"IS_VISIBLE", "1"},
                  {"VAR_VARIANTS_TYPE", "0"},
                  {"DEFAULT_VALUE", "01.01.2024"}}));
    Add(e, "REP1/Variables/V1/SQL_TEXT.txt", "select current_date");
    Add(e, "REP1/Query-Variables/REP1_R11_V1/Main.txt",
        MainText({{"DFM_REPORT_VARIABLES_ID", "REP1_R11_V1"},
                  {"VARIABLE_ID", "V1"},
                  {"REPORT_ID", "R11"},
                  {"VARIABLE_ORDER", "1"},
                  {"CAPTION", "Дата звіту"}}));
    Add(e, "REP1/Access/A0/readme.txt", "a record folder without Main.txt writes nothing");
    Add(e, "REP1/Access/A1/Main.txt", MainText({{"DFM_ID", "REP1"}, {"ROLE_MASK", "ADMIN"}}));
    Add(e, "REP1/Access/A2/Main.txt",
        MainText({{"DFM_ID", "REP1"}, {"ROLE_MASK", "USER"}, {"RM_DFM_ACCESS_ID", "A2"}}));

    Add(e, "REP2\\Main.txt",
        MainText1251({{"DFM_ID", "REP2"},
                      {"TITLE", "Рахунки за місяць"},
                      {"IS_SHOW", "0"},
                      {"SHORT_TITLE", "Рахунки"},
                      {"REPORT_TYPE", "2.25"},
                      {"LOGIN", "admin"},
                      {"USER_NAME", "author"},
                      {"REPORT_DATE", "05.03.2023"},
                      {"IS_LOG", "1"},
                      {"IS_READ_ONLY", "1"}}));
    // Converted here because this entry does not go through MainText1251.
    Add(e, "REP2\\DFM.txt", pr::text::ToCp1251("object Рахунки\r\nend\r\n"));
    Add(e, "REP2\\Menu\\M1\\Main.txt", MainText1251({{"MENU_ID", "M1"}, {"MENU_NAME", "Звіти"}}));
    Add(e, "REP2\\Folder\\F2\\Main.txt",
        MainText1251({{"FOLDER_ID", "F2"}, {"MENU_ID", "M1"}, {"FOLDER_NAME", "Рахунки"}}));
    Add(e, "REP2\\Reports\\R21\\Main.txt",
        MainText1251({{"REPORT_ID", "R21"}, {"DFM_ID", "REP2"}, {"MENU_CAPTION", "Рахунки"}}));
    Add(e, "REP2\\Pipelines\\R21_P21\\Main.txt",
        MainText1251({{"REPORT_ID_PIPELINE_ID", "R21_P21"},
                      {"PIPELINE_ID", "P21"},
                      {"PIPELINE_NAME", "Рахунки"},
                      {"REPORT_ID", "R21"},
                      {"PIPELINE_ORDER", "1"},
                      {"PIPELINE_TYPE", "1"}}));
    Add(e, "REP2\\Variables\\V2\\Main.txt",
        MainText1251({{"VARIABLE_ID", "V2"},
                      {"VAR_TITLE", "Місяць"},
                      {"VAR_TYPE", "1"},
                      {"VAR_FIELD_LIST", "NAME"},
                      {"VAR_FIELD", "ID"},
                      {"IS_VISIBLE", "0"},
                      {"VAR_VARIANTS_TYPE", "2"},
                      {"IS_CENTRALIZED", "1"}}));
    Add(e, "REP2\\Query-Variables\\REP2_R21_V2\\Main.txt",
        MainText1251({{"DFM_REPORT_VARIABLES_ID", "REP2_R21_V2"},
                      {"VARIABLE_ID", "V2"},
                      {"PIPELINE_ID", "P21"},
                      {"VARIABLE_ORDER", "2"},
                      {"CAPTION", "Місяць"}}));
    Add(e, "REP2\\Links\\L2\\Main.txt",
        MainText1251({{"RMFOLDER_RMDFM_ID", "L2"},
                      {"FOLDER_ID", "F2"},
                      {"DFM_ID", "REP2"},
                      {"MENU_ORDER", "5"}}));
    Add(e, "REP2\\Access\\A3\\Main.txt",
        MainText1251({{"DFM_ID", "REP2"}, {"ROLE_MASK", "GUEST"}, {"RM_DFM_ACCESS_ID", "A3"}}));
    return e;
}

// Scans from the front and replaces only the first entry with that name, keeping its place. When
// none matches, the bytes go to the end as a new entry.
void ReplaceEntry(ReportEntries& entries, const std::string& name, std::string bytes) {
    for (auto& [entryName, entryBytes] : entries)
        if (entryName == name) {
            entryBytes = std::move(bytes);
            return;
        }
    entries.emplace_back(name, std::move(bytes));
}

// Each report i gets 26 entries: Main.txt, DFM.txt, a Menu, a Folder and a Reports record, four
// records for each of the five pipelines and parameters, and one Access record. With Info.txt in
// front, count 3 gives 79 entries. A count of zero or less skips the loop and leaves only
// Info.txt, with empty bytes.
ReportEntries GeneratedReports(int count) {
    ReportEntries e;
    std::string info;
    for (int i = 1; i <= count; ++i) {
        const std::string r = Number("RB%04d", i);
        info += "[" + r + "]\r\n";
        // Ten folders, chosen by the last digit of i: reports 1 to 9 go to FB1 to FB9, report 10
        // to FB0, and report 11 to FB1 again.
        const std::string folder = Number("FB%d", i % 10);
        const std::string report = Number("RP%04d", i);
        Add(e, r + "/Main.txt",
            MainText({{"DFM_ID", r},
                      {"TITLE", "Звіт " + r},
                      {"IS_SHOW", "1"},
                      {"SHORT_TITLE", r},
                      {"REPORT_TYPE", "1"},
                      {"LOGIN", "bench"},
                      {"REPORT_DATE", "01.02.2024 12:00:00"},
                      {"IS_LOG", "0"},
                      {"IS_READ_ONLY", "0"}}));
        Add(e, r + "/DFM.txt", "object " + r + "\r\n  Pages = 1\r\nend\r\n");
        // Every report carries the same menu MB record, so the package repeats it count times.
        Add(e, r + "/Menu/MB/Main.txt", MainText({{"MENU_ID", "MB"}, {"MENU_NAME", "Звіти"}}));
        Add(e, r + "/Folder/" + folder + "/Main.txt",
            MainText({{"FOLDER_ID", folder}, {"MENU_ID", "MB"}, {"FOLDER_NAME", folder}}));
        Add(e, r + "/Reports/" + report + "/Main.txt",
            MainText({{"REPORT_ID", report}, {"DFM_ID", r}, {"MENU_CAPTION", "Друк"}}));
        for (int k = 1; k <= 5; ++k) {
            // The pipeline key is the report number with k appended: i 3 and k 2 give PB00032 and
            // the record folder RP0003_PB00032.
            const std::string pipeline = Number("PB%04d", i) + std::to_string(k);
            Add(e, r + "/Pipelines/" + report + "_" + pipeline + "/Main.txt",
                MainText({{"REPORT_ID_PIPELINE_ID", report + "_" + pipeline},
                          {"PIPELINE_NAME", "Дані " + std::to_string(k)},
                          {"REPORT_ID", report},
                          {"PIPELINE_ORDER", std::to_string(k)},
                          {"PIPELINE_TYPE", k == 1 ? "1" : "2"}}));
            Add(e, r + "/Pipelines/" + report + "_" + pipeline + "/SQL_TEXT.txt",
                "select * from t" + std::to_string(k) + " where id = :id");
            const std::string variable = Number("VB%04d", i) + std::to_string(k);
            Add(e, r + "/Variables/" + variable + "/Main.txt",
                MainText({{"VARIABLE_ID", variable},
                          {"VAR_TITLE", "Параметр " + std::to_string(k)},
                          {"VAR_TYPE", "1"},
                          {"VAR_FIELD", "ID"},
                          {"IS_VISIBLE", "1"},
                          {"VAR_VARIANTS_TYPE", "0"}}));
            // For i 3 and k 2 the binding is RB0003_RP0003_VB00032, which joins the form, the
            // report and the parameter.
            const std::string binding = r + "_" + report + "_" + variable;
            Add(e, r + "/Query-Variables/" + binding + "/Main.txt",
                MainText({{"DFM_REPORT_VARIABLES_ID", binding},
                          {"VARIABLE_ID", variable},
                          {"REPORT_ID", report},
                          {"VARIABLE_ORDER", std::to_string(k)},
                          {"CAPTION", "Параметр " + std::to_string(k)}}));
        }
        Add(e, r + "/Access/" + Number("AB%04d", i) + "/Main.txt",
            MainText(
                {{"DFM_ID", r}, {"ROLE_MASK", "ALL"}, {"RM_DFM_ACCESS_ID", Number("AB%04d", i)}}));
    }
    // Info.txt is only complete after the loop, so it is put in front last, which shifts every
    // entry once.
    e.insert(e.begin(), {"Info.txt", info});
    return e;
}

// Must name the same keys, texts and values as GeneratedReports, as calls of the pck_report
// procedures, with every text literal passed through Literal.
std::string GeneratedReportsScript(int count) {
    std::string sql = "call pck_report.menu_insert(i_menu_id => 'MB', i_menu_name => 'Звіти');\n";
    // Makes folders FB0 up to FB9, at most ten. Count 3 makes FB0 to FB3, one more than the
    // reports use, and count 9 or more makes all ten.
    for (int f = 0; f < std::min(count + 1, 10); ++f) {
        const std::string folder = Literal(Number("FB%d", f));
        sql += "call pck_report.folder_insert(i_folder_id => " + folder +
               ", i_menu_id => 'MB', i_folder_name => " + folder + ");\n";
    }
    for (int i = 1; i <= count; ++i) {
        const std::string r = Number("RB%04d", i), report = Number("RP%04d", i);
        sql += "call pck_report.form_delete_all(i_dfm_id => " + Literal(r) + ");\n";
        // LOGIN bench matches the generated Main.txt, and its day-first REPORT_DATE is passed here
        // year first. Note, scripts, icon and template are null because the generated package
        // carries no such entries.
        sql += "call pck_report.form_insert(i_dfm_id => " + Literal(r) + ", i_title => " +
               Literal("Звіт " + r) + ", i_dfm => " +
               Literal("object " + r + "\r\n  Pages = 1\r\nend\r\n") +
               ", i_pre_script => null, i_post_script => null, i_note => null, i_is_show => 1, "
               "i_short_title => " +
               Literal(r) +
               ", i_report_icon => null, i_report_type => 1, "
               "i_excel_template => null, i_login => 'bench', "
               "i_report_date => '2024-02-01 12:00:00', i_is_log => 0, i_is_read_only => 0);\n";
        sql += "call pck_report.report_insert(i_report_id => " + Literal(report) +
               ", i_menu_caption => 'Друк', i_dfm_id => " + Literal(r) + ");\n";
        for (int k = 1; k <= 5; ++k) {
            const std::string n = std::to_string(k);
            const std::string pipeline = Literal(Number("PB%04d", i) + n);
            const std::string text = Literal("select * from t" + n + " where id = :id");
            // Each pipeline is inserted and then updated with the same text and name, because only
            // the update call takes its order and type. k 1 gets type 1, as in GeneratedReports.
            sql += "call pck_report.pipeline_insert(i_pipeline_id => " + pipeline +
                   ", i_sql_text => " + text + ", i_pipeline_name => " + Literal("Дані " + n) +
                   ", i_report_id => " + Literal(report) + ", i_master_pipeline_id => null);\n";
            sql += "call pck_report.pipeline_update(i_pipeline_id => " + pipeline +
                   ", i_sql_text => " + text + ", i_pipeline_name => " + Literal("Дані " + n) +
                   ", i_pipeline_order => " + n + ", i_pipeline_type => " + (k == 1 ? "1" : "2") +
                   ", i_master_pipeline_id => null);\n";
        }
        for (int k = 1; k <= 5; ++k) {
            const std::string n = std::to_string(k);
            const std::string variable = Literal(Number("VB%04d", i) + n);
            // coalesce(null, 0) gives 0, since the generated parameters have no IS_CENTRALIZED
            // field.
            sql += "call pck_report.variables_insert(i_variable_id => " + variable +
                   ", i_sql_text => null, i_var_title => " + Literal("Параметр " + n) +
                   ", i_var_type => 1, i_var_field_list => null, i_var_field => 'ID', "
                   "i_is_visible => 1, i_var_variants_type => 0, i_default_value => null, "
                   "i_is_centralized => coalesce(null, 0));\n";
            sql += "call pck_report.query_variables_insert(i_variable_id => " + variable +
                   ", i_report_id => " + Literal(report) + ", i_caption => " +
                   Literal("Параметр " + n) + ", i_variable_order => " + n + ");\n";
        }
        sql += "call pck_report.report_access_insert(i_role_mask => 'ALL', i_dfm_id => " +
               Literal(r) + ", i_rm_dfm_access_id => " + Literal(Number("AB%04d", i)) + ");\n";
        // GeneratedReports writes no Links records, yet each form is linked here into the folder
        // of its Folder record, chosen by the same i % 10.
        sql += "call pck_report.dfm_link_insert(i_dst_folder_id => " +
               Literal(Number("FB%d", i % 10)) + ", i_dfm_id => " + Literal(r) + ");\n";
        // Called once, at the end of each report's calls.
        sql += "call pck_report.clear_empty_blob();\n";
    }
    return sql;
}

std::string ReportPackage(const ReportEntries& entries) {
    return patchpackage::BuildPlainZip(entries);
}

} // namespace testsupport

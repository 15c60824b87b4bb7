#pragma once
// Report packages as the tests and the benchmark build them: zip archives with "Info.txt" and a
// record folder per row.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using ReportEntries = std::vector<std::pair<std::string, std::string>>; // entry name, bytes
using ReportFields = std::vector<std::pair<std::string, std::string>>;  // field, value

// "FIELD=value" lines, each ended by CR LF.
std::string MainText(const ReportFields& fields);
// The same in code page 1251.
std::string MainText1251(const ReportFields& fields);

// Two reports with what a package can carry:
// REP1 (UTF-8, "/" between folders): menu M1, folder "f1" (key F1), report R11 with pipelines
//   R11_P1 and R11_P2 (their Main.txt give a wrong PIPELINE_ID), parameter V1, a binding, two
//   access folders after one without Main.txt (the first has no identifier), no links (so it gets
//   its own into F1), no LOGIN (USER_NAME stands in), no IS_READ_ONLY, a long NOTE, a form text and
//   an icon.
// REP2 (code page 1251, "\" between folders): folder F2 in menu M1, report R21 with pipeline
//   R21_P21, centralized parameter V2, a binding of the older layout (PIPELINE_ID, no
//   REPORT_ID), a link record into F2 and an access folder. Both carry menu M1.
ReportEntries TwoReports();
// Gives the entry of that name new bytes, or adds it.
void ReplaceEntry(ReportEntries& entries, const std::string& name, std::string bytes);

// `count` reports RB0001... in menu MB, spread over ten folders, each with one report, five
// pipelines, five parameters bound to it and one access rule.
ReportEntries GeneratedReports(int count);

// The calls of the application's procedures the loader makes for GeneratedReports(count), as
// one psql script.
std::string GeneratedReportsScript(int count);

// An unencrypted zip of the entries.
std::string ReportPackage(const ReportEntries& entries);

} // namespace testsupport

/*
 * Replaces a package's reports inside a savepoint on the caller's session. It repeats whole load
 * passes, and each pass refused on some report is rolled back and retried without that report.
 * ReadPackageIndex turns the zip entries into the sorted folder list that passes search and the
 * report ids from "Info.txt". LoadRecord maps one record folder onto a data-set row, taking each
 * field from "Main.txt", from an entry of its own or from a large-object entry.
 */
#include "SharedCode6/Lib/libReportLoading.h"

#include "SharedCode6/Lib/libProgressCaption.h"
#include "SharedCode6/Lib/libReportLoadPass.h"
#include "platform/core/Error.h"
#include "platform/db/DataSet.h"
#include "platform/db/Error.h"
#include "platform/db/Session.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Case.h"
#include "platform/text/Cp1251.h"
#include "platform/text/Format.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"

#include <algorithm>

namespace {

// Text fields longer than this live in entries of their own.
constexpr std::size_t kLongTextSize = 400;
// Formatted with the record folder and the original error message.
constexpr const char* kRecordFailed = "Запис \"%s\" пакета звітів: %s";
// The load's own savepoint: a report the server refuses sends the load back to it.
constexpr const char* kSavepoint = "savepoint pr_report_package";
// After a rollback to it the savepoint stays in place, so each later pass can return to the same
// point.
constexpr const char* kBackToSavepoint = "rollback to savepoint pr_report_package";
constexpr const char* kReleaseSavepoint = "release savepoint pr_report_package";

std::string DecodedText(std::string bytes) {
    std::string_view text(bytes);
    // A UTF-8 byte-order mark would otherwise reach the decoder as text.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return pr::text::DecodeInput(text);
}

// The zip reader's detail line of an entry: name, date, time, size, packed size, ratio,
// method and folder, separated by tabs (a tab in the name would shift the folder).
std::string DetailLine(const pr::zip::Entry& entry) {
    std::string name = entry.name;
    // Tabs are replaced so the name cannot add fields and shift the folder out of the eighth
    // place.
    std::replace(name.begin(), name.end(), '\t', ' ');
    const std::tm modified = pr::text::LocalTime(entry.modified);
    // Integer percentage saved: size 1000 packed to 250 gives 100 - 25 = 75. An empty entry gives
    // 0 instead of dividing by zero.
    const auto ratio = entry.size == 0 ? 0 : 100 - entry.compressedSize * 100 / entry.size;
    return name + '\t' + pr::text::ShortDate(modified) + '\t' +
           pr::text::LongTime(modified).substr(0, 5) + '\t' + std::to_string(entry.size) + '\t' +
           std::to_string(entry.compressedSize) + '\t' + std::to_string(ratio) + "%\t" +
           (entry.compressedSize < entry.size ? "Deflated" : "Stored") + '\t' + entry.folder;
}

// The value of a "name=value" line of a record; empty when no line names the field.
std::string_view MainValue(const std::vector<std::string>& lines, std::string_view field) {
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        // The first line whose text before its first "=" matches the field name ignoring ASCII
        // case wins. The value keeps later "=" signs, so "NAME=a=b" gives "a=b".
        if (eq != std::string::npos &&
            pr::text::SameAsciiText(std::string_view(line).substr(0, eq), field))
            return std::string_view(line).substr(eq + 1);
    }
    return {};
}

} // namespace

TReportLoading::TReportLoading(std::string package, pr::db::Session& session, bool showDialogs)
    : package_(std::move(package)), session_(session), showDialogs_(showDialogs) {}

bool TReportLoading::LoadReports(std::vector<std::string>& log) {
    std::vector<std::string> infoLines, reportIds, folders;
    ReadPackageIndex(infoLines, reportIds, folders);
    failures_.clear();
    // The savepoint is set once, before the first pass; every retry goes back to it.
    session_.Execute(kSavepoint);
    int loaded = 0;
    bool stopped = false;
    for (;;) {
        // Each retry gets a fresh pass, so the data module, folderOf_ and queued statements start
        // empty.
        TReportLoadPass pass(*this, session_, folders, showDialogs_);
        loaded = pass.Run(reportIds);
        stopped = pass.Stopped();
        if (!pass.Failure())
            break;
        // The refused report may have left changes in earlier steps of the load: the whole load
        // is undone and done again without it.
        session_.Execute(kBackToSavepoint);
        failures_.push_back(*pass.Failure());
        // The loop ends: each refused pass removes one report, and a pass over no reports cannot
        // be refused. With reports R1, R2 and R3 and R2 refused, the second pass loads R1 and R3.
        std::erase(reportIds, pass.Failure()->ReportId);
    }
    session_.Execute(kReleaseSavepoint);
    // A stop during the last pass, or one still pending, answers true with the not-exported line.
    if (stopped || IsProgressStopped()) {
        log.push_back("Звіти не експортовано\r\n");
        return true;
    }
    log.push_back("Експортовано " + std::to_string(loaded) + " звіти\r\n");
    return false;
}

void TReportLoading::ReadPackageIndex(std::vector<std::string>& infoLines,
                                      std::vector<std::string>& reportIds,
                                      std::vector<std::string>& folders) const {
    std::vector<std::string> details;
    details.reserve(package_.Entries().size());
    for (const pr::zip::Entry& entry : package_.Entries())
        details.push_back(pr::text::Lower(DetailLine(entry)));
    // Seven tab fields precede the folder, so stripping them leaves just the folder.
    StripTabFields(details, 7);
    std::sort(details.begin(), details.end());
    folders.clear();
    std::string kept;
    // Sorting puts equal folders next to each other, so comparing with the last one kept removes
    // every duplicate.
    for (std::string& folder : details)
        if (folder != kept) {
            kept = folder;
            folders.push_back(std::move(folder));
        }
    ReadTextEntry(infoLines, "Info.txt");
    // "Info.txt" is parsed as an INI text; its section names are the report ids, in order.
    reportIds = pr::ini::IniFile::Parse(pr::text::JoinLinesCrLf(infoLines)).SectionNames();
}

bool TReportLoading::LoadRecord(pr::db::DataSet& dataSet, const std::string& folder, bool post,
                                const std::string& key, const std::string& keyField) const {
    std::vector<std::string> main;
    ReadTextEntry(main, folder + "\\Main.txt");
    if (main.empty())
        return false;
    try {
        dataSet.Open();
        // The row is located by the upper-cased key: an existing row is edited, otherwise a new
        // one is inserted.
        if (dataSet.Locate(keyField, pr::text::Upper(key)))
            dataSet.Edit();
        else
            dataSet.Insert();
        for (const pr::db::FieldDef& field : dataSet.Fields()) {
            const std::string entry = folder + "\\" + field.name + ".txt";
            if (field.type == pr::db::FieldType::TextLob ||
                field.type == pr::db::FieldType::BinaryLob) {
                LoadBlobEntry(dataSet, field.name, entry);
            } else if (field.type == pr::db::FieldType::Text && field.size > kLongTextSize) {
                std::vector<std::string> lines;
                ReadTextEntry(lines, entry);
                dataSet.SetFieldText(field.name, pr::text::JoinLinesCrLf(lines));
            } else {
                dataSet.SetFieldText(field.name, MainValue(main, field.name));
            }
        }
    } catch (const pr::db::Error&) {
        throw;
    } catch (const pr::Error& e) {
        throw pr::Error(pr::text::Format(kRecordFailed, {folder, e.what()}));
    }
    // Posting is outside the try because PostRecord adds the folder to its own errors.
    if (post)
        PostRecord(dataSet, folder);
    return true;
}

void TReportLoading::PostRecord(pr::db::DataSet& dataSet, const std::string& folder) {
    try {
        dataSet.Post();
    } catch (const pr::Error& e) {
        throw pr::Error(pr::text::Format(kRecordFailed, {folder, e.what()}));
    }
}

// For prefix "R1\Menu" and folder "r1\menu\m1\", below is "r1\menu\" and the next "\" ends "m1".
// "r1\menu\" alone has no closing "\" after the prefix and gives empty. Only the prefix is
// lowered, so the folder must already be lower case.
std::string TReportLoading::ChildFolderName(const std::string& prefix, const std::string& folder) {
    const std::string below = pr::text::Lower(prefix) + "\\";
    if (!folder.starts_with(below))
        return {};
    const std::size_t end = folder.find('\\', below.size());
    if (end == std::string::npos)
        return {};
    return folder.substr(below.size(), end - below.size());
}

void TReportLoading::ReadTextEntry(std::vector<std::string>& lines,
                                   const std::string& entryName) const {
    // The lookup ignores letter case and treats "/" as "\".
    std::optional<std::string> bytes = package_.Read(entryName);
    lines =
        bytes ? pr::text::SplitLines(DecodedText(std::move(*bytes))) : std::vector<std::string>{};
}

void TReportLoading::LoadBlobEntry(pr::db::DataSet& dataSet, const std::string& field,
                                   const std::string& entryName) const {
    std::optional<std::string> bytes = package_.Read(entryName);
    if (!bytes || bytes->empty())
        return;
    const pr::db::FieldDef* def = dataSet.FindField(field);
    // A text large object is decoded like the text entries; any other large object, or a field not
    // found, gets the raw bytes.
    if (def && def->type == pr::db::FieldType::TextLob)
        dataSet.SetFieldValue(field, DecodedText(std::move(*bytes)));
    else
        dataSet.SetFieldValue(field, pr::db::Bytes(bytes->begin(), bytes->end()));
}

// With n = 1, "a\tb\tc" becomes "b\tc". A line with fewer than n tabs stops early and keeps its
// last field.
void TReportLoading::StripTabFields(std::vector<std::string>& lines, int n) {
    for (std::string& line : lines)
        for (int i = 0; i < n; ++i) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                break;
            line.erase(0, tab + 1);
        }
}

/*
 * Runs one load pass over the data module's data sets in three sweeps across the listed reports:
 * menus and folders, then forms, reports and pipelines, then variables, links, query-variable
 * bindings and access. Each read goes through Read, which also sends the single statements queued
 * in due_. The old-report delete queued by LoadForm therefore runs just before that report's own
 * reads, and AfterLoadReport goes out with the next report's reads or with the final empty Read.
 * folderOf_, filled in the first sweep, feeds AddOwnLink in the third. A refused apply keeps its
 * report in failure_, and Run returns at once.
 */
#include "SharedCode6/Lib/libReportLoadPass.h"

#include "SharedCode6/Lib/libProgressCaption.h"
#include "SharedCode6/Lib/libRandom.h"
#include "SharedCode6/Lib/uDataSetUtils.h"
#include "platform/db/DataSetBatch.h"
#include "platform/text/Case.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <utility>

namespace {

// A report's record folder of a kind: "R\Menu\m" in lower case, as the package index has it.
std::string RecordPath(const std::string& id, const char* kind, const std::string& child) {
    // The whole path is lowered, kind included, so it matches the index's lower-case entries: id
    // "R1", kind "Menu" and child "M" give "r1\menu\m".
    return pr::text::Lower(id + "\\" + kind + "\\" + child);
}

} // namespace

TReportLoadPass::TReportLoadPass(const TReportLoading& loading, pr::db::Session& session,
                                 const std::vector<std::string>& folders, bool showDialogs)
    : loading_(loading), folders_(folders), showDialogs_(showDialogs), dm_(session) {}

int TReportLoadPass::Run(const std::vector<std::string>& reportIds) {
    // The first sweep has no stop check, and a refusal here answers 0 because nothing counts as
    // loaded yet.
    for (const std::string& id : reportIds)
        if (!LoadMenusAndFolders(id))
            return 0;
    for (const std::string& id : reportIds) {
        // A stop ends only this sweep; the next sweep checks the stop again before its first
        // report.
        if (IsProgressStopped()) {
            stopped_ = true;
            break;
        }
        if (!LoadForm(id))
            return 0;
    }
    int loaded = 0;
    for (const std::string& id : reportIds) {
        if (IsProgressStopped()) {
            stopped_ = true;
            break;
        }
        // The count answered covers only the reports whose parameters were applied before the
        // refused one.
        if (!LoadParameters(id))
            return loaded;
        ++loaded;
    }
    // An empty read still sends due_, so the last report's AfterLoadReport is not left queued.
    Read({}); // the last report's tidying
    return loaded;
}

// lower_bound finds the first folder not below the prefix in sort order, and the loop stops at the
// first one without it. The trailing "\" keeps "r10\..." out of the folders of "r1".
std::vector<std::string> TReportLoadPass::FoldersOf(const std::string& id) const {
    // The index is sorted, so a report's folders stand together.
    const std::string prefix = pr::text::Lower(id) + "\\";
    std::vector<std::string> folders;
    for (auto it = std::lower_bound(folders_.begin(), folders_.end(), prefix);
         it != folders_.end() && it->starts_with(prefix); ++it)
        folders.push_back(*it);
    return folders;
}

// A report folder with subfolders yields its name more than once: both "r1\menu\m1\" and
// "r1\menu\m1\x\" give "M1".
std::vector<std::string> TReportLoadPass::Keys(const std::string& id, const char* kind) const {
    std::vector<std::string> keys;
    for (const std::string& folder : FoldersOf(id)) {
        const std::string child = TReportLoading::ChildFolderName(id + "\\" + kind, folder);
        if (!child.empty())
            keys.push_back(pr::text::Upper(child));
    }
    return keys;
}

void TReportLoadPass::Read(const std::vector<pr::db::DataSetRead>& reads) {
    // std::exchange passes the queued statements and leaves due_ empty, so each statement is sent
    // exactly once.
    pr::db::ReadDataSets(dm_.odsLoadMenu.GetSession(), reads, std::exchange(due_, {}));
}

bool TReportLoadPass::LoadMenusAndFolders(const std::string& id) {
    // The keys limit each read to the rows this report's package records touch.
    Read({{&dm_.odsLoadMenu, Keys(id, "Menu")}, {&dm_.odsLoadFolder, Keys(id, "Folder")}});
    for (const std::string& folder : FoldersOf(id)) {
        const std::string menu = TReportLoading::ChildFolderName(id + "\\Menu", folder);
        if (!menu.empty())
            loading_.LoadRecord(dm_.odsLoadMenu, RecordPath(id, "Menu", menu), true, menu,
                                "MENU_ID");
        const std::string reportFolder =
            pr::text::Upper(TReportLoading::ChildFolderName(id + "\\Folder", folder));
        if (!reportFolder.empty()) {
            loading_.LoadRecord(dm_.odsLoadFolder, RecordPath(id, "Folder", reportFolder), true,
                                reportFolder, "FOLDER_ID");
            // The last folder record of the report wins. Only its first 12 characters are kept, so
            // "ABCDEFGHIJKLMN" is linked as "ABCDEFGHIJKL".
            folderOf_[id] = pr::text::LeftChars(reportFolder, 12);
        }
    }
    // Applied report by report, so that a refusal names its report.
    return Apply(id, {&dm_.odsLoadMenu, &dm_.odsLoadFolder});
}

bool TReportLoadPass::LoadForm(const std::string& id) {
    // The old report's delete is only queued here. It goes out with the read below, ahead of the
    // reads themselves.
    due_.push_back(dm_.DeleteOldReport(id));
    pr::db::DataSet& forms = dm_.odsLoadDFM;
    forms.SetVariable("dfm_id", id);
    dm_.odsLoadReport.SetVariable("dfm_id", id);
    dm_.odsLoadPipeline.SetVariable("dfm_id", id);
    Read({{&forms}, {&dm_.odsLoadReport}, {&dm_.odsLoadPipeline}});
    // The form is read without posting so that missing defaults can be filled before the single
    // post below.
    if (loading_.LoadRecord(forms, id, false, id, "DFM_ID")) {
        if (forms.FieldValue("IS_READ_ONLY").IsNull())
            forms.SetFieldValue("IS_READ_ONLY", 0);
        if (forms.FieldValue("LOGIN").IsNull())
            forms.SetFieldValue("LOGIN", forms.FieldValue("USER_NAME"));
        TReportLoading::PostRecord(forms, id);
    }
    for (const std::string& folder : FoldersOf(id)) {
        const std::string report = TReportLoading::ChildFolderName(id + "\\Reports", folder);
        if (!report.empty())
            loading_.LoadRecord(dm_.odsLoadReport, RecordPath(id, "Reports", report), true, report,
                                "REPORT_ID");
        const std::string pipeline = TReportLoading::ChildFolderName(id + "\\Pipelines", folder);
        if (!pipeline.empty())
            loading_.LoadRecord(dm_.odsLoadPipeline, RecordPath(id, "Pipelines", pipeline), true,
                                pipeline, "REPORT_ID_PIPELINE_ID");
    }
    // The form data set is closed whether or not the apply succeeded.
    const bool applied = Apply(id, {&forms, &dm_.odsLoadReport, &dm_.odsLoadPipeline});
    forms.Close();
    return applied;
}

bool TReportLoadPass::LoadParameters(const std::string& id) {
    dm_.odsLoadQueryVariable.SetVariable("dfm_id", id);
    dm_.odsLoadReportAccess.SetVariable("dfm_id", id);
    dm_.odsLoadLinks.SetVariable("dfm_id", id);
    dm_.odsLoadVariables.Close();
    Read({{&dm_.odsLoadVariables, Keys(id, "Variables")},
          {&dm_.odsLoadQueryVariable},
          {&dm_.odsLoadReportAccess},
          {&dm_.odsLoadLinks}});
    // Set when the package carries any link record for the report; without one, AddOwnLink makes a
    // link to the report's folder.
    bool ownLink = false;
    for (const std::string& folder : FoldersOf(id)) {
        const std::string variable = TReportLoading::ChildFolderName(id + "\\Variables", folder);
        if (!variable.empty())
            loading_.LoadRecord(dm_.odsLoadVariables, RecordPath(id, "Variables", variable), true,
                                variable, "VARIABLE_ID");
        const std::string link = TReportLoading::ChildFolderName(id + "\\Links", folder);
        if (!link.empty()) {
            loading_.LoadRecord(dm_.odsLoadLinks, RecordPath(id, "Links", link), true, link,
                                "RMFOLDER_RMDFM_ID");
            ownLink = true;
        }
        const std::string binding =
            TReportLoading::ChildFolderName(id + "\\Query-Variables", folder);
        if (!binding.empty())
            LoadBinding(RecordPath(id, "Query-Variables", binding), binding);
        const std::string access = TReportLoading::ChildFolderName(id + "\\Access", folder);
        if (!access.empty())
            LoadAccess(RecordPath(id, "Access", access), access);
    }
    if (!ownLink)
        AddOwnLink(id);
    if (!Apply(id, {&dm_.odsLoadVariables, &dm_.odsLoadQueryVariable, &dm_.odsLoadReportAccess,
                    &dm_.odsLoadLinks}))
        return false;
    // Queued only after a successful apply, so a refused report never sends its AfterLoadReport.
    due_.push_back(dm_.AfterLoadReport());
    return true;
}

void TReportLoadPass::LoadBinding(const std::string& path, const std::string& key) {
    pr::db::DataSet& bindings = dm_.odsLoadQueryVariable;
    // The binding is posted below, not by LoadRecord, so its REPORT_ID can be completed first.
    if (!loading_.LoadRecord(bindings, path, false, key, "DFM_REPORT_VARIABLES_ID"))
        return;
    // Packages of the older layout bind a pipeline instead of a report.
    if (bindings.FieldValue("REPORT_ID").IsNull())
        bindings.SetFieldValue("REPORT_ID",
                               dm_.ReportOfPipeline(bindings.FieldValue("PIPELINE_ID")));
    TReportLoading::PostRecord(bindings, path);
}

void TReportLoadPass::LoadAccess(const std::string& path, const std::string& key) {
    pr::db::DataSet& access = dm_.odsLoadReportAccess;
    // The data set holds this report's access rows, read for its dfm_id. Once one package record
    // is posted it is no longer empty, so with folders "a1" and "a2" only "a1" is loaded.
    access.Open();
    // A report keeps the access it has; without any, it takes the first of the package.
    if (!access.IsEmpty() || !loading_.LoadRecord(access, path, false, key, "DFM_ID"))
        return;
    // A missing access key gets a fresh 12-character identifier from the process's random pool.
    if (access.FieldValue("RM_DFM_ACCESS_ID").IsNull())
        access.SetFieldValue("RM_DFM_ACCESS_ID", NewRandomId(12));
    TReportLoading::PostRecord(access, path);
}

void TReportLoadPass::AddOwnLink(const std::string& id) {
    // Without a folder record from the first sweep there is no folder to link to.
    const auto folder = folderOf_.find(id);
    if (folder == folderOf_.end())
        return;
    pr::db::DataSet& links = dm_.odsLoadLinks;
    links.Open();
    // An existing link to that folder is kept as it is, so no duplicate row is added.
    if (links.Locate({{"DFM_ID", id}, {"FOLDER_ID", folder->second}}))
        return;
    links.Insert();
    links.SetFieldValue("DFM_ID", id);
    links.SetFieldValue("FOLDER_ID", folder->second);
    links.SetFieldValue("RMFOLDER_RMDFM_ID", "1");
    links.SetFieldValue("MENU_ORDER", 1);
    links.Post();
}

bool TReportLoadPass::Apply(const std::string& id, const std::vector<pr::db::DataSet*>& dataSets) {
    std::string error;
    // No commit here, so the work stays in the caller's transaction and can go back to the
    // loader's savepoint.
    if (ApplyDataSetUpdates(dataSets, false, true, showDialogs_, &error))
        return true;
    failure_ = TReportFailure{id, error};
    return false;
}

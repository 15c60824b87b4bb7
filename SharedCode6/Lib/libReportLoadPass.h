#pragma once
// One load of a report package's reports: menus and folders of every report first, then forms,
// reports and pipelines report by report, then parameters, links, bindings and access report by
// report. It stops at the first report whose data the server refuses.
#include "SharedCode6/Lib/dataSaveLoad.h"
#include "SharedCode6/Lib/libReportLoading.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class TReportLoadPass {
  public:
    TReportLoadPass(const TReportLoading& loading, pr::db::Session& session,
                    const std::vector<std::string>& folders, bool showDialogs);

    // Answers the number of reports loaded; stops early at a failure or a stop request.
    int Run(const std::vector<std::string>& reportIds);
    const std::optional<TReportFailure>& Failure() const { return failure_; }
    bool Stopped() const { return stopped_; }

  private:
    bool LoadMenusAndFolders(const std::string& id);
    bool LoadForm(const std::string& id);
    bool LoadParameters(const std::string& id);
    void LoadBinding(const std::string& path, const std::string& key);
    void LoadAccess(const std::string& path, const std::string& key);
    void AddOwnLink(const std::string& id);
    // false, with the failure kept, when the server refused the changes.
    bool Apply(const std::string& id, const std::vector<pr::db::DataSet*>& dataSets);
    // The package's folders of one report, in sorted order.
    std::vector<std::string> FoldersOf(const std::string& id) const;

    const TReportLoading& loading_;
    const std::vector<std::string>& folders_;
    bool showDialogs_;
    TdmSaveLoad dm_;
    std::map<std::string, std::string> folderOf_; // report -> the folder it is linked to
    std::optional<TReportFailure> failure_;
    bool stopped_ = false;
};

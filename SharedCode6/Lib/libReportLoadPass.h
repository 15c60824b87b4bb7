#pragma once
// One load of a report package's reports: menus and folders of every report first, then forms,
// reports and pipelines report by report, then parameters, links, bindings and access report by
// report. It stops at the first report whose data the server refuses.
#include "SharedCode6/Lib/dataSaveLoad.h"
#include "SharedCode6/Lib/libReportLoading.h"
#include "platform/db/DataSetBatch.h"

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
    // The keys of a report's record folders of one kind ("Menu"), upper-cased.
    std::vector<std::string> Keys(const std::string& id, const char* kind) const;
    // The data sets a report needs, read ahead in one round trip, after the statements due.
    void Read(const std::vector<pr::db::DataSetRead>& reads);

    const TReportLoading& loading_;
    const std::vector<std::string>& folders_;
    bool showDialogs_;
    TdmSaveLoad dm_;
    std::map<std::string, std::string> folderOf_; // report -> the folder it is linked to
    std::optional<TReportFailure> failure_;
    std::vector<pr::db::Statement> due_; // single statements that go out with the next reads
    bool stopped_ = false;
};

#pragma once
// The report loader: replaces the reports a report package lists in the application's report
// tables, on the caller's session and in its transaction (nothing is committed here).
#include "SharedCode6/Lib/libReportPackage.h"

#include <string>
#include <vector>

namespace pr::db {
class DataSet;
class Session;
} // namespace pr::db

// A report the loader left as it was, and why.
struct TReportFailure {
    std::string ReportId;
    std::string Message;
};

class TReportLoading {
  public:
    // Over the package's bytes. Raises pr::Error when they are no zip archive or an entry name
    // points outside the package. With `showDialogs` a failed apply is also shown to the user
    // (a window run).
    TReportLoading(std::string package, pr::db::Session& session, bool showDialogs = false);

    // Loads every report of the package; answers true when it did not (a stop was requested),
    // false when it did, and adds the summary line to the log. A report whose data the server
    // refuses is left as it was, with everything else of the package loaded: the package's
    // load is undone and done again without it; it is then one of Failures(). Other errors
    // (reading the package, converting a value, the single statements) pass on.
    bool LoadReports(std::vector<std::string>& log);
    const std::vector<TReportFailure>& Failures() const { return failures_; }

    // The lines of "Info.txt", its section names (the reports, in load order) and the sorted
    // distinct folders of the package in lower case, each with its trailing "\".
    void ReadPackageIndex(std::vector<std::string>& infoLines, std::vector<std::string>& reportIds,
                          std::vector<std::string>& folders) const;
    // Fills the row of `key` (upper-cased; a new row when there is none) from the record folder:
    // large objects and text fields longer than 400 characters from their own entries, the other
    // fields from "Main.txt", null where it gives nothing. Posts the row when asked. Answers
    // false, changing nothing, when the folder has no "Main.txt" or it is empty.
    bool LoadRecord(pr::db::DataSet& dataSet, const std::string& folder, bool post,
                    const std::string& key, const std::string& keyField) const;
    // Posts the row of the record folder; a row that cannot be posted names its record.
    static void PostRecord(pr::db::DataSet& dataSet, const std::string& folder);
    // The first folder name below the prefix ("r\Menu" and "r\menu\m1\x\" give "m1"); empty when
    // the folder (lower case) is not below the prefix or no "\" ends that name.
    static std::string ChildFolderName(const std::string& prefix, const std::string& folder);
    // The entry's text (UTF-8 or code page 1251) line by line; no lines when it is absent.
    void ReadTextEntry(std::vector<std::string>& lines, const std::string& entryName) const;
    // The entry's bytes into the large-object field, unless it is absent or empty.
    void LoadBlobEntry(pr::db::DataSet& dataSet, const std::string& field,
                       const std::string& entryName) const;
    // Drops each line's text up to and including its first tab, n times over.
    static void StripTabFields(std::vector<std::string>& lines, int n);

  private:
    TReportPackage package_;
    pr::db::Session& session_;
    bool showDialogs_;
    std::vector<TReportFailure> failures_;
};

/*
 * Applies the cached changes of data sets in one batch on their common session, optionally
 * committing. ApplyDataSetUpdates turns a raised error into a false answer with its message, and
 * with a dialog when asked.
 */
#include "SharedCode6/Lib/uDataSetUtils.h"

#include "SharedCode6/Lib/uDialogs.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetBatch.h"
#include "platform/db/Error.h"
#include "platform/db/Session.h"

#include <algorithm>

namespace {

constexpr const char* kSaveFailed = "KRT-0002. Помилка збереження в базу даних.";
constexpr const char* kErrorTitle = "Помилка";

} // namespace

bool ApplyUpdatesEx(const std::vector<pr::db::DataSet*>& dataSets, bool commit,
                    bool /*clearMarks*/) {
    // Checked before front(), which needs at least one data set.
    if (dataSets.empty())
        return false;
    pr::db::Session& session = dataSets.front()->GetSession();
    // The batch runs on one session only, so a data set from another session would not be applied
    // with it.
    pr::InternalCheck(
        std::all_of(dataSets.begin(), dataSets.end(),
                    [&](const pr::db::DataSet* d) { return &d->GetSession() == &session; }),
        "the data sets are applied on one session");
    pr::db::ApplyUpdates(session, dataSets);
    if (commit)
        session.Commit();
    return true;
}

bool ApplyDataSetUpdates(const std::vector<pr::db::DataSet*>& dataSets, bool commit,
                         bool clearMarks, bool showDialog, std::string* error) {
    try {
        ApplyUpdatesEx(dataSets, commit, clearMarks);
        return true;
    } catch (const pr::db::Error& e) {
        if (error)
            *error = e.what();
        if (showDialog)
            TDialogs::MessageDialog(std::string(kSaveFailed) + "\r\n\r\n" + e.what(),
                                    TMsgDlgType::Error, {TMsgDlgBtn::OK}, kErrorTitle);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        if (showDialog)
            TDialogs::MessageDialog(e.what(), TMsgDlgType::Error, {TMsgDlgBtn::OK});
    }
    return false;
}

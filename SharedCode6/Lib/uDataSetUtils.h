#pragma once
// The apply operation for the cached changes of data sets.
#include <string>
#include <vector>

namespace pr::db {
class DataSet;
}

// Applies the cached changes of the data sets in one batch on the session of the first
// (pr::db::ApplyUpdates), then commits the session when `commit` is set. Answers false when no
// data set is given. A failure passes on; it has undone the batch but nothing else of the
// session's transaction, which holds the run's earlier work. Clearing the modified marks
// concerns the shared library's extended data sets, of which this program has none; applied
// rows count as unchanged in any case.
bool ApplyUpdatesEx(const std::vector<pr::db::DataSet*>& dataSets, bool commit, bool clearMarks);

// ApplyUpdatesEx with a failure answered instead of raised: false, and its message in `error`
// when given; what to undo is the caller's to decide. With `showDialog` a database error is
// shown in the error dialog ("KRT-0002. Помилка збереження в базу даних.", the server's message
// below it), any other error in an error message.
bool ApplyDataSetUpdates(const std::vector<pr::db::DataSet*>& dataSets, bool commit,
                         bool clearMarks, bool showDialog = true, std::string* error = nullptr);

#pragma once
#include <vector>

namespace pr::db {

class DataSet;
class Session;

// Sends the cached inserts and updates of the data sets, data set by data set and row by row,
// as one batch without waiting for each statement (the session's pipeline). When all succeed,
// every row counts as unchanged. The first failure is raised as db::Error: that statement has
// undone itself and nothing sent after it takes effect, but the statements before it stay in
// the session's transaction for the caller to keep or undo, and the rows keep their changes.
// An update by row identity that finds no row fails the same way.
void ApplyUpdates(Session& session, const std::vector<DataSet*>& dataSets);

} // namespace pr::db

#pragma once
// Data sets in batches sent without waiting for each statement (the session's pipeline).
#include "platform/db/Statement.h"

#include <string>
#include <vector>

namespace pr::db {

class DataSet;
class Session;

// One data set to read: opened when it is not open yet, and, when it fetches by key, given the
// rows of these keys.
struct DataSetRead {
    DataSet* dataSet = nullptr;
    std::vector<std::string> keys{};
};

// Reads the data sets in one round trip, as Open and Locate would one by one, after the
// statements given before them. A failure raises db::Error, undoes those statements and
// leaves every data set as it was.
void ReadDataSets(Session& session, const std::vector<DataSetRead>& reads,
                  std::vector<Statement> before = {});

// Sends the cached inserts and updates of the data sets, data set by data set and row by row,
// as one batch in one savepoint (Pipeline::SendUnit). When all succeed, every row counts as
// unchanged. The first failure undoes the whole batch, and nothing else of the session's
// transaction, and is raised as db::Error; the rows keep their changes. An update by row
// identity that finds no row is raised as well, once the batch has run: its changes then stay
// in the transaction for the caller to keep or undo.
void ApplyUpdates(Session& session, const std::vector<DataSet*>& dataSets);

} // namespace pr::db

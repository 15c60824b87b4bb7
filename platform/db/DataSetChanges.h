#pragma once
// The statements that write a data set's cached changes to the server.
#include "platform/db/DataSetFields.h"
#include "platform/db/Statement.h"

#include <string>
#include <vector>

namespace pr::db {

struct RowStatement {
    Statement statement;
    bool byIdentity = false; // an update by row identity: answers the row's new identity
};

// The insert and update statements of a data set, each ":name" bound to the field of that name
// (values as untyped text, binary large objects as bytea; every statement kept prepared), and
// without update statements the update of a row's changed fields by its row identity (ctid),
// or by its key field for a row read without one.
class DataSetChanges {
  public:
    void SetInsertSQL(std::vector<std::string> statements);
    void SetUpdateSQL(std::vector<std::string> statements);
    void SetUpdatingTable(std::string table) { updatingTable_ = std::move(table); }
    // The fields the statements bind changed: they are translated again.
    void FieldsChanged();

    // The statements that write the row: none for an update that changed nothing.
    std::vector<RowStatement> For(const Row& row, const std::vector<FieldDef>& fields,
                                  const std::string& keyField) const;

  private:
    struct Bound {
        std::string sql; // with $n
        std::vector<std::size_t> fields;
    };
    static Bound Translate(const std::string& sql, const std::vector<FieldDef>& fields);
    RowStatement IdentityUpdate(const Row& row, const std::vector<FieldDef>& fields,
                                const std::string& keyField) const;

    std::vector<std::string> insertSql_, updateSql_;
    mutable std::vector<Bound> insertBound_, updateBound_; // translated on first use
    std::string updatingTable_;
};

} // namespace pr::db

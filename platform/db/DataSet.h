#pragma once
#include "platform/db/DataSetChanges.h"
#include "platform/db/DataSetFields.h"
#include "platform/db/Query.h"
#include "platform/db/Statement.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pr::db {

class Session;

// A query's rows held in memory with cached inserts and updates (the "cached updates" data set).
// Rows are read by Open; Insert, Edit, field setters and Post change them in memory only; the
// changes reach the server when they are applied (ApplyUpdates, DataSetBatch.h). Each cached
// insert is sent through the insert statements, each update through the update statements,
// with every ":name" bound to the field of that name; without update statements a changed row
// is updated by its row identity (a "ctid" column of the query) or else by its key field.
// Values are sent as untyped text, so the server reads them as whatever type the statement's
// target declares; binary large objects go as bytea.
class DataSet {
  public:
    explicit DataSet(Session& session);

    Session& GetSession() const { return session_; }

    // The query, with ":name" variables as Query has them. A "ctid" column is the row identity,
    // not a field.
    void SetSQL(std::string sql);
    void DeclareVariable(std::string_view name, VariableType type);
    // A value other than the one the rows were read with closes the data set, which must then
    // hold no pending changes.
    void SetVariable(std::string_view name, Value value);

    // Declared fields are the data set's fields, in declaration order; without any, every column
    // of the query is one.
    void DeclareField(FieldDef field);
    // The field rows are found by. With fetch-by-key, Open reads no rows: Locate by the key field
    // reads the rows of that key when it holds none, so a large table is never read whole.
    void SetKeyField(std::string name, bool fetchByKey = false);
    void SetInsertSQL(std::vector<std::string> statements) {
        changes_.SetInsertSQL(std::move(statements));
    }
    void SetUpdateSQL(std::vector<std::string> statements) {
        changes_.SetUpdateSQL(std::move(statements));
    }
    // The table an update by row identity changes.
    void SetUpdatingTable(std::string table) { changes_.SetUpdatingTable(std::move(table)); }
    // Runs at the start of Post, while the row can still be changed.
    void SetBeforePost(std::function<void(DataSet&)> hook);

    void Open();
    // Drops the rows and every change not applied.
    void Close();

    // For reading several data sets in one round trip (ReadDataSets, DataSetBatch.h): the
    // statement Open runs (none when it reads no rows), the statement that reads the rows of
    // those keys not read yet (fetch-by-key only; none when all were), and taking the rows
    // they read, with the keys read; a data set not open yet is opened by its first TakeRows.
    std::optional<Statement> OpenStatement() const;
    std::optional<Statement> FetchStatement(const std::vector<std::string>& keys) const;
    void TakeRows(const Result& result, const std::vector<std::string>& fetchedKeys = {});
    bool Active() const { return active_; }
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }

    // Known once the data set has been opened.
    const std::vector<FieldDef>& Fields() const { return fields_; }
    const FieldDef* FindField(std::string_view name) const;

    // Makes the first row whose field equals the value (compared as text) the current row.
    bool Locate(std::string_view field, const Value& value);
    // The same for several fields at once; rows are read by key only for the key field alone.
    bool Locate(const std::vector<std::pair<std::string, Value>>& fieldValues);
    // Appends a row and edits it; posts a row being edited first.
    void Insert();
    void Edit();
    // Checks the required fields and ends the edit. Raises pr::Error for a required field that
    // is null, and leaves the row in edit.
    void Post();
    bool Editing() const { return editing_; }

    Value FieldValue(std::string_view name) const;
    // Only while editing.
    void SetFieldValue(std::string_view name, Value value);
    // The value converted from text as the program's locale writes it (FieldValueFromText).
    void SetFieldText(std::string_view name, std::string_view text);

    // For the apply: a row being edited is posted; then the rows with changes not applied,
    // the statements that apply one of them, and the mark that it has been applied.
    void CheckBrowseMode();
    std::vector<std::size_t> PendingRows() const;
    std::vector<RowStatement> ChangeStatements(std::size_t row) const;
    void MarkApplied(std::size_t row, const Value& identity);
    bool UpdatesPending() const;

  private:
    std::size_t FieldIndex(std::string_view name) const;
    bool Find(const std::vector<std::pair<std::size_t, std::string>>& wanted);
    Row& CurrentRow();
    const Row& CurrentRow() const;
    std::string KeyColumn() const;
    Statement ReadStatement(const std::string& sql,
                            const std::vector<std::pair<std::string, Value>>& extra) const;
    void TakeFields(const Result& result);

    Session& session_;
    std::string sql_;
    struct Variable {
        std::string name;
        VariableType type = VariableType::String;
        Value value;
    };
    std::vector<Variable> variables_;
    std::vector<FieldDef> fields_;
    bool declared_ = false;
    std::string keyField_;
    bool fetchByKey_ = false;
    DataSetChanges changes_;
    std::function<void(DataSet&)> beforePost_;

    bool active_ = false;
    std::vector<Row> rows_;
    std::set<std::string> fetched_; // keys read, with rows or without, since opened
    std::size_t current_ = 0;
    bool editing_ = false;
};

} // namespace pr::db

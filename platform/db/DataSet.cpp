/*
 * Holds a query's rows in memory and tracks edits to them until they are applied. ReadStatement
 * copies the data set's variables into a fresh Query, and TakeRows turns the session's result into
 * rows, keeping any "ctid" column apart as each row's identity. Insert, Edit and the field setters
 * change rows only in memory, marking changed fields and the row state. The apply walks
 * PendingRows, takes ChangeStatements from DataSetChanges and calls MarkApplied. With
 * fetch-by-key, Locate reads missing keys on demand, and fetched_ remembers which keys were asked
 * for.
 */
#include "platform/db/DataSet.h"

#include "platform/core/Error.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Session.h"
#include "platform/text/Case.h"

#include <algorithm>

namespace pr::db {
namespace {

// TakeFields leaves a column of this name (ASCII case ignored) out of the fields; TakeRows stores
// it as the row identity.
constexpr const char* kIdentityColumn = "ctid";
// Bind variables of a fetch are named pr_key0, pr_key1 and so on, one per missing key.
constexpr const char* kKeyVariable = "pr_key";

bool SameName(std::string_view a, std::string_view b) {
    return pr::text::SameAsciiText(a, b);
}

} // namespace

DataSet::DataSet(Session& session) : session_(session) {}

void DataSet::SetSQL(std::string sql) {
    // Rows read with the old query no longer match it. Fields taken from columns are dropped so
    // the next read learns them anew, while declared fields stay.
    Close();
    sql_ = std::move(sql);
    if (!declared_)
        fields_.clear();
}

void DataSet::DeclareVariable(std::string_view name, VariableType type) {
    // The leading colon is optional. A name already declared (ASCII case ignored) only gets its
    // new type and keeps its value.
    if (name.starts_with(':'))
        name.remove_prefix(1);
    for (Variable& variable : variables_)
        if (SameName(variable.name, name)) {
            variable.type = type;
            return;
        }
    Variable variable;
    variable.name = name;
    variable.type = type;
    variables_.push_back(std::move(variable));
}

void DataSet::SetVariable(std::string_view name, Value value) {
    if (name.starts_with(':'))
        name.remove_prefix(1);
    for (Variable& variable : variables_)
        if (SameName(variable.name, name)) {
            // An equal value leaves the rows as they were read.
            if (variable.value == value)
                return;
            // The rows were read with the old value and are dropped, so pending changes would
            // vanish with them; hence the check comes first.
            if (active_) {
                pr::InternalCheck(!UpdatesPending(),
                                  "changes not applied would be lost with the rows");
                Close();
            }
            variable.value = std::move(value);
            return;
        }
    throw pr::Error("variable " + std::string(name) + " is not declared");
}

void DataSet::DeclareField(FieldDef field) {
    // Fields may only change while closed, and the first declared field replaces any fields taken
    // from columns.
    pr::InternalCheck(!active_);
    if (!declared_)
        fields_.clear();
    declared_ = true;
    fields_.push_back(std::move(field));
    changes_.FieldsChanged();
}

void DataSet::SetKeyField(std::string name, bool fetchByKey) {
    keyField_ = std::move(name);
    fetchByKey_ = fetchByKey;
}

void DataSet::SetBeforePost(std::function<void(DataSet&)> hook) {
    beforePost_ = std::move(hook);
}

void DataSet::Open() {
    if (active_)
        return;
    // With fetch-by-key and fields already known there is no statement; the empty Result only
    // activates the data set.
    if (const std::optional<Statement> read = OpenStatement())
        TakeRows(session_.Execute(*read));
    else
        TakeRows(Result());
}

void DataSet::Close() {
    // Fetched keys are forgotten too, so fetch-by-key reads them again after reopening; fields,
    // variables and the key field stay.
    active_ = false;
    editing_ = false;
    rows_.clear();
    fetched_.clear();
    current_ = 0;
}

std::optional<Statement> DataSet::OpenStatement() const {
    if (active_)
        return std::nullopt;
    if (!fetchByKey_)
        return ReadStatement(sql_, {});
    // This lets TakeFields learn the fields before any key is fetched.
    if (fields_.empty()) // the fields without any row
        return ReadStatement("select * from (" + sql_ + ") pr_rows where false", {});
    return std::nullopt;
}

std::optional<Statement> DataSet::FetchStatement(const std::vector<std::string>& keys) const {
    if (!fetchByKey_)
        return std::nullopt;
    std::vector<std::pair<std::string, Value>> missing;
    // A key counts as held if it was fetched before, even with no rows, or if a row's key field
    // equals it as text. For example, keys {"5", "7"} with 5 held give pr_key0 = "7" and "in
    // (:pr_key0)".
    for (const std::string& k : keys) {
        const bool held =
            fetched_.contains(k) || std::any_of(rows_.begin(), rows_.end(), [&](const Row& row) {
                const Value& value = row.values[FieldIndex(keyField_)];
                return !value.IsNull() && value.AsText() == k;
            });
        if (!held)
            missing.emplace_back(kKeyVariable + std::to_string(missing.size()), Value(k));
    }
    if (missing.empty())
        return std::nullopt;
    std::string sql = "select * from (" + sql_ + ") pr_rows where pr_rows." + KeyColumn() + " in (";
    for (std::size_t i = 0; i < missing.size(); ++i)
        sql += (i ? ", :" : ":") + missing[i].first;
    return ReadStatement(sql + ")", missing);
}

Statement DataSet::ReadStatement(const std::string& sql,
                                 const std::vector<std::pair<std::string, Value>>& extra) const {
    // Each call makes a fresh Query carrying every variable's declaration and current value; key
    // variables are declared as strings.
    Query query(session_);
    query.SetSQL(sql);
    for (const Variable& variable : variables_) {
        query.DeclareVariable(variable.name, variable.type);
        query.SetVariable(variable.name, variable.value);
    }
    for (const auto& [name, value] : extra) {
        query.DeclareVariable(name, VariableType::String);
        query.SetVariable(name, value);
    }
    Statement statement = query.Prepared();
    statement.reuse = true;
    return statement;
}

void DataSet::TakeRows(const Result& result, const std::vector<std::string>& fetchedKeys) {
    // Only the first call after opening clears leftovers and activates; later calls, as from a
    // fetch, append rows.
    if (!active_) {
        Close();
        active_ = true;
    }
    // Keys are remembered even when the result has no rows for them, so such a key is not asked
    // for again.
    fetched_.insert(fetchedKeys.begin(), fetchedKeys.end());
    if (!result)
        return;
    if (fields_.empty())
        TakeFields(result);
    // Each field is matched to its result column by name, and a field the query lacks stops the
    // read with an error.
    std::vector<int> columns;
    for (const FieldDef& field : fields_) {
        const int column = result.ColumnIndex(field.name);
        if (column < 0)
            throw pr::Error("the query of the data set gives no column " + field.name);
        columns.push_back(column);
    }
    // This is negative when the query has no "ctid" column, and then no identity is stored.
    const int identity = result.ColumnIndex(kIdentityColumn);
    for (int r = 0; r < result.Rows(); ++r) {
        Row row;
        row.values.reserve(fields_.size());
        for (std::size_t f = 0; f < fields_.size(); ++f)
            row.values.push_back(FieldValueOf(fields_[f], result.Get(r, columns[f])));
        row.changed.assign(fields_.size(), false);
        if (identity >= 0)
            row.identity = result.Get(r, identity);
        rows_.push_back(std::move(row));
    }
}

void DataSet::TakeFields(const Result& result) {
    changes_.FieldsChanged();
    for (int c = 0; c < result.Columns(); ++c)
        if (!SameName(result.ColumnName(c), kIdentityColumn))
            fields_.push_back(FieldOfColumn(result, c));
}

const FieldDef* DataSet::FindField(std::string_view name) const {
    for (const FieldDef& field : fields_)
        if (SameName(field.name, name))
            return &field;
    return nullptr;
}

std::size_t DataSet::FieldIndex(std::string_view name) const {
    return FieldIndexOf(fields_, name);
}

Row& DataSet::CurrentRow() {
    pr::InternalCheck(active_ && current_ < rows_.size(), "the data set has no current row");
    return rows_[current_];
}

const Row& DataSet::CurrentRow() const {
    pr::InternalCheck(active_ && current_ < rows_.size(), "the data set has no current row");
    return rows_[current_];
}

std::string DataSet::KeyColumn() const {
    return pr::text::Lower(keyField_);
}

bool DataSet::Find(const std::vector<std::pair<std::size_t, std::string>>& wanted) {
    // The first row in which every wanted field is non-null and equal as text wins; on no match
    // the current row stays.
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) {
        return std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            return !row.values[w.first].IsNull() && row.values[w.first].AsText() == w.second;
        });
    });
    if (it == rows_.end())
        return false;
    current_ = static_cast<std::size_t>(it - rows_.begin());
    return true;
}

bool DataSet::Locate(const std::vector<std::pair<std::string, Value>>& fieldValues) {
    pr::InternalCheck(active_, "the data set is not open");
    // A row in edit is posted first, which may raise for a null required field.
    CheckBrowseMode();
    std::vector<std::pair<std::size_t, std::string>> wanted;
    for (const auto& [field, value] : fieldValues) {
        // A null value never matches, so nothing is searched or fetched.
        if (value.IsNull())
            return false;
        wanted.emplace_back(FieldIndex(field), value.AsText());
    }
    if (Find(wanted))
        return true;
    // A miss is final unless fetch-by-key is on and the single field searched is the key field.
    if (!fetchByKey_ || wanted.size() != 1 || !SameName(fieldValues.front().first, keyField_))
        return false;
    const std::vector<std::string> key{wanted.front().second};
    // TakeRows records the key, so a second Locate of a key with no rows finds FetchStatement
    // empty and sends nothing.
    if (const std::optional<Statement> fetch = FetchStatement(key))
        TakeRows(session_.Execute(*fetch), key);
    return Find(wanted);
}

bool DataSet::Locate(std::string_view field, const Value& value) {
    return Locate({{std::string(field), value}});
}

void DataSet::Insert() {
    pr::InternalCheck(active_, "the data set is not open");
    CheckBrowseMode();
    Row row;
    row.values.resize(fields_.size());
    row.changed.assign(fields_.size(), false);
    // The Inserted state keeps the new row apart from rows read from the server.
    row.state = RowState::Inserted;
    rows_.push_back(std::move(row));
    current_ = rows_.size() - 1;
    editing_ = true;
}

void DataSet::Edit() {
    CurrentRow();
    editing_ = true;
}

void DataSet::Post() {
    if (!editing_)
        return;
    // The hook runs before the required check so it can still fill in values; an error leaves
    // editing_ set.
    if (beforePost_)
        beforePost_(*this);
    const Row& row = CurrentRow();
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].required && row.values[i].IsNull())
            throw pr::Error("Field '" + fields_[i].name + "' must have a value");
    editing_ = false;
}

void DataSet::CheckBrowseMode() {
    Post();
}

Value DataSet::FieldValue(std::string_view name) const {
    return CurrentRow().values[FieldIndex(name)];
}

void DataSet::SetFieldValue(std::string_view name, Value value) {
    pr::InternalCheck(editing_, "the data set is not in edit");
    const std::size_t index = FieldIndex(name);
    Row& row = CurrentRow();
    // The value is converted for the field first, so a value equal after conversion counts as no
    // change.
    value = FieldValueOf(fields_[index], value);
    if (row.values[index] == value)
        return;
    row.values[index] = std::move(value);
    row.changed[index] = true;
    // Only an unchanged row becomes Modified; an Inserted row keeps its state.
    if (row.state == RowState::Unchanged)
        row.state = RowState::Modified;
}

void DataSet::SetFieldText(std::string_view name, std::string_view text) {
    const std::size_t index = FieldIndex(name);
    SetFieldValue(name, FieldValueFromText(fields_[index], text));
}

std::vector<std::size_t> DataSet::PendingRows() const {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].state != RowState::Unchanged)
            pending.push_back(i);
    return pending;
}

bool DataSet::UpdatesPending() const {
    return std::any_of(rows_.begin(), rows_.end(),
                       [](const Row& row) { return row.state != RowState::Unchanged; });
}

std::vector<RowStatement> DataSet::ChangeStatements(std::size_t row) const {
    return changes_.For(rows_.at(row), fields_, keyField_);
}

void DataSet::MarkApplied(std::size_t index, const Value& identity) {
    Row& row = rows_.at(index);
    row.state = RowState::Unchanged;
    row.changed.assign(row.changed.size(), false);
    // A null identity keeps the one the row already had.
    if (!identity.IsNull())
        row.identity = identity;
}

} // namespace pr::db

/*
 * Builds the parameterized statements that write one cached row. For uses the data set's own
 * insert or update SQL when set. Translate turns each text into $n form with a list of the fields
 * to bind, once, and the result is cached until SetInsertSQL, SetUpdateSQL or FieldsChanged clears
 * it. Without update SQL, For falls back to IdentityUpdate, which writes only the changed fields
 * and returns the row's new ctid.
 */
#include "platform/db/DataSetChanges.h"

#include "platform/core/InternalCheck.h"
#include "platform/db/SqlText.h"
#include "platform/db/TypeOids.h"
#include "platform/text/Case.h"

#include <algorithm>

namespace pr::db {
namespace {

Parameter ParameterOf(const FieldDef& field, const Value& value) {
    Parameter p;
    // A default Parameter carries no value, which the engine sends as SQL null.
    if (value.IsNull())
        return p;
    // Binary large objects go as raw bytes in binary format typed bytea; every other value goes as
    // text for the server to convert.
    if (field.type == FieldType::BinaryLob) {
        const Bytes bytes = value.AsBytes();
        p.value = std::string(bytes.begin(), bytes.end());
        p.typeOid = oid::kBytea;
        p.binary = true;
    } else {
        p.value = value.AsText();
    }
    return p;
}

} // namespace

void DataSetChanges::SetInsertSQL(std::vector<std::string> statements) {
    insertSql_ = std::move(statements);
    insertBound_.clear();
}

void DataSetChanges::SetUpdateSQL(std::vector<std::string> statements) {
    updateSql_ = std::move(statements);
    updateBound_.clear();
}

void DataSetChanges::FieldsChanged() {
    insertBound_.clear();
    updateBound_.clear();
}

// Each placeholder becomes $n, where n is its field's 1-based position in bound.fields, so a field
// named twice reuses its number. Example: with fields a and k, "update t set a = :a where k = :k
// or a = :A" becomes "update t set a = $1 where k = $2 or a = $1" with fields {0, 1}. An unknown
// name throws from FieldIndexOf.
DataSetChanges::Bound DataSetChanges::Translate(const std::string& sql,
                                                const std::vector<FieldDef>& fields) {
    Bound bound;
    std::size_t copied = 0;
    for (const Placeholder& p : FindPlaceholders(sql)) {
        const std::size_t field = FieldIndexOf(fields, p.name);
        bound.sql.append(sql, copied, p.offset - copied);
        copied = p.offset + p.length;
        auto at = std::find(bound.fields.begin(), bound.fields.end(), field);
        if (at == bound.fields.end())
            at = bound.fields.insert(bound.fields.end(), field);
        bound.sql += '$';
        bound.sql += std::to_string(at - bound.fields.begin() + 1);
    }
    bound.sql.append(sql, copied);
    return bound;
}

RowStatement DataSetChanges::IdentityUpdate(const Row& row, const std::vector<FieldDef>& fields,
                                            const std::string& keyField) const {
    pr::InternalCheck(!updatingTable_.empty(), "the data set names no table to update");
    Statement statement{"update " + updatingTable_ + " set ", {}, true};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!row.changed[i])
            continue;
        if (!statement.params.empty())
            statement.sql += ", ";
        statement.params.push_back(ParameterOf(fields[i], row.values[i]));
        statement.sql +=
            pr::text::Lower(fields[i].name) + " = $" + std::to_string(statement.params.size());
    }
    // The where parameter is always last, so its number is the count of set parameters plus one:
    // with fields a, b, c of which b and c changed, the text reads "update t set b = $1, c = $2
    // where ctid = $3 returning ctid".
    Parameter where;
    if (!row.identity.IsNull()) {
        statement.sql += " where ctid = $";
        where.value = row.identity.AsText();
    } else {
        pr::InternalCheck(!keyField.empty(), "the row has neither an identity nor a key");
        const std::size_t key = FieldIndexOf(fields, keyField);
        statement.sql += " where " + pr::text::Lower(keyField) + " = $";
        where = ParameterOf(fields[key], row.values[key]);
    }
    statement.params.push_back(std::move(where));
    statement.sql += std::to_string(statement.params.size()) + " returning ctid";
    return {std::move(statement), true};
}

std::vector<RowStatement> DataSetChanges::For(const Row& row, const std::vector<FieldDef>& fields,
                                              const std::string& keyField) const {
    // Modified and unchanged rows both take the update statements.
    const bool inserted = row.state == RowState::Inserted;
    const std::vector<std::string>& sql = inserted ? insertSql_ : updateSql_;
    std::vector<Bound>& bound = inserted ? insertBound_ : updateBound_;
    std::vector<RowStatement> statements;
    if (sql.empty()) {
        pr::InternalCheck(!inserted, "the data set has no insert statement");
        if (std::find(row.changed.begin(), row.changed.end(), true) != row.changed.end())
            statements.push_back(IdentityUpdate(row, fields, keyField));
        return statements;
    }
    // Translation happens on first use, which is why the cache is mutable in a const method.
    if (bound.empty())
        for (const std::string& text : sql)
            bound.push_back(Translate(text, fields));
    for (const Bound& b : bound) {
        Statement statement{b.sql, {}, true};
        statement.params.reserve(b.fields.size());
        for (const std::size_t field : b.fields)
            statement.params.push_back(ParameterOf(fields[field], row.values[field]));
        statements.push_back({std::move(statement), false});
    }
    return statements;
}

} // namespace pr::db

#pragma once
// The fields and rows of a data set held in memory.
#include "platform/db/Value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pr::db {

class Result;

enum class FieldType {
    Text, // character data up to `size` characters
    Integer,
    Float,     // floating point or decimal
    DateTime,  // text the server reads as a timestamp
    TextLob,   // character large object: text
    BinaryLob, // binary large object: bytea
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    std::size_t size = 0;  // characters of a text field; 0 when the column sets no limit
    bool required = false; // posting a row with this field null is refused
};

// The position of the field of that name (ASCII letter case ignored); pr::Error when none.
std::size_t FieldIndexOf(const std::vector<FieldDef>& fields, std::string_view name);

// The field a query column makes when the data set declares none: integer types Integer,
// numeric and floating point Float, dates and timestamps DateTime, bytea BinaryLob, text
// without a length TextLob, everything else Text with its declared length.
FieldDef FieldOfColumn(const Result& result, int column);

// A value as the field keeps it (text, an integer, a number, date-time text or bytes).
Value FieldValueOf(const FieldDef& field, const Value& value);

// A field's value from text as the program's locale writes it: empty text is null; integers in
// decimal, numbers with a decimal comma (or point), dates "dd.mm.yyyy" with an optional time;
// text and large objects as they stand. Text that does not fit the type raises pr::Error.
Value FieldValueFromText(const FieldDef& field, std::string_view text);

enum class RowState { Unchanged, Inserted, Modified };

struct Row {
    std::vector<Value> values;
    std::vector<bool> changed; // set since the row was read or last applied
    RowState state = RowState::Unchanged;
    Value identity; // the server's row identity (ctid) as read; null for rows added here
};

} // namespace pr::db

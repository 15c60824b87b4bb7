/*
 * Maps query columns to field definitions and converts values and typed text into the form each
 * field type keeps. FieldOfColumn chooses a FieldType from the column's type oid, and FieldValueOf
 * normalizes a value read from the server. FieldValueFromText parses text, raising pr::Error
 * through RaiseBadText when the text does not fit the type.
 */
#include "platform/db/DataSetFields.h"

#include "platform/core/Error.h"
#include "platform/db/Result.h"
#include "platform/db/TypeOids.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"

namespace pr::db {
namespace {

[[noreturn]] void RaiseBadText(const FieldDef& field, std::string_view text, const char* what) {
    throw pr::Error("'" + std::string(text) + "' is not a valid " + what + " value (field " +
                    field.name + ")");
}

} // namespace

// Linear search: among fields whose names differ only in letter case, the first wins.
std::size_t FieldIndexOf(const std::vector<FieldDef>& fields, std::string_view name) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (pr::text::SameAsciiText(fields[i].name, name))
            return i;
    throw pr::Error("the data set has no field " + std::string(name));
}

FieldDef FieldOfColumn(const Result& result, int column) {
    FieldDef field;
    field.name = result.ColumnName(column);
    const int modifier = result.ColumnTypeModifier(column);
    switch (result.ColumnType(column)) {
    case oid::kInt2:
    case oid::kInt4:
    case oid::kInt8:
        field.type = FieldType::Integer;
        break;
    case oid::kFloat4:
    case oid::kFloat8:
    case oid::kNumeric:
        field.type = FieldType::Float;
        break;
    case oid::kDate:
    case oid::kTimestamp:
    case oid::kTimestampTz:
        field.type = FieldType::DateTime;
        break;
    case oid::kBytea:
        field.type = FieldType::BinaryLob;
        break;
    case oid::kText:
        field.type = FieldType::TextLob;
        break;
    case oid::kVarchar:
    case oid::kBpchar:
        // The type modifier of varchar and bpchar is the declared length plus 4, and -1 without a
        // length: varchar(20) gives 24, so size 20 and Text; plain varchar gives size 0 and so
        // TextLob.
        field.size = modifier > 4 ? static_cast<std::size_t>(modifier - 4) : 0;
        field.type = field.size == 0 ? FieldType::TextLob : FieldType::Text;
        break;
    // Any other type keeps the defaults: Text with size 0.
    default:
        break;
    }
    return field;
}

Value FieldValueOf(const FieldDef& field, const Value& value) {
    if (value.IsNull())
        return value;
    switch (field.type) {
    case FieldType::Integer:
        return Value(value.AsInt());
    case FieldType::Float:
        // Integers and doubles pass unchanged; any other value is converted with AsDouble.
        return value.IsInt() || value.IsDouble() ? value : Value(value.AsDouble());
    case FieldType::BinaryLob:
        return Value(value.AsBytes());
    default:
        return Value(value.AsText());
    }
}

Value FieldValueFromText(const FieldDef& field, std::string_view text) {
    if (text.empty())
        return {};
    switch (field.type) {
    case FieldType::Integer: {
        // Integer text is trimmed before parsing, while floating point text is parsed as given.
        const std::string trimmed = pr::text::Trim(text);
        const auto value = pr::text::TryStrToInt(trimmed);
        if (!value)
            RaiseBadText(field, text, "integer");
        return Value(*value);
    }
    case FieldType::Float: {
        const auto value = pr::text::TryStrToFloat(text);
        if (!value)
            RaiseBadText(field, text, "floating point");
        return Value(*value);
    }
    case FieldType::DateTime: {
        // Dates are kept as ISO text.
        auto iso = pr::text::TryShortDateTimeToIso(text);
        if (!iso)
            RaiseBadText(field, text, "date and time");
        return Value(std::move(*iso));
    }
    case FieldType::BinaryLob:
        return Value(Bytes(text.begin(), text.end()));
    default:
        return Value(std::string(text));
    }
}

} // namespace pr::db

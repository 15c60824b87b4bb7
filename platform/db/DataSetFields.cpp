#include "platform/db/DataSetFields.h"

#include "platform/core/Error.h"
#include "platform/db/Result.h"
#include "platform/text/Case.h"
#include "platform/text/Strings.h"
#include "platform/text/Time.h"

namespace pr::db {
namespace {

// Type identities of the built-in types a field is made from.
constexpr unsigned kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kFloat4 = 700,
                   kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTimestamp = 1114,
                   kTimestampTz = 1184, kNumeric = 1700;

[[noreturn]] void RaiseBadText(const FieldDef& field, std::string_view text, const char* what) {
    throw pr::Error("'" + std::string(text) + "' is not a valid " + what + " value (field " +
                    field.name + ")");
}

} // namespace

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
    case kInt2:
    case kInt4:
    case kInt8:
        field.type = FieldType::Integer;
        break;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        field.type = FieldType::Float;
        break;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        field.type = FieldType::DateTime;
        break;
    case kBytea:
        field.type = FieldType::BinaryLob;
        break;
    case kText:
        field.type = FieldType::TextLob;
        break;
    case kVarchar:
    case kBpchar:
        field.size = modifier > 4 ? static_cast<std::size_t>(modifier - 4) : 0;
        field.type = field.size == 0 ? FieldType::TextLob : FieldType::Text;
        break;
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

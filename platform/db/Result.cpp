/*
 * Reads a libpq result. Counts, names and types come straight from libpq calls guarded by a null
 * check, and Get turns a field's text into a Value chosen by the column's type oid. A Result built
 * by Tag holds no libpq result: it reports zero rows and columns and answers only its stored
 * command tag. The held pg_result is released with PQclear when the Result goes.
 */
#include "platform/db/Result.h"

#include "platform/db/TypeOids.h"
#include "platform/text/Case.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <utility>

namespace pr::db {
namespace {

// Integral text must be consumed entirely by from_chars; otherwise strtod must consume it all, and
// anything else stays text. For example, "12" gives an int64 and "1.5" a double. An integer beyond
// int64 range makes from_chars fail, so it falls to strtod and becomes a double.
Value Number(std::string_view text, bool integral) {
    if (integral) {
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && ptr == text.data() + text.size())
            return Value(value);
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end); // accepts NaN and Infinity too
    if (end && *end == '\0')
        return Value(value);
    return Value(copy);
}

} // namespace

Result Result::Tag(std::string tag) {
    Result result;
    result.tag_ = std::move(tag);
    return result;
}

void Result::Clear::operator()(pg_result* result) const noexcept {
    PQclear(result);
}

int Result::Rows() const {
    return result_ ? PQntuples(result_.get()) : 0;
}

int Result::Columns() const {
    return result_ ? PQnfields(result_.get()) : 0;
}

std::string Result::ColumnName(int column) const {
    const char* name = result_ ? PQfname(result_.get(), column) : nullptr;
    return name ? name : "";
}

int Result::ColumnIndex(std::string_view name) const {
    for (int c = 0; c < Columns(); ++c)
        if (pr::text::SameAsciiText(PQfname(result_.get(), c), name))
            return c;
    return -1;
}

unsigned Result::ColumnType(int column) const {
    return result_ ? PQftype(result_.get(), column) : 0;
}

int Result::ColumnTypeModifier(int column) const {
    return result_ ? PQfmod(result_.get(), column) : -1;
}

// IsNull, Text and Get assume a libpq-backed result and a row and column in range.
bool Result::IsNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string_view Result::Text(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

Value Result::Get(int row, int column) const {
    if (IsNull(row, column))
        return {};
    const std::string_view text = Text(row, column);
    switch (PQftype(result_.get(), column)) {
    case oid::kInt2:
    case oid::kInt4:
    case oid::kInt8:
    case oid::kOid:
        return Number(text, true);
    case oid::kNumeric:
        // A numeric with no point or exponent is tried as an integer first, so "42" becomes an
        // int64 while "42.0" becomes a double.
        return Number(text, text.find_first_of(".eE") == std::string_view::npos);
    case oid::kFloat4:
    case oid::kFloat8:
        return Number(text, false);
    case oid::kBool:
        // libpq's text form of a boolean is "t" or "f".
        return Value(text == "t" ? 1 : 0);
    case oid::kBytea: {
        std::size_t length = 0;
        unsigned char* raw =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.data()), &length);
        // If unescaping fails, the escaped text is returned unchanged.
        if (!raw)
            return Value(std::string(text));
        Bytes bytes(raw, raw + length);
        PQfreemem(raw);
        return Value(std::move(bytes));
    }
    default:
        return Value(std::string(text));
    }
}

std::string Result::CommandTag() const {
    return result_ ? std::string(PQcmdStatus(result_.get())) : tag_;
}

std::int64_t Result::RowsAffected() const {
    const char* count = result_ ? PQcmdTuples(result_.get()) : "";
    // An empty count string means the command reports no row count. A Tag result also lands here,
    // giving -1.
    if (!*count)
        return -1;
    return std::strtoll(count, nullptr, 10);
}

} // namespace pr::db

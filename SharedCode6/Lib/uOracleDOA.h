#pragma once
// Small database helpers shared by the program's parts: a single-row query, the settings
// table reader, an object test and the instance probe.
#include "platform/core/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Value.h"

#include <memory>
#include <string>
#include <vector>

class ECantOpenOraQuery : public pr::Error {
  public:
    ECantOpenOraQuery();
};
class ESQLReturnsNoRows : public pr::Error {
  public:
    ESQLReturnsNoRows();
};
class ESQLReturnsMoreThanOneRow : public pr::Error {
  public:
    ESQLReturnsMoreThanOneRow();
};

// How a value is bound when no type is given: integers as integer, floating point as float,
// everything else as string.
pr::db::VariableType DataTypeOfVariant(const pr::db::Value& value);

// One variable of a statement: its name (with or without the colon), value and type.
// A Substitution variable's text replaces the placeholder before the statement is parsed.
struct OraParam {
    OraParam(std::string name, pr::db::Value value)
        : Name(std::move(name)), Value(std::move(value)), Type(DataTypeOfVariant(Value)) {}
    OraParam(std::string name, pr::db::Value value, pr::db::VariableType type)
        : Name(std::move(name)), Value(std::move(value)), Type(type) {}

    std::string Name;
    pr::db::Value Value;
    pr::db::VariableType Type;
};
using OraParams = std::vector<OraParam>;

// Executes the statement with its variables on the session (the query takes the session's
// Debug setting); the cursor stands on the first row. Errors of the server pass on.
std::unique_ptr<pr::db::Query> OraQueryOpen(const std::string& sql, pr::db::Session& session,
                                            const OraParams& params = {});

// Runs a query that must answer exactly one row and answers the named field of it, or, for
// several names, their values in the order of the names. ESQLReturnsNoRows without a row,
// ESQLReturnsMoreThanOneRow with more; errors of the server pass on.
pr::db::Value OraQueryGetValue(const std::string& sql, const std::string& field,
                               pr::db::Session& session, const OraParams& params = {});
std::vector<pr::db::Value> OraQueryGetValue(const std::string& sql,
                                            const std::vector<std::string>& fields,
                                            pr::db::Session& session, const OraParams& params = {});

// The trimmed value of the dict_setting row whose id equals the name ignoring letter case;
// empty when there is no such row, several rows or the query fails (it undoes only itself).
// A session that is not connected, or loses its connection, raises its error.
std::string GetDictSetting(pr::db::Session& session, const std::string& settingName);

// Whether the session's user owns a table, view, index, sequence, type, routine or trigger
// of that name (letter case ignored); false when the session is not connected.
bool IsOracleObjectExists(pr::db::Session* session, const std::string& objectName);

// False only when the database answers that it is starting up or shutting down, or when no
// server answers at all; true otherwise (the probe's dummy logon is normally refused).
// Database as for Session::SetLogon: empty is the local default database.
bool IsDatabaseAvailable(const std::string& database = {});

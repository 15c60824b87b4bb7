/*
 * Wraps the session and query types for recurring database chores: running a statement with bound
 * variables, reading exactly one row, reading a setting, testing object ownership and probing
 * whether a server answers. OraQueryOpen binds and executes the statement. Both OraQueryGetValue
 * overloads build on it and enforce the single-row rule; the single-field overload goes through
 * the vector one. The availability probe judges the server by the kind of error a refused
 * connection raises.
 */
#include "SharedCode6/Lib/uOracleDOA.h"

#include "SharedCode6/Lib/libDOA.h"
#include "platform/db/Error.h"

namespace {

constexpr const char* kUnit = "Помилка в функції OraQueryGetValue модуля uOracleDOA: ";

// A logon no real account has: the probe only wants to hear how the server refuses it.
constexpr const char* kProbeLogon = "NOSUCHUSER";

} // namespace

ECantOpenOraQuery::ECantOpenOraQuery() : pr::Error(std::string(kUnit) + "відсутня TOracleQuery") {}
ESQLReturnsNoRows::ESQLReturnsNoRows()
    : pr::Error(std::string(kUnit) + "запит не повертає жодного рядка") {}
ESQLReturnsMoreThanOneRow::ESQLReturnsMoreThanOneRow()
    : pr::Error(std::string(kUnit) + "запит повертає більше одного рядка") {}

// Integers are tested before doubles; every other value falls through to String.
pr::db::VariableType DataTypeOfVariant(const pr::db::Value& value) {
    if (value.IsInt())
        return pr::db::VariableType::Integer;
    if (value.IsDouble())
        return pr::db::VariableType::Float;
    return pr::db::VariableType::String;
}

std::unique_ptr<pr::db::Query> OraQueryOpen(const std::string& sql, pr::db::Session& session,
                                            const OraParams& params) {
    auto query = std::make_unique<pr::db::Query>(session);
    query->SetSQL(sql);
    query->SetDebug(session.Debug());
    // Each variable is declared with its type, then given its value, all before the single
    // Execute.
    for (const OraParam& p : params) {
        query->DeclareVariable(p.Name, p.Type);
        query->SetVariable(p.Name, p.Value);
    }
    query->Execute();
    return query;
}

std::vector<pr::db::Value> OraQueryGetValue(const std::string& sql,
                                            const std::vector<std::string>& fields,
                                            pr::db::Session& session, const OraParams& params) {
    const std::unique_ptr<pr::db::Query> query = OraQueryOpen(sql, session, params);
    // OraQueryOpen either returns a created query or throws, so this guards only against an empty
    // pointer.
    if (!query)
        throw ECantOpenOraQuery();
    if (query->Eof())
        throw ESQLReturnsNoRows();
    std::vector<pr::db::Value> values;
    values.reserve(fields.size());
    // The fields are read while the cursor is on the first row, so the values follow the order of
    // the names; an empty name list yields an empty vector.
    for (const std::string& field : fields)
        values.push_back(query->Field(field));
    // Stepping once more is how a second row is detected; if one exists, the values already read
    // are dropped with the exception.
    query->Next();
    if (!query->Eof())
        throw ESQLReturnsMoreThanOneRow();
    return values;
}

pr::db::Value OraQueryGetValue(const std::string& sql, const std::string& field,
                               pr::db::Session& session, const OraParams& params) {
    // The name is wrapped in a one-element list, so the same row checks apply and front() is its
    // only value.
    return OraQueryGetValue(sql, std::vector<std::string>{field}, session, params).front();
}

std::string GetDictSetting(pr::db::Session& session, const std::string& settingName) {
    pr::db::Query query(session);
    query.SetSQL("select trim(setting_value) as result from dict_setting "
                 "where upper(setting_id) = upper(:setting_name)");
    query.DeclareVariable("setting_name", pr::db::VariableType::String);
    query.SetVariable("setting_name", settingName);
    // A failing statement answers empty, except a NotReachable error, which propagates so that a
    // lost server is not taken for a missing setting.
    try {
        query.Execute();
    } catch (const pr::db::Error& e) {
        if (e.Kind() == pr::db::ErrorKind::NotReachable)
            throw;
        return {};
    }
    // Zero rows and several rows both answer empty. For example, two ids that differ only in
    // letter case both match the upper() comparison and give empty.
    if (query.RowCount() != 1)
        return {};
    return query.Field(0).AsText();
}

bool IsOracleObjectExists(pr::db::Session* session, const std::string& objectName) {
    // A null or disconnected session answers false before any query is built.
    if (!session || !session->Connected())
        return false;
    pr::db::Query query(*session);
    query.SetSQL(R"(select count(1) as v_is_oracle_object_exists
from pg_roles me
where me.rolname = current_user and exists (
  select 1 from pg_class c
   where c.relowner = me.oid and upper(c.relname) = upper(:ORACLE_OBJECT_NAME)
  union all
  select 1 from pg_proc p
   where p.proowner = me.oid and upper(p.proname) = upper(:ORACLE_OBJECT_NAME)
  union all
  select 1 from pg_type t
   where t.typowner = me.oid and t.typrelid = 0 and t.typelem = 0
     and upper(t.typname) = upper(:ORACLE_OBJECT_NAME)
  union all
  select 1 from pg_trigger g join pg_class c on c.oid = g.tgrelid
   where c.relowner = me.oid and not g.tgisinternal
     and upper(g.tgname) = upper(:ORACLE_OBJECT_NAME)))");
    query.DeclareVariable("ORACLE_OBJECT_NAME", pr::db::VariableType::String);
    query.SetVariable("ORACLE_OBJECT_NAME", objectName);
    query.Execute();
    // The outer select reads the one pg_roles row of the current user, so the count is 1 when any
    // catalog branch matches and 0 otherwise.
    return query.Field(0).AsInt() == 1;
}

bool IsDatabaseAvailable(const std::string& database) {
    // The probe logs on with the same name as both user and password; only the kind of error it
    // gets back matters.
    TOracleSessionEx probe;
    probe.SetLogon(kProbeLogon, kProbeLogon, database);
    try {
        probe.Connect();
    } catch (const pr::db::Error& e) {
        // Any refusal other than these two kinds means a server answered, so it counts as
        // available.
        return e.Kind() != pr::db::ErrorKind::NotAvailable &&
               e.Kind() != pr::db::ErrorKind::NotReachable;
    }
    return true;
}

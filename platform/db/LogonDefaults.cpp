/*
 * Works out the database name a logon resolves to. A plain name is used as it stands. A connection
 * string is parsed with libpq for its dbname and user. When that yields no name, libpq's
 * connection defaults supply dbname and then the user. Parsed and default option arrays are held
 * by a unique_ptr that frees them with PQconninfoFree.
 */
#include "platform/db/LogonDefaults.h"

#include <libpq-fe.h>

#include <memory>

namespace pr::db {
namespace {

struct OptionsFree {
    void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

// Empty when the keyword is absent, has no value, or the options are null, as after a failed
// parse.
std::string Value(const Options& options, const char* keyword) {
    for (const PQconninfoOption* o = options.get(); o && o->keyword; ++o)
        if (std::string(o->keyword) == keyword && o->val)
            return o->val;
    return {};
}

bool IsConnectionString(const std::string& text) {
    return text.find('=') != std::string::npos || text.rfind("postgresql://", 0) == 0 ||
           text.rfind("postgres://", 0) == 0;
}

} // namespace

std::string LogonDatabaseName(const std::string& database, const std::string& userName) {
    std::string name = database;
    std::string user = userName;
    if (IsConnectionString(database)) {
        const Options parsed(PQconninfoParse(database.c_str(), nullptr));
        name = Value(parsed, "dbname");
        if (user.empty())
            user = Value(parsed, "user");
    }
    if (!name.empty())
        return name;
    const Options defaults(PQconndefaults());
    name = Value(defaults, "dbname");
    if (!name.empty())
        return name;
    // A user from the caller or from the connection string wins over libpq's default user.
    return user.empty() ? Value(defaults, "user") : user;
}

} // namespace pr::db

#pragma once
#include <string>

namespace pr::db {

// The name of the database a session logs on to with these logon settings (Session::SetLogon),
// found the way libpq finds it: the database named, or the one a connection string names, else
// PGDATABASE, else the user's name (the one given, else PGUSER, else the operating system's).
std::string LogonDatabaseName(const std::string& database, const std::string& userName);

} // namespace pr::db

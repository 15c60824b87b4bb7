/*
 * Reads the inventory of a running cluster through an open, connected session. The constructor
 * checks the session, then ReadDatabaseFiles fills the inherited fields in a fixed order: server
 * facts from one query, tablespace locations from a second, then the files on disk, and finally it
 * disconnects the session. An object built here therefore no longer holds a connection. A role
 * that may not read the server's file settings gets a readable error naming the role instead of
 * the raw database error.
 */
#include "SharedCode6/Class/cDBInformation.h"

#include "SharedCode6/Lib/uOracleDOA.h"
#include "SharedCode6/Util/uUtilites.h"
#include "platform/core/InternalCheck.h"
#include "platform/db/Error.h"
#include "platform/db/Session.h"
#include "platform/text/Format.h"

namespace {

// One row; the column order must match the names passed in ReadServerFacts, whose result is read
// by index 0 to 5.
const char* const kFactsQuery = "select current_database() as db_name,\n"
                                "       current_setting('server_version') as version,\n"
                                "       current_setting('data_directory') as data_directory,\n"
                                "       current_setting('config_file') as config_file,\n"
                                "       current_setting('hba_file') as hba_file,\n"
                                "       current_setting('ident_file') as ident_file";
// pg_tablespace_location gives '' for the built-in tablespaces, so only user tablespaces with a
// real location are listed; ordering by oid keeps the list stable between runs.
const char* const kTablespaceQuery =
    "select pg_tablespace_location(oid) as location from pg_tablespace\n"
    " where pg_tablespace_location(oid) <> '' order by oid";
const char* const kNoSettingsRight =
    "Роль %s не може прочитати розташування файлів сервера БД (data_directory, config_file, "
    "hba_file): потрібне членство в ролі pg_read_all_settings";

// "15.5 (Debian 15.5-1)" -> "15.5"
std::string NumericVersion(const std::string& version) {
    // Cuts at the first character that is neither a digit nor a dot: in "15.5 (Debian 15.5-1)"
    // that is the space at index 4, giving "15.5". A string of only digits and dots stays whole,
    // and one starting with another character gives "".
    const auto end = version.find_first_not_of("0123456789.");
    return version.substr(0, end);
}

} // namespace

TcLiveDBInformation::TcLiveDBInformation(IApplicationParams* messages, pr::db::Session* session)
    : TcClusterDBInformation(messages),
      session_((pr::InternalCheck(session != nullptr), *session)) {
    ReadDatabaseFiles();
}

void TcLiveDBInformation::ReadDatabaseFiles() {
    // Facts come first because they set the data directory; ReadFilesFromDisk runs only after the
    // data directory and tablespaces_ are filled.
    pr::InternalCheck(session_.Connected());
    ReadServerFacts();
    auto query = OraQueryOpen(kTablespaceQuery, session_);
    for (; !query->Eof(); query->Next())
        tablespaces_.push_back(query->Field("location").AsText());
    ReadFilesFromDisk();
    session_.Disconnect();
}

void TcLiveDBInformation::ReadServerFacts() {
    std::vector<pr::db::Value> facts;
    try {
        facts = OraQueryGetValue(
            kFactsQuery,
            {"db_name", "version", "data_directory", "config_file", "hba_file", "ident_file"},
            session_);
    } catch (const pr::db::Error& e) {
        // SQLSTATE 42501 is PostgreSQL's insufficient_privilege, raised when the role may not read
        // those settings; any other database error is rethrown unchanged.
        if (e.SqlState() == "42501")
            throw pr::Error(pr::text::Format(kNoSettingsRight, {session_.UserName()}));
        throw;
    }
    sid_ = facts[0].AsText();
    version_ = NumericVersion(facts[1].AsText());
    // A data directory that comes back empty or relative stops the object here, before any path is
    // built on it.
    oracleHome_ = WithoutSlash(facts[2].AsText());
    pr::InternalCheck(!oracleHome_.empty() && oracleHome_.front() == '/',
                      "Запит на отримання директорії даних сервера не повертає шляху\r\n");
    configFile_ = facts[3].AsText();
    hbaFile_ = facts[4].AsText();
    identFile_ = facts[5].AsText();
    // postgresql.auto.conf always lives at the root of the data directory, whatever config_file
    // says.
    spFile_ = oracleHome_ + "/postgresql.auto.conf";
    express_ = true;
    host_ = GetLocalComputerName();
}

/* The demo's update library: notes in the change journal that the library step ran. */
#include <libpq-fe.h>

#include <stdbool.h>
#include <stddef.h>

bool IsUpdateComplete(const char* user, const char* password, const char* database) {
    const char* const keys[] = {"user", "password", "dbname", NULL};
    const char* const values[] = {user, password, database, NULL};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    bool done = false;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* result =
            PQexec(conn, "insert into change_journal (note) values ('update library step')");
        done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(conn);
    return done;
}

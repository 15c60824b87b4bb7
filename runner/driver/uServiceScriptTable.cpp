/*
 * Supplies the service-script table by identifier. Slot 0 is empty, slot 1 holds "7", the last
 * identifier the loader reads, and slots 2 to 7 each hold a file name, "##" and the script text,
 * which run in that order. The first two scripts move objects the role owns into the krt_index and
 * krt_blob tablespaces and do nothing when that tablespace is absent or the role cannot create in
 * it; the blob move covers tables and materialized views with a bytea column and skips any that
 * fail. After them come a reindex of each owned index that also skips failures, a discard of
 * cached plans, an analyze of owned tables, and a vacuum.
 */
#include "runner/driver/uServiceScriptTable.h"

#include <array>
#include <string_view>

namespace {

// Maintenance of the application's own objects after every run. The scripts work on what
// the logon role owns, move objects only into a tablespace it may create in, and end with a
// commit of their own: they run after the run's final commit or rollback. VACUUM is left to
// the session, which runs it outside a transaction block. No "&" anywhere: the script runner
// scans for substitution variables.
constexpr std::array<std::string_view, 8> kTable = {
    "",
    "7",

    "850_move_index.sql##"
    "do $$\n"
    "declare\n"
    "  target oid;\n"
    "  home oid;\n"
    "  v record;\n"
    "begin\n"
    "  select t.oid into target from pg_tablespace t\n"
    "   where t.spcname = 'krt_index' and has_tablespace_privilege(t.oid, 'CREATE');\n"
    "  if target is null then\n"
    "    return;\n"
    "  end if;\n"
    "  select d.dattablespace into home from pg_database d where d.datname = current_database();\n"
    "  for v in\n"
    "    select n.nspname, i.relname\n"
    "      from pg_index x\n"
    "      join pg_class i on i.oid = x.indexrelid\n"
    "      join pg_class t on t.oid = x.indrelid\n"
    "      join pg_namespace n on n.oid = i.relnamespace\n"
    "     where t.relowner = (select r.oid from pg_roles r where r.rolname = current_user)\n"
    "       and i.relkind = 'i'\n"
    "       and t.relpersistence <> 't'\n"
    "       and n.nspname <> 'pg_toast'\n"
    "       and coalesce(nullif(i.reltablespace, 0), home) <> target\n"
    "     order by n.nspname, i.relname\n"
    "  loop\n"
    "    raise notice '%', v.relname;\n"
    "    execute format('alter index %I.%I set tablespace krt_index', v.nspname, v.relname);\n"
    "  end loop;\n"
    "end\n"
    "$$;\n"
    "commit;\n",

    "851_move_blobfiled_into_other_tablespace.sql##"
    "do $$\n"
    "declare\n"
    "  target oid;\n"
    "  home oid;\n"
    "  v record;\n"
    "begin\n"
    "  select t.oid into target from pg_tablespace t\n"
    "   where t.spcname = 'krt_blob' and has_tablespace_privilege(t.oid, 'CREATE');\n"
    "  if target is null then\n"
    "    return;\n"
    "  end if;\n"
    "  select d.dattablespace into home from pg_database d where d.datname = current_database();\n"
    "  for v in\n"
    "    select n.nspname, c.relname\n"
    "      from pg_class c\n"
    "      join pg_namespace n on n.oid = c.relnamespace\n"
    "     where c.relowner = (select r.oid from pg_roles r where r.rolname = current_user)\n"
    "       and c.relkind in ('r', 'm')\n"
    "       and c.relpersistence <> 't'\n"
    "       and coalesce(nullif(c.reltablespace, 0), home) <> target\n"
    "       and exists (select 1 from pg_attribute a\n"
    "                    where a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped\n"
    "                      and a.atttypid = cast('bytea' as regtype))\n"
    "     order by n.nspname, c.relname\n"
    "  loop\n"
    "    begin\n"
    "      execute format('alter table %I.%I set tablespace krt_blob', v.nspname, v.relname);\n"
    "    exception when others then\n"
    "      null;\n"
    "    end;\n"
    "  end loop;\n"
    "end\n"
    "$$;\n"
    "commit;\n",

    "852_rebuild_all_index.sql##"
    "do $$\n"
    "declare\n"
    "  v record;\n"
    "begin\n"
    "  for v in\n"
    "    select n.nspname, i.relname\n"
    "      from pg_class i\n"
    "      join pg_namespace n on n.oid = i.relnamespace\n"
    "     where i.relowner = (select r.oid from pg_roles r where r.rolname = current_user)\n"
    "       and i.relkind = 'i'\n"
    "       and i.relpersistence <> 't'\n"
    "       and n.nspname <> 'pg_toast'\n"
    "     order by n.nspname, i.relname\n"
    "  loop\n"
    "    begin\n"
    "      execute format('reindex index %I.%I', v.nspname, v.relname);\n"
    "    exception when others then\n"
    "      null;\n"
    "    end;\n"
    "  end loop;\n"
    "end\n"
    "$$;\n"
    "commit;\n",

    "930_obj_recompile.sql##"
    "discard plans;\n",

    "940_analyze_table_rz.sql##"
    "do $$\n"
    "declare\n"
    "  v record;\n"
    "begin\n"
    "  for v in\n"
    "    select n.nspname, c.relname\n"
    "      from pg_class c\n"
    "      join pg_namespace n on n.oid = c.relnamespace\n"
    "     where c.relowner = (select r.oid from pg_roles r where r.rolname = current_user)\n"
    "       and c.relkind in ('r', 'm', 'p')\n"
    "       and c.relpersistence <> 't'\n"
    "     order by n.nspname, c.relname\n"
    "  loop\n"
    "    execute format('analyze %I.%I', v.nspname, v.relname);\n"
    "  end loop;\n"
    "end\n"
    "$$;\n"
    "commit;\n",

    // A database-wide vacuum warns about every shared catalog it may not touch.
    "960_purge_recyclebin.sql##"
    "do $$ begin perform set_config('client_min_messages', 'error', false); end $$;\n"
    "vacuum;\n"
    "reset client_min_messages;\n",
};

} // namespace

// Answers one slot as a string. In the move scripts, a relation in the database's default
// tablespace shows reltablespace 0, so its place is read from pg_database, and objects already in
// the target are left alone. The vacuum script raises client_min_messages to error for the session
// and resets it afterwards.
std::string LoadServiceScriptString(int id) {
    // Identifiers outside 0 to 7 answer an empty string, so a last-identifier entry larger than
    // the table only adds empty reads.
    if (id < 0 || static_cast<std::size_t>(id) >= kTable.size())
        return {};
    // The table holds string views into static storage; the caller gets its own copy.
    return std::string(kTable[static_cast<std::size_t>(id)]);
}

#!/usr/bin/env bash
# The main job: sets up the machine, builds, starts a throwaway local PostgreSQL cluster with
# the demo application schema, builds the demo patch executable, shows its plan (PLAN=1) and
# runs it with -execute, BACKUP= and REPORT=. Prints where the result archive and the backup
# archive are, the report and the version the database reached.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ "${DEMO_SKIP_SETUP:-}" != 1 ]; then
  scripts/setup.sh
  scripts/build.sh
fi

pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
work=$(mktemp -d /tmp/patchrunner-demo.XXXXXX)
chmod 0755 "$work"
as_pg=()
if [ "$(id -u)" -eq 0 ]; then # the server refuses to run as root
  chown postgres "$work"
  as_pg=(runuser -u postgres --)
fi
port=5432
cleanup() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Starting a throwaway PostgreSQL cluster in $work"
"${as_pg[@]}" "$pgbin/initdb" -D "$work/data" -U admin -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
# The administrator on trust, the application with its password.
printf 'local all admin trust\nlocal all all scram-sha-256\n' |
  "${as_pg[@]}" tee "$work/data/pg_hba.conf" >/dev/null
# In the configuration, not on the command line: the backup restarts the server with the
# registry's service commands.
printf "listen_addresses = ''\nunix_socket_directories = '%s'\nport = %s\n" "$work" "$port" |
  "${as_pg[@]}" tee -a "$work/data/postgresql.conf" >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w start >/dev/null

export PGHOST=$work PGPORT=$port
admin() { psql -X -q -v ON_ERROR_STOP=1 -U admin "$@"; }
# The application reads where the cluster's files are for its backup.
admin -d postgres -c "create role demo login password 'demo-password'" \
  -c "grant pg_read_all_settings to demo" -c "create database demo owner demo"
admin -d demo -c "create schema demo authorization demo" -c "set role demo" \
  -f tests/support/app_schema.sql -f demo/schema.sql

# The installed-server key the program looks for, with the service commands of this cluster.
export PATCHRUNNER_REGISTRY=$work/registry.ini
cat >"$PATCHRUNNER_REGISTRY" <<EOF
[SOFTWARE\\Mirelta\\InstalledComponents\\SERVER]
PATH=$(dirname "$pgbin")
DATA=$work/data
SERVICE_STATUS=${as_pg[*]} $pgbin/pg_ctl -D $work/data status
SERVICE_START=${as_pg[*]} $pgbin/pg_ctl -D $work/data -l $work/server.log -w start
SERVICE_STOP=${as_pg[*]} $pgbin/pg_ctl -D $work/data -w -m fast stop
EOF

echo "== Building the demo patch executable"
build/tools/patchbuild --runner build/runner/patchrunner --package build/demo/package \
  --params demo/PatchParams.ini --output build/demo/demo-patch

result=$root/build/demo/result.out
report=$root/build/demo/report.json
backup=$root/build/demo/backup.bkp
# A backup is never written over an existing file.
rm -f "$result" "$report" "$backup"
echo "== What it would do: build/demo/demo-patch -execute build/demo/result.out PLAN=1 BACKUP=build/demo/backup.bkp"
PGDATABASE=demo build/demo/demo-patch -execute "$result" PLAN=1 "BACKUP=$backup" </dev/null

echo
echo "== Running it: build/demo/demo-patch -execute build/demo/result.out BACKUP=build/demo/backup.bkp REPORT=build/demo/report.json"
set +e
PGDATABASE=demo build/demo/demo-patch -execute "$result" "BACKUP=$backup" "REPORT=$report" </dev/null
code=$?
set -e
echo
echo "Exit code: $code"
if [ -f "$result" ]; then
  echo "Result archive: $result"
  unzip -l "$result" | sed -n '4,$p' | head -n -2
else
  echo "No result archive was written."
fi
if [ -f "$backup" ]; then
  echo "Backup archive (the cluster before the run): $backup, $(stat -c '%s bytes, mode %a' "$backup")"
  unzip -l "$backup" | tail -n 4
else
  echo "No backup archive was written."
fi
if [ -f "$report" ]; then
  echo "Report: $report"
  cat "$report"
else
  echo "No report was written."
fi
version=$(admin -d demo -At -c "select setting_value from demo.dict_setting
                                 where setting_id = 'PROGRAM_VERSION_QLAV'")
echo "Reached version: $version"
echo
echo "== Reports after the run (step Upd1.0.0.3\\030_reports.rbz)"
admin -d demo -c "set search_path = demo" \
  -c "select d.dfm_id, d.title, to_char(d.report_date, 'dd.mm.yyyy hh24:mi') as report_date,
             r.report_id, p.pipeline_id, p.pipeline_name, f.folder_name as folder
        from rm_dfm d
        join rm_report r using (dfm_id)
        left join rm_pipeline p using (report_id)
        left join rmfolder_rmdfm l using (dfm_id)
        left join rm_folder f using (folder_id)
       order by 1, 4, 5" \
  -c "select qv.report_id, v.variable_id, v.var_title, v.default_value, qv.caption
        from rm_query_variables qv join rm_variables v using (variable_id) order by 1, 2" \
  -c "select dfm_id, rm_dfm_access_id, role_mask from rm_dfm_access order by 1, 2"
exit "$code"

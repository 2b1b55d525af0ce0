#!/usr/bin/env bash
# ctest's set-up and clean-up of a PostgreSQL server for the tests that need one.
#   postgres-fixture.sh start FILE   starts a throwaway cluster and writes its connection
#                                    string to FILE, unless BQ_PG_CONNECTION already names a
#                                    server or PostgreSQL is not installed (the tests then
#                                    skip, saying why);
#   postgres-fixture.sh stop FILE    stops the cluster FILE names and removes FILE.
set -euo pipefail
action=$1 file=$2
scripts=$(dirname "$0")/../scripts

case $action in
start)
  rm -f "$file" "$file.dir"
  if [ -n "${BQ_PG_CONNECTION:-}" ]; then
    echo "postgres-fixture: using the server given in BQ_PG_CONNECTION"
    exit 0
  fi
  if ! ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1; then
    echo "postgres-fixture: PostgreSQL is not installed: the tests that need it will be skipped (scripts/install-deps.sh installs it)"
    exit 0
  fi
  eval "$("$scripts/start-postgres.sh" --unsynced)"
  echo "$BQ_PG_DIR" >"$file.dir"
  echo "$BQ_PG_CONNECTION" >"$file"
  echo "postgres-fixture: started $BQ_PG_CONNECTION"
  ;;
stop)
  if [ -f "$file.dir" ]; then
    "$scripts/stop-postgres.sh" "$(cat "$file.dir")"
  fi
  rm -f "$file" "$file.dir"
  ;;
esac

#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster of its own for the tests and benchmarks: made in a
# new temporary folder, listening only on a Unix socket in that folder, run by an ordinary
# user (the server refuses root). No system service is started or changed.
# Prints the lines to evaluate: BQ_PG_DIR (the folder, for stop-postgres.sh) and
# BQ_PG_CONNECTION (a libpq connection string for the database "bq"):
#     eval "$(scripts/start-postgres.sh)"
# With --unsynced (the tests' cluster) the server does not wait for the disk (fsync off):
# databases are made and dropped in a fraction of the time, and a crash of the machine, not
# of the server, may lose what the cluster holds. The benchmarks measure a server as shops run it.
set -euo pipefail

durability=()
if [ "${1:-}" = --unsynced ]; then
  durability=(-c fsync=off -c synchronous_commit=off -c full_page_writes=off)
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] && [ -x "$bindir/initdb" ] || { echo "start-postgres: PostgreSQL is not installed (scripts/install-deps.sh)" >&2; exit 1; }

dir=$(mktemp -d /tmp/bq-pg.XXXXXX)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody: "$dir"
  as_owner=(runuser -u nobody --)
fi

"${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U bq --auth=trust --encoding=UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "-k $dir -c listen_addresses='' ${durability[*]}" start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }
"${as_owner[@]}" "$bindir/createdb" -h "$dir" -U bq bq

echo "export BQ_PG_DIR='$dir'"
echo "export BQ_PG_CONNECTION='host=$dir dbname=bq user=bq'"

#!/usr/bin/env bash
# Stops the cluster scripts/start-postgres.sh started in the folder $1 (or $BQ_PG_DIR)
# and removes the folder.
set -euo pipefail

dir=${1:-${BQ_PG_DIR:-}}
[ -n "$dir" ] && [ -d "$dir/data" ] || { echo "stop-postgres: no cluster folder given" >&2; exit 1; }
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner=()
[ "$(id -u)" -ne 0 ] || as_owner=(runuser -u nobody --)
"${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
rm -rf "$dir"

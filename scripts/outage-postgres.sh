#!/usr/bin/env bash
# Takes the cluster scripts/start-postgres.sh started in the folder $1 away for $2 seconds,
# as a head office's server that stops (its sessions ended, no connection taken meanwhile),
# then starts it again as it was.
set -euo pipefail

dir=$1 seconds=$2
[ -d "$dir/data" ] || { echo "outage-postgres: no cluster folder $dir" >&2; exit 1; }
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner=()
[ "$(id -u)" -ne 0 ] || as_owner=(runuser -u nobody --)
"${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
sleep "$seconds"
"${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w start >/dev/null

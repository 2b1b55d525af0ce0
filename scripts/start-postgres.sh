#!/usr/bin/env bash
# Starts a throwaway PostgreSQL cluster of its own for the tests and benchmarks: made in a
# new temporary folder, listening on a Unix socket in that folder, run by an ordinary user
# (the server refuses root). No system service is started or changed.
# Prints the lines to evaluate: BQ_PG_DIR (the folder, for stop-postgres.sh and
# outage-postgres.sh) and BQ_PG_CONNECTION (a libpq connection string for the database "bq",
# as its superuser, over the socket):
#     eval "$(scripts/start-postgres.sh)"
# With --unsynced (the tests' cluster) the server does not wait for the disk (fsync off):
# databases are made and dropped in a fraction of the time, and a crash of the machine, not
# of the server, may lose what the cluster holds. The benchmarks measure a server as shops run it.
# With --tls the cluster also listens on a free TCP port of loopback, with TLS (a certificate
# of its own for "localhost", made with openssl in the folder) and password authentication
# (scram-sha-256) as a shop's stations reach head office's server; it prints BQ_PG_TLS, the
# connection settings for that port, to which a test adds dbname, user and its password file.
# Every setting stands in the cluster's postgresql.conf: `pg_ctl start` starts it as it was.
set -euo pipefail

unsynced=false tls=false
for option in "$@"; do
  case $option in
    --unsynced) unsynced=true ;;
    --tls) tls=true ;;
    *) echo "start-postgres: unknown option $option (--unsynced, --tls)" >&2; exit 2 ;;
  esac
done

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
conf=$dir/data/postgresql.conf
{
  echo "unix_socket_directories = '$dir'"
  echo "listen_addresses = ''"
  if $unsynced; then
    echo "fsync = off"
    echo "synchronous_commit = off"
    echo "full_page_writes = off"
  fi
} >>"$conf"

if $tls; then
  port=
  for candidate in $(shuf -i 20000-40000 -n 50); do
    if ! ss -Htln "sport = :$candidate" | grep -q .; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "start-postgres: no free TCP port found" >&2; exit 1; }
  "${as_owner[@]}" openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=localhost \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$dir/data/server.key" -out "$dir/data/server.crt" >"$dir/openssl.log" 2>&1 \
    || { cat "$dir/openssl.log" >&2; exit 1; }
  chmod 600 "$dir/data/server.key"
  cp "$dir/data/server.crt" "$dir/root.crt"
  {
    echo "listen_addresses = '127.0.0.1'"
    echo "port = $port"
    echo "ssl = on"
    echo "password_encryption = 'scram-sha-256'"
  } >>"$conf"
  # The superuser keeps its socket; every other account comes over TLS with its password.
  printf 'local all all trust\nhostssl all all 127.0.0.1/32 scram-sha-256\n' >"$dir/data/pg_hba.conf"
fi

"${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w start >/dev/null \
  || { cat "$dir/server.log" >&2; exit 1; }
# The socket is named by the port: the TLS cluster's is not the default one.
socket=host=$dir${port:+ port=$port}
"${as_owner[@]}" "$bindir/createdb" -h "$dir" ${port:+-p "$port"} -U bq bq

echo "export BQ_PG_DIR='$dir'"
echo "export BQ_PG_CONNECTION='$socket dbname=bq user=bq'"
if $tls; then
  echo "export BQ_PG_TLS='host=localhost port=$port sslmode=verify-full sslrootcert=$dir/root.crt'"
fi

# PostgreSQL clusters in a folder of their own, for scripts/store-server and the tests' throwaway
# cluster. Sourced, not run. The server programs come from `pg_config --bindir`, never PATH.
# initdb refuses to run as root: run as root, the folder is made over to the unprivileged
# "postgres" user and the programs run as that user.

pg_bindir() { pg_config --bindir; }

# Runs a command as the user that owns the clusters.
pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# pg_init FOLDER [SETTING...]: a new cluster in FOLDER/data whose superuser is "nivora" (whoever
# runs it), reached only through the Unix socket in FOLDER: no TCP address at all. Each SETTING
# ("name = value") goes into its configuration.
pg_init() {
  local folder=$1
  shift
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "no user 'postgres' to run the server as (scripts/setup installs postgresql-15)" >&2
    return 1
  fi
  mkdir -p "$folder"
  if [ "$(id -u)" -eq 0 ]; then chown postgres: "$folder"; fi
  chmod 700 "$folder"
  # Only whoever may enter the folder reaches the socket, so the socket needs no password.
  pg_as_owner "$(pg_bindir)/initdb" -D "$folder/data" -U nivora -A trust -E UTF8 --locale=C >"$folder/initdb.log" 2>&1 || {
    cat "$folder/initdb.log" >&2
    return 1
  }
  {
    echo "listen_addresses = ''"
    echo "unix_socket_directories = '$folder'"
    local setting
    for setting in "$@"; do echo "$setting"; done
  } | pg_as_owner tee -a "$folder/data/postgresql.conf" >/dev/null
}

# pg_start FOLDER: starts the cluster's server (logging to FOLDER/server.log) and waits until it answers.
pg_start() {
  pg_as_owner "$(pg_bindir)/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 start >/dev/null || {
    cat "$1/server.log" >&2 2>/dev/null
    return 1
  }
}

# pg_running FOLDER
pg_running() { [ -d "$1/data" ] && pg_as_owner "$(pg_bindir)/pg_ctl" -D "$1/data" status >/dev/null 2>&1; }

# pg_stop FOLDER [MODE]: stops the server if it runs (MODE: fast by default, immediate for throwaway data).
pg_stop() {
  if [ -f "$1/data/postmaster.pid" ]; then
    pg_as_owner "$(pg_bindir)/pg_ctl" -D "$1/data" -m "${2:-fast}" -w -t 60 stop >/dev/null 2>&1 || true
  fi
}

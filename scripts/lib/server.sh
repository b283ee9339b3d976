# Sourced by the demo and screenshot scripts: starts tavik-server on
# 127.0.0.1 with database DB, its log in LOG, on a free port the client
# accepts (1 to 32767; the system's own picks are 32768 and above).
# Sets server_pid and port.
#   start_server DB LOG
start_server() {
  local db=$1 log=$2 try
  for try in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 12768) ))
    build/src/server/tavik-server --db "$db" --listen "127.0.0.1:$port" >"$log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 100); do
      grep -q 'listening on' "$log" 2>/dev/null && return 0
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  done
  echo "tavik-server did not start:" >&2
  cat "$log" >&2
  return 1
}

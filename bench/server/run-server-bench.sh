#!/usr/bin/env bash
# Server benchmarks, each against a fresh tavik-server on loopback with a
# generated organisation, driven by tavik-load from a separate process:
#   a  idle capacity: 10,000 logged-in clients heartbeating; memory per connection
#   b  fan-out: one presence change to 5,000 online clients, time to the last receiver
#   d  storm: 5,000 clients log in at once for the first time (every password
#      checked in full), each gets a 5,000-person directory; then every
#      connection is cut and all 5,000 come back at once (reconnect storm)
#   e  one login in a 20,000-person directory: time to the last directory record
#   g  fan-out to 5,000 while 2,000 other clients log in for the first time
# Usage: bench/server/run-server-bench.sh [--unpinned] [BUILD_DIR] [a b d e g]
# (configure the build with -DTAVIK_BENCH=ON first). By default the server
# runs on core 0 and the load generator on core 1 (taskset), so a figure
# shows what the server costs on one core; --unpinned lets both roam.
set -euo pipefail
pin_server=(taskset -c 0)
pin_load=(taskset -c 1)
if [ "${1:-}" = --unpinned ]; then
  pin_server=()
  pin_load=()
  shift
fi
build=${1:-build}
shift || true
which=${*:-a b d e}
server=$build/src/server/tavik-server
load=$build/bench/server/tavik-load
populate=$build/bench/server/tavik-bench-populate
work=$(mktemp -d)
trap 'kill -KILL ${spid:-0} 2>/dev/null || true; rm -rf "$work"' EXIT
# One process may hold at most 20,000 open files here: server and load
# generator are separate processes, each well under it.
ulimit -n 20000

start_server() {
  local db=$1
  "${pin_server[@]}" "$server" --db "$db" --listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
  spid=$!
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$work/server.log")
    [ -n "$port" ] && return 0
    sleep 0.1
  done
  echo "server did not start" >&2
  cat "$work/server.log" >&2
  exit 1
}
stop_server() {
  kill -KILL "$spid" 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
}
organisation() { # people
  "$populate" --db "$work/org$1.db" --employees "$1" --departments 50 >/dev/null
  echo "$work/org$1.db"
}

echo "# $(date -u +%FT%TZ) $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), ${pin_server[*]:-unpinned}"
for b in $which; do
  case $b in
  a)
    db=$(organisation 10000)
    start_server "$db"
    "${pin_load[@]}" "$load" --port "$port" --mode idle --clients 10000 --hold 50 --heartbeat 40 --server-pid "$spid"
    stop_server ;;
  b)
    db=$(organisation 5001)
    start_server "$db"
    "${pin_load[@]}" "$load" --port "$port" --mode fanout --clients 5000 --rounds 100 --server-pid "$spid"
    stop_server ;;
  d)
    db=$(organisation 5000)
    start_server "$db"
    "${pin_load[@]}" "$load" --port "$port" --mode storm --clients 5000 --server-pid "$spid"
    stop_server ;;
  e)
    db=$(organisation 20000)
    start_server "$db"
    "${pin_load[@]}" "$load" --port "$port" --mode login --rounds 20
    stop_server ;;
  g)
    db=$(organisation 7001)
    start_server "$db"
    # 5,000 online receive the fan-out while 2,000 others log in for the first time.
    "${pin_load[@]}" "$load" --port "$port" --mode fanout --clients 5000 --rounds 100 --storm 2000 \
      --server-pid "$spid"
    stop_server ;;
  *) echo "unknown benchmark $b" >&2; exit 2 ;;
  esac
done
echo "# done, load average $(cut -d' ' -f1-3 /proc/loadavg)"

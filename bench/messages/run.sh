#!/bin/sh
# Person-to-person messages through a real tavik-server on loopback:
#   bench/messages/run.sh [--unpinned] BUILD_DIR [CLIENTS] [RATE] [SECONDS] [STORM] [FANOUT]
# BUILD_DIR is configured with -DTAVIK_BENCH=ON and built. Each message is
# committed (SQLite, WAL, synchronous=FULL) before it is delivered. The
# server runs on core 0 and the load on core 1 unless --unpinned. STORM
# more accounts (passwords at the full cost) log in while the messages flow.
# FANOUT more clients receive 100 presence rounds (tavik-load's fanout mode,
# the time to the last receiver) while the messages flow.
set -eu
pin_server="taskset -c 0"
pin_load="taskset -c 1"
if [ "${1:-}" = --unpinned ]; then
  pin_server=
  pin_load=
  shift
fi
build=${1:?build directory}
clients=${2:-5000}
rate=${3:-2000}
seconds=${4:-10}
storm=${5:-0}
fanout=${6:-0}
iterations=1000
[ "$storm" -gt 0 ] && iterations=20000
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
ulimit -n 20000 2>/dev/null || true
echo "# $(date -u +%FT%TZ) load average $(cut -d' ' -f1-3 /proc/loadavg), ${pin_server:-unpinned}"
"$build/bench/messages/tavik-bench-messages" --populate --db "$work/bench.db" --employees "$((clients + storm + (fanout > 0 ? fanout + 1 : 0)))" \
  --iterations "$iterations" --full-cost-from "$clients"
$pin_server "$build/src/server/tavik-server" --db "$work/bench.db" --listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 1 200); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the server did not start:"; cat "$work/server.log"; exit 1; }
$pin_load stdbuf -oL "$build/bench/messages/tavik-bench-messages" --port "$port" --clients "$clients" \
  --rate "$rate" --seconds "$seconds" --storm "$storm" >"$work/messages.out" 2>&1 &
messages=$!
if [ "$fanout" -gt 0 ]; then
  # Presence rounds to FANOUT more clients (the accounts after the storm's)
  # from once the senders are in, while the messages flow.
  until grep -q "^logged in" "$work/messages.out"; do
    kill -0 "$messages" 2>/dev/null || { cat "$work/messages.out"; exit 1; }
    sleep 0.05
  done
  $pin_load "$build/bench/server/tavik-load" --port "$port" --mode fanout --first "$((clients + storm))" \
    --clients "$fanout" --rounds 100
fi
wait "$messages" || { cat "$work/messages.out"; exit 1; }
cat "$work/messages.out"
echo "server memory (VmHWM): $(grep VmHWM /proc/$server/status | tr -s ' ')"

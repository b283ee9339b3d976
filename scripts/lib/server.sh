# Sourced by the demo and screenshot scripts: starts tavik-server on
# 127.0.0.1 with database DB, its log in LOG, on a free port the client
# accepts (1 to 32767; the system's own picks are 32768 and above).
# Sets server_pid and port. CONFIG, when given, is the server's INI file
# (the command line's database and address override it).
#   start_server DB LOG [CONFIG]
start_server() {
  local db=$1 log=$2 try
  local config=()
  [ -n "${3:-}" ] && config=(--config "$3")
  for try in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 12768) ))
    build/src/server/tavik-server "${config[@]}" --db "$db" --listen "127.0.0.1:$port" >"$log" 2>&1 &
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

# Starts the FTP server of attachments on 127.0.0.1 serving ROOT to USER with
# PASSWORD, its log in LOG. Sets ftp_pid and ftp_port.
#   start_ftp ROOT USER PASSWORD LOG
start_ftp() {
  local root=$1 user=$2 password=$3 log=$4 fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  /usr/bin/python3 scripts/lib/ftp-peer.py "$root" "$user" "$password" >"$fifo" 2>"$log" &
  ftp_pid=$!
  ftp_port=""
  read -r -t 20 ftp_port <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$ftp_port" ]; then
    echo "the FTP server of attachments did not start:" >&2
    cat "$log" >&2
    return 1
  fi
}

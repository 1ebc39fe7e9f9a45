# Sourced by the browser tests and the web benchmark: a scratch directory removed at exit, and a
# static file server for the site on a free local port.
scratch=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# serve_site DIR: serves DIR and sets site_url once the server answers.
serve_site() {
  local port
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 "$(dirname "${BASH_SOURCE[0]}")/../../tools/serve_site.py" "$1" "$port" >/dev/null 2>&1 &
  server=$!
  site_url="http://127.0.0.1:$port/"
  for _ in $(seq 1 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('$site_url')" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the local web server did not start" >&2
  return 1
}

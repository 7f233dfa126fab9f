#!/usr/bin/env bash
# lumod's signed requests against its front, with keep-alive clients (wrk):
#   - signed GET /v1/evons (a read: signature, route, one read transaction)
#     beside the unsigned one (a 401 before the store: what the front itself
#     serves), at 1, 16 and 64 clients, over plain HTTP and over TLS;
#   - mixed reads and writes, one signed GET to ten signed POSTs of an evon's
#     description, at 64 clients: the write rate, against BEFORE's when given.
#
#   bench/lumod_scale_bench.sh [LUMOD] [BEFORE] [SECONDS]
#       LUMOD defaults to build/normal/bin/lumod; BEFORE is an older lumod
#       (plain HTTP only) to run the plain and mixed loads against, in the
#       same run (optional); SECONDS per run, default 5.
set -euo pipefail
cd "$(dirname "$0")/.."
lumod=${1:-build/normal/bin/lumod}
before=${2:-}
secs=${3:-5}
command -v wrk >/dev/null || { echo "wrk is missing (tools/deps installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/lumod-scale-bench.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A private CA and a certificate for 127.0.0.1.
(
  cd "$work"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
    -out ca.pem -subj /CN=bench-ca -days 2 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout srv.key \
    -out srv.csr -subj /CN=127.0.0.1 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' >ext
  openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 \
    -extfile ext 2>/dev/null
)

ak=BENCH$(openssl rand -hex 6 | tr a-f A-F)
sk=$(openssl rand -hex 20)
(umask 077 && printf '%s:%s\n' "$ak" "$sk" >"$work/users")

# start NAME PROGRAM FLAGS...: starts a lumod, sets $port to its port.
start() {
  local name=$1 prog=$2
  shift 2
  "$prog" --listen 127.0.0.1:0 --state "$work/state-$name" --users "$work/users" "$@" \
    >"$work/out-$name" 2>/dev/null </dev/null &
  pids+=($!)
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^lumod: listening on https\{0,1\}:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' \
      "$work/out-$name")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "lumod $name did not start" >&2; exit 1; }
}

# mac: the signature of the string to sign on stdin (a command substitution
# would drop its closing line breaks).
mac() { openssl dgst -sha1 -hmac "$sk" -binary | base64 | tr '+/' '-_'; }

# The requests of a lumod at host:port, as wrk arguments and a Lua script.
prepare() {
  local host=$1 scheme=$2
  getAuth="Kelto $ak:$(printf 'GET /v1/evons\nHost: %s\n\n' "$host" | mac)"
  local evon='{"name":"bench","mode":"PRIVATE"}' desc='{"desc":"written by the bench"}'
  local evonAuth descAuth
  local sign='%s /v1/evons%s\nHost: %s\nContent-Type: application/json\n\n%s'
  evonAuth="Kelto $ak:$(printf "$sign" POST "" "$host" "$evon" | mac)"
  descAuth="Kelto $ak:$(printf "$sign" POST /bench/desc "$host" "$desc" | mac)"
  local made
  made=$(curl -s -w '%{http_code}' -o /dev/null --cacert "$work/ca.pem" -H "Authorization: $evonAuth" \
    -H 'Content-Type: application/json' --data-binary "$evon" "$scheme://$host/v1/evons")
  [ "$made" = 200 ] || { echo "creating the evon answered $made" >&2; exit 1; }
  cat >"$work/mixed.lua" <<LUA
local n = 0
-- The Host is named here: wrk adds its own only once the script has run.
local read = wrk.format("GET", "/v1/evons", {["Host"] = "$host", ["Authorization"] = "$getAuth"})
local write = wrk.format("POST", "/v1/evons/bench/desc", {["Host"] = "$host",
  ["Authorization"] = "$descAuth", ["Content-Type"] = "application/json"}, '$desc')
request = function()
  n = n + 1
  if n % 11 == 0 then return read end
  return write
end
LUA
}

# run CLIENTS URL [wrk header arguments]: prints "req/s p99".
run() {
  local c=$1 url=$2
  shift 2
  local t=$((c < 8 ? c : 8))
  wrk -t "$t" -c "$c" -d "${secs}s" --latency "$@" "$url" >"$work/wrk" 2>&1
  local rps p99
  rps=$(awk '/^Requests\/sec/ {printf "%d", $2}' "$work/wrk")
  p99=$(awk '$1 == "99%" {print $2}' "$work/wrk")
  local errs
  errs=$(grep -E 'Socket errors|Non-2xx' "$work/wrk" | tr -s ' ' | paste -sd ';' - || true)
  echo "$rps $p99 ${errs:-}"
}

echo "$(nproc) CPUs, load $(cut -d' ' -f1 /proc/loadavg), $lumod, ${secs}s per run"
start plain "$lumod"
plainHost=127.0.0.1:$port
prepare "$plainHost" http
plainAuth=$getAuth
start tls "$lumod" --tls-cert "$work/srv.pem" --tls-key "$work/srv.key"
tlsHost=127.0.0.1:$port
prepare "$tlsHost" https
tlsAuth=$getAuth

echo "| clients | unsigned GET (front) req/s, p99 | signed GET req/s, p99 | signed / front | signed GET over TLS req/s, p99 | TLS / plain |"
echo "|---|---|---|---|---|---|"
for c in 1 16 64; do
  read -r front fp99 _ < <(run "$c" "http://$plainHost/v1/evons")
  read -r signed sp99 serr < <(run "$c" "http://$plainHost/v1/evons" -H "Authorization: $plainAuth")
  read -r tls tp99 terr < <(run "$c" "https://$tlsHost/v1/evons" -H "Authorization: $tlsAuth")
  printf '| %s | %s, %s | %s, %s | %.2fx | %s, %s | %.2fx |\n' "$c" "$front" "$fp99" "$signed" \
    "$sp99" "$(echo "$signed / $front" | bc -l)" "$tls" "$tp99" "$(echo "$tls / $signed" | bc -l)"
  [ -z "$serr$terr" ] || echo "errors in the signed runs: $serr $terr" >&2
done

if [ -n "$before" ]; then
  start before "$before"
  beforeHost=127.0.0.1:$port
  prepare "$beforeHost" http
  echo
  echo "| clients | BEFORE: unsigned GET req/s, p99 | BEFORE: signed GET req/s, p99 |"
  echo "|---|---|---|"
  for c in 1 16 64; do
    read -r front fp99 _ < <(run "$c" "http://$beforeHost/v1/evons")
    read -r signed sp99 _ < <(run "$c" "http://$beforeHost/v1/evons" -H "Authorization: $getAuth")
    printf '| %s | %s, %s | %s, %s |\n' "$c" "$front" "$fp99" "$signed" "$sp99"
  done
fi

# Mixed: one read to ten writes, 64 clients; the write rate is 10/11 of all.
mixed() {
  local name=$1 prog=$2
  start "mixed-$name" "$prog"
  prepare "127.0.0.1:$port" http
  read -r all p99 errs < <(run 64 "http://127.0.0.1:$port/" -s "$work/mixed.lua")
  printf '| %s | %d | %s | %s |\n' "$name" "$((all * 10 / 11))" "$p99" "${errs:-none}"
}
echo
echo "| lumod, 64 clients, 1 read : 10 writes | writes/s | p99 | errors |"
echo "|---|---|---|---|"
mixed this "$lumod"
[ -n "$before" ] && mixed before "$before"
exit 0

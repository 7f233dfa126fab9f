#!/usr/bin/env bash
# lumod under hostile clients:
#   - p99 of a new client's signed GET while IDLE connections sit open
#     sending nothing (goal: <= 50 ms with 2,000);
#   - requests per second of 64 keep-alive clients (wrk), and their errors
#     (a reset shows as a read error; goal: none): signed GETs, which each
#     take a store transaction, and unsigned ones, which the signature check
#     refuses before the store, so they show what the HTTP front itself serves.
#
#   bench/lumod_net_bench.sh [LUMOD] [IDLE] [SAMPLES]
#       LUMOD defaults to build/normal/bin/lumod, IDLE to 2000, SAMPLES to 1000.
set -euo pipefail
cd "$(dirname "$0")/.."
lumod=${1:-build/normal/bin/lumod}
idle=${2:-2000}
samples=${3:-1000}
command -v wrk >/dev/null || { echo "wrk is missing (tools/deps installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/lumod-net-bench.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ak=BENCH$(openssl rand -hex 6 | tr a-f A-F)
sk=$(openssl rand -hex 20)
(umask 077 && printf '%s:%s\n' "$ak" "$sk" >"$work/users")
"$lumod" --listen 127.0.0.1:0 --state "$work/state" --users "$work/users" \
  >"$work/out" 2>/dev/null </dev/null &
pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^lumod: listening on http:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "lumod did not start" >&2; exit 1; }

ulimit -n "$(ulimit -Hn)"
echo "$(nproc) CPUs, $lumod"
python3 bench/lumod_idle.py "$port" "$ak" "$sk" "$idle" "$samples"

# The signature covers no time, so one signed request serves every wrk call.
host=127.0.0.1:$port
mac=$(printf 'GET /v1/evons\nHost: %s\n\n' "$host" | openssl dgst -sha1 -hmac "$sk" -binary |
  base64 | tr '+/' '-_')
load() { # name, then wrk's header arguments
  local name=$1
  shift
  echo "64 clients keep-alive, $name:"
  wrk -t 8 -c 64 -d 10s --latency "$@" -H "X-Reqid: benchloadclient1" "http://$host/v1/evons" |
    sed -n '/Latency Distribution/,$p'
}
load "signed GET /v1/evons" -H "Authorization: Kelto $ak:$mac"
load "unsigned GET /v1/evons (401)"

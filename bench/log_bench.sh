#!/usr/bin/env bash
# The log search over a large answer: klumoctl's peak memory and wall time
# against curl fetching the same body, side by side, at 10,000 and 100,000
# records. A small local server (python3) answers every request.
#   bench/log_bench.sh [build-dir]      (default build/normal; it must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
bin=$build/bin/klumoctl
[ -x "$bin" ] || { echo "build $bin first" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

cat >"$work/server.py" <<'PY'
import http.server, sys, os
bodies = {}
for n in sys.argv[2:]:
    bodies[n] = open(os.path.join(sys.argv[1], n + ".json"), "rb").read()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = b"[]"
        if "/logs/search" in self.path:
            size = self.path.split("size=")[1].split("&")[0]
            body = bodies[size]
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *a):
        pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()
PY

sizes=(10000 100000)
for n in "${sizes[@]}"; do
  python3 - "$work/$n.json" "$n" <<'PY'
import json, sys
path, n = sys.argv[1], int(sys.argv[2])
recs = [{"instance_id": "i-%d" % (i % 7), "message": "2016-10-17 08:00:%02d INFO request %d served in %d ms" % (i % 60, i, i % 97),
         "timestamp": "2016-10-17T08:00:%02d.%03dZ" % (i % 60, i % 1000), "type": "stdout"} for i in range(n)]
open(path, "w").write(json.dumps({"records": recs}, separators=(",", ":")))
PY
done

python3 "$work/server.py" "$work" "${sizes[@]}" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
url=http://127.0.0.1:$port
printf '{"lumo-controller":"%s"}' "$url" >"$work/hosts.json"

export HOME=$work KLUMOCTL_STORE_KEY=bench-store-key!
k() { "$bin" --hosts_config "$work/hosts.json" "$@"; }
k login AK SK >/dev/null

echo "| records | body bytes | klumoctl peak RSS | RSS / body | klumoctl wall | curl wall | klumoctl CPU | curl CPU |"
echo "|---|---|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  body=$(stat -c %s "$work/$n.json")
  q="from=&instance_id=&keyword=&size=$n&to=&type="
  /usr/bin/time -f "%M" -o "$work/rss" "$bin" --hosts_config "$work/hosts.json" log app v1 -r z0 --size "$n" >/dev/null
  rss_kb=$(cat "$work/rss")
  hyperfine -N --warmup 3 --runs 20 --export-json "$work/h.json" \
    "curl -s -o /dev/null $url/v1/evons/app/releases/v1/regions/z0/logs/search?$q" \
    "$bin --hosts_config $work/hosts.json log app v1 -r z0 --size $n" >/dev/null 2>&1
  # Wall time is the median (a busy machine makes the mean jumpy); CPU time
  # is user plus system, the part that does not wait for the server.
  read -r curl_ms k_ms curl_cpu k_cpu < <(python3 -c "
import json; r = json.load(open('$work/h.json'))['results']
cpu = lambda x: (x['user'] + x['system']) * 1000
print('%.1f %.1f %.1f %.1f' % (r[0]['median'] * 1000, r[1]['median'] * 1000, cpu(r[0]), cpu(r[1])))")
  python3 -c "
body, rss = $body, $rss_kb * 1024
print('| $n | %d | %.1f MB | %.2f | $k_ms ms | $curl_ms ms | $k_cpu ms | $curl_cpu ms |' % (body, rss / 1e6, rss / body))"
done

#!/usr/bin/env bash
# The log search over a large answer: klumoctl's peak memory and wall time
# against curl fetching the same body, side by side in one hyperfine run, at
# 10,000, 100,000 and 1,000,000 records, the answer written compact and in a
# pretty layout (a space after every ":" and ","); then the JSON forms of
# --show at 100,000 records. A small local server (python3) answers.
#   bench/log_bench.sh [build-dir]      (default build/normal; it must be built)
# BASELINE=/path/to/another/klumoctl adds that program to every comparison
# and checks that both print the same bytes in all four forms.
# SIZES="10000 100000" runs fewer sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/normal}
bin=$build/bin/klumoctl
[ -x "$bin" ] || { echo "build $bin first" >&2; exit 1; }
baseline=${BASELINE:-}
read -r -a sizes <<<"${SIZES:-10000 100000 1000000}"

work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The answer is chosen by the size asked for and, through the keyword, the
# layout ("pretty" or anything else for compact).
cat >"$work/server.py" <<'PY'
import http.server, sys, os
from urllib.parse import urlparse, parse_qs
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def do_GET(self):
        body = b"[]"
        if "/logs/search" in self.path:
            q = parse_qs(urlparse(self.path).query, keep_blank_values=True)
            layout = "pretty" if q["keyword"][0] == "pretty" else "compact"
            with open(os.path.join(sys.argv[1], "%s-%s.json" % (q["size"][0], layout)), "rb") as f:
                body = f.read()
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

for n in "${sizes[@]}"; do
  python3 - "$work" "$n" <<'PY'
import json, sys
work, n = sys.argv[1], int(sys.argv[2])
recs = [{"instance_id": "i-%d" % (i % 7), "message": "2016-10-17 08:00:%02d INFO request %d served in %d ms" % (i % 60, i, i % 97),
         "timestamp": "2016-10-17T08:00:%02d.%03dZ" % (i % 60, i % 1000), "type": "stdout"} for i in range(n)]
for layout, seps in (("compact", (",", ":")), ("pretty", (", ", ": "))):
    with open("%s/%d-%s.json" % (work, n, layout), "w") as f:
        f.write(json.dumps({"records": recs}, separators=seps))
PY
done

python3 "$work/server.py" "$work" >"$work/port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
url=http://127.0.0.1:$port
printf '{"lumo-controller":"%s"}' "$url" >"$work/hosts.json"

export HOME=$work KLUMOCTL_STORE_KEY=bench-store-key!
"$bin" --hosts_config "$work/hosts.json" login AK SK >/dev/null

# The median peak RSS of three runs, in KiB.
peak() {
  for _ in 1 2 3; do /usr/bin/time -f "%M" -o "$work/rss" "$@" >/dev/null; cat "$work/rss"; done | sort -n | sed -n 2p
}

# compare LABEL BODY-FILE ARGS...: one hyperfine run of curl, klumoctl and
# the baseline; wall time is the median (a busy machine makes the mean
# jumpy), CPU is user plus system over all threads.
compare() {
  local label=$1 file=$2 n=$3 keyword=$4; shift 4
  local body q runs
  body=$(stat -c %s "$file")
  q="from=&instance_id=&keyword=$keyword&size=$n&to=&type="
  runs=$(( n >= 1000000 ? 10 : 20 ))
  local cmds=("curl -s -o /dev/null $url/v1/evons/app/releases/v1/regions/z0/logs/search?$q"
              "$bin --hosts_config $work/hosts.json log app v1 -r z0 --size $n -k $keyword $*")
  # A baseline with the general 64 MiB limit refuses the largest answers.
  local base=$baseline
  [ "$body" -gt 67108864 ] && base=
  [ -n "$base" ] && cmds+=("$base --hosts_config $work/hosts.json log app v1 -r z0 --size $n -k $keyword $*")
  hyperfine -N --warmup 2 --runs "$runs" --export-json "$work/h.json" "${cmds[@]}" >/dev/null 2>&1
  local rss base_rss=0
  rss=$(peak "$bin" --hosts_config "$work/hosts.json" log app v1 -r z0 --size "$n" -k "$keyword" "$@")
  [ -n "$base" ] && base_rss=$(peak "$base" --hosts_config "$work/hosts.json" log app v1 -r z0 --size "$n" -k "$keyword" "$@")
  python3 - "$work/h.json" "$label" "$body" "$rss" "$base_rss" "$baseline" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
label, body, rss, base_rss = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) * 1024, int(sys.argv[5]) * 1024
asked = sys.argv[6] != ""
ms = lambda x: x["median"] * 1000
cpu = lambda x: (x["user"] + x["system"]) * 1000
row = "| %s | %.1f MB | %.1f MB | %.2f | %.1f ms | %.1f ms | %.2fx | %.0f / %.0f ms |" % (
    label, body / 1e6, rss / 1e6, rss / body, ms(r[1]), ms(r[0]), ms(r[1]) / ms(r[0]), cpu(r[1]), cpu(r[0]))
if len(r) > 2:
    row += " %.1f ms, %.2fx, %.1f MB |" % (ms(r[2]), ms(r[2]) / ms(r[0]), base_rss / 1e6)
elif asked:
    row += " (over its limit) |"
print(row, flush=True)
PY
}

head="| answer | body | peak RSS | RSS / body | klumoctl wall | curl wall | ratio | CPU klumoctl / curl |"
sep="|---|---|---|---|---|---|---|---|"
[ -n "$baseline" ] && head+=" baseline wall, ratio, peak |" && sep+="---|"
echo "$head"; echo "$sep"
for n in "${sizes[@]}"; do
  for layout in compact pretty; do
    compare "$n $layout" "$work/$n-$layout.json" "$n" "$layout"
  done
done
n=100000
if [ -f "$work/$n-compact.json" ]; then
  for show in json bunyan; do
    compare "$n compact, --show $show" "$work/$n-compact.json" "$n" compact --show "$show"
  done
  # Every form prints the same bytes whatever the layout, and as the baseline does.
  for show in simple detail json bunyan; do
    sums=""
    for prog in "$bin" $baseline; do
      for layout in compact pretty; do
        sums+="$("$prog" --hosts_config "$work/hosts.json" log app v1 -r z0 --size $n -k $layout --show $show | md5sum | cut -c1-32) "
      done
    done
    same=$(tr ' ' '\n' <<<"$sums" | sed '/^$/d' | sort -u | wc -l)
    echo "--show $show: md5 $sums$([ "$same" = 1 ] && echo '(all equal)' || echo 'DIFFER')"
  done
fi

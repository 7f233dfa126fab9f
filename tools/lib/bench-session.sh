# bench_session BUILD_DIR: a lumod of that build on loopback with one user,
# logged in, and one evon registered, for scripts that run klumoctl against a
# controller (tools/bench, tools/code-order). Sets work (a temporary folder
# the caller's trap removes with bench_session_end), url, port, ak, sk and
# k (klumoctl with its hosts file); exports HOME and KLUMOCTL_STORE_KEY.
bench_session() {
  local build=$1
  work=$(mktemp -d /tmp/klumo-bench.XXXXXX)
  lumod_pid=""
  ak=BENCH$(openssl rand -hex 6 | tr a-f A-F)
  sk=$(openssl rand -hex 20)
  (umask 077 && printf '%s:%s\n' "$ak" "$sk" >"$work/users")
  "$build/bin/lumod" --listen 127.0.0.1:0 --state "$work/state" --users "$work/users" \
    >"$work/lumod.out" 2>"$work/lumod.log" </dev/null &
  lumod_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^lumod: listening on http:\/\/127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/lumod.out")
    [ -n "$port" ] && break
    kill -0 "$lumod_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "lumod did not start:" >&2; cat "$work/lumod.log" >&2; return 1; }
  url=http://127.0.0.1:$port
  printf '{"lumo-controller": "%s"}\n' "$url" >"$work/hosts.json"

  mkdir -p "$work/home"
  export HOME=$work/home
  unset LOCALAPPDATA APPDATA HOMEDRIVE HOMEPATH http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy
  KLUMOCTL_STORE_KEY=$(openssl rand -hex 8)
  export KLUMOCTL_STORE_KEY
  k="$build/bin/klumoctl --hosts_config $work/hosts.json"
  $k login "$ak" "$sk" >/dev/null
  $k register bench-app -d "one evon for list" >/dev/null
}

# Stops the session's lumod and removes its folder.
bench_session_end() {
  if [ -n "${lumod_pid:-}" ]; then kill -TERM "$lumod_pid" 2>/dev/null || true; wait "$lumod_pid" 2>/dev/null || true; fi
  [ -n "${work:-}" ] && rm -rf "$work"
}

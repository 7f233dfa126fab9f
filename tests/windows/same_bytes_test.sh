#!/usr/bin/env bash
# klumoctl.exe under Wine and the Linux klumoctl, each against its own lumod
# on loopback, through one user's session: the same standard output, the same
# standard error (after the date and time prefix and the request id, which
# differ by nature) and the same exit status, command by command.
#   same_bytes_test.sh EXE LINUX_BUILD WINEPREFIX
set -uo pipefail
exe=$1 linux=$2 prefix=$3
wine=/usr/lib/wine/wine64
# Without the Linux build (tools/test windows alone, in a fresh clone) there
# is nothing to compare with: the test says so and counts as skipped (77).
if [ ! -x "$linux/bin/lumod" ] || [ ! -x "$linux/bin/klumoctl" ]; then
  echo "skipped: the Linux build ($linux) has no lumod or klumoctl; tools/test normal makes them"
  exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# lumod on a port of its own choosing; its first line names the address.
start_lumod() {  # start_lumod NAME -> sets url
  local dir=$work/$1
  mkdir -p "$dir/state"
  "$linux/bin/lumod" --listen 127.0.0.1:0 --state "$dir/state" --user AK:SK --settle-ms 0 \
    >"$dir/lumod.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    url=$(sed -n 's/^lumod: listening on \(http[^ ]*\).*/\1/p' "$dir/lumod.out")
    [ -n "$url" ] && return 0
    sleep 0.05
  done
  echo "lumod did not start: $(cat "$dir/lumod.out")"
  exit 1
}

start_lumod linux
linux_url=$url
start_lumod windows
windows_url=$url
printf '{"lumo-controller": "%s"}' "$linux_url" >"$work/linux/hosts.json"
printf '{"lumo-controller": "%s"}' "$windows_url" >"$work/windows/hosts.json"
mkdir -p "$work/linux/home" "$work/windows/spec dir 张三" "$work/linux/spec dir 张三"
win_path() { WINEDEBUG=-all WINEPREFIX=$prefix "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
win_hosts=$(win_path "$work/windows/hosts.json")
win_exe=$(win_path "$exe")
win_store='C:\users\'"$(id -un)"'\AppData\Local/klumoctl/conf'
escaped() { printf '%s' "$1" | sed 's/[\\.*^$#[]/\\&/g'; }
win_spec=$(win_path "$work/windows/spec dir 张三")
# The Windows store lives in the shared prefix: a run stopped before its
# logout leaves it logged in, and the next run's first command would differ.
rm -f "$prefix/drive_c/users/$(id -un)/AppData/Local/klumoctl/conf/.digestauth"

# Wine sets its own LOCALAPPDATA, so each side's store folder is the default
# one of its system: the HOME form on Linux, the prefix's AppData on Windows.
run_linux() {
  (cd "$work/linux" && env -i PATH=/usr/bin:/bin HOME="$work/linux/home" TZ=UTC \
     KLUMOCTL_STORE_KEY=0123456789abcdef "$linux/bin/klumoctl" --hosts_config hosts.json "$@")
}
run_windows() {
  (cd "$work/windows" && env WINEDEBUG=-all WINEPREFIX="$prefix" TZ=UTC \
     KLUMOCTL_STORE_KEY=0123456789abcdef "$wine" "$exe" --hosts_config "$win_hosts" "$@")
}
# What differs between any two runs: the date prefix of an error line, the
# request id, the ids lumod gives what it creates and the minutes and seconds
# of their times (the hour stays, so a zone that differs still shows).
normalise() {
  sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##; s#Request ID: [A-Za-z0-9_-]+#Request ID: R#g
          s#\b[0-9a-f]{16}\b#ID#g; s#([0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}):[0-9]{2}:[0-9]{2}#\1:MM:SS#g'
}

failures=0
step=0
compare() {  # compare STDIN_TEXT -- ARGS (the spec folder as @SPEC)
  local input=$1
  shift 2
  local largs=() wargs=() a
  for a in "$@"; do
    largs+=("${a//@SPEC/$work/linux/spec dir 张三}")
    wargs+=("${a//@SPEC/$win_spec}")
  done
  step=$((step + 1))
  local lo=$work/l.$step.out le=$work/l.$step.err wo=$work/w.$step.out we=$work/w.$step.err ls ws
  printf '%s' "$input" | run_linux "${largs[@]}" >"$lo" 2>"$le"
  ls=$?
  printf '%s' "$input" | run_windows "${wargs[@]}" >"$wo" 2>"$we"
  ws=$?
  # The texts that differ by system: the program's own path (it names the
  # tool in usage texts), the spec folder and the store folder, and the
  # separator that joins the spec folder to its file.
  local f
  for f in "$lo" "$le"; do
    sed -i "s#$work/linux/spec dir 张三#@SPEC#g; s#$linux/bin/klumoctl#klumoctl#g; s#$work/linux/home/.klumoctl#@STORE#g" "$f"
  done
  for f in "$wo" "$we"; do
    sed -i "s#$(escaped "$win_spec")\\\\lumo.yaml#@SPEC/lumo.yaml#g; s#$(escaped "$win_spec")#@SPEC#g; s#$(escaped "$win_exe")#klumoctl#g; s#$(escaped "$win_store")#@STORE#g" "$f"
  done
  if ! cmp -s <(normalise <"$lo") <(normalise <"$wo") || ! cmp -s <(normalise <"$le") <(normalise <"$we") ||
     [ "$ls" != "$ws" ]; then
    failures=$((failures + 1))
    echo "DIFFERS: klumoctl $* (status $ls vs $ws)"
    diff <(normalise <"$lo"; echo "-- stderr"; normalise <"$le") <(normalise <"$wo"; echo "-- stderr"; normalise <"$we") |
      head -20
  else
    echo "same: klumoctl $* (status $ls, $(wc -c <"$lo") bytes out)"
  fi
}

compare "" -- list
compare "" -- login -u AK -p SK
compare $'AK\nSK\n' -- login
compare "" -- login AK SK
compare "" -- register app1 --desc "第一个 evon"
compare "" -- register app1 -d "第一个 evon" -m ünïcode
compare "" -- register app2 --description "第一个 evon"
compare "" -- register app1
compare "" -- list
compare "" -- help register
compare "" -- attach app1 --region z0
compare "" -- release --mkconfig "@SPEC"
sed -i 's/you-evon-name/app1/; s/you-app:1.0/app1:1.0/' "$work/linux/spec dir 张三/lumo.yaml" \
  "$work/windows/spec dir 张三/lumo.yaml"
compare "" -- release --config "@SPEC"
compare "" -- release app1
compare "" -- deploy app1 v1 --region z0 --expect 2
compare "" -- deploy app1
compare "" -- instance app1
compare "" -- log app1 v1
compare "" -- unregister nosuch
compare "" -- flavor
compare "" -- region
compare "" -- logout
compare "" -- logout
compare "" -- list

if [ "$failures" -ne 0 ]; then
  echo "$failures of $step commands differ"
  exit 1
fi
echo "all $step commands gave the same bytes"

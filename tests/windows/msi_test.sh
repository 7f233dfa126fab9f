#!/usr/bin/env bash
# The Windows installer under Wine, in a prefix of the test's own: install,
# a session as a user runs one (the exe found on the PATH, login stored under
# the key made at install), an upgrade that keeps the key, and an uninstall
# that leaves nothing but the credentials: the user's file and the
# installation's key that reads it.
#   msi_test.sh BUILD_DIR WINE PREFIX
set -uo pipefail
build=$1 wine=$2 prefix=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export WINEDEBUG=-all WINEPREFIX=$prefix
rm -rf "$prefix"
"$wine" wineboot -i >/dev/null 2>&1

for v in 0.0.1 0.0.2; do
  bash "$source_dir/cmake/windows/make_msi.sh" "$build" "$work/klumoctl-$v.msi" "$v" || fail "no MSI $v"
done
win() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
top="$prefix/drive_c/Program Files/klumoctl"
key_file="$top/etc/klumoctl/store.key"
creds="$prefix/drive_c/users/$(id -un)/AppData/Local/klumoctl/conf/.digestauth"
path_value() {
  "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH 2>/dev/null | tr -d '\r'
}
# As a user types it in cmd.exe, from a folder of their own.
as_user() { (cd "$work" && "$wine" cmd /c "cd /d C:\\ && $*" 2>&1 | tr -d '\r'); }

"$wine" msiexec /i "$(win "$work/klumoctl-0.0.1.msi")" /qn || fail "msiexec /i status $?"
for f in bin/klumoctl.exe share/tzdata/asia share/powershell/klumoctl.ps1 README.md LICENSE.txt VERSION.txt; do
  [ -f "$top/$f" ] || fail "not installed: $f"
done
key=$(cat "$key_file" 2>/dev/null)
[[ $key =~ ^[A-Za-z0-9_-]{16}$ ]] || fail "the store key made at install is '$key'"
[[ $(path_value) == *'C:\Program Files\klumoctl\bin\'* ]] || fail "PATH: $(path_value)"
[ -z "$(find "$top" -name '*store-key*')" ] || fail "the key maker was installed"

printf '{"lumo-controller": "http://127.0.0.1:1"}' >"$work/hosts.json"
hosts=$(win "$work/hosts.json")
out=$(as_user klumoctl --version)
[ "$out" = "Kelto lumo command-line tool, version:  $(cat "$top/VERSION.txt" | tr -d '\r')" ] || fail "--version: $out"
# A controller that cannot be reached does not fail a login: the pair is stored.
out=$(as_user klumoctl --hosts_config "$hosts" login AK SK)
[ "$out" = "login success" ] || fail "login: $out"
[ -s "$creds" ] || fail "no credential file after login"
# The next command reads the pair back with the installation's key.
out=$(as_user klumoctl --hosts_config "$hosts" list)
[[ $out == *'dial tcp 127.0.0.1:1: connect: connection refused'* ]] || fail "list: $out"

# An upgrade replaces the program and keeps the key, so the pair stays
# readable. Wine's removal of the PATH entry leaves its separator behind,
# and Wine's cmd.exe stops searching at the empty entry that makes (Windows
# skips it): from here on the program is named by its full path.
"$wine" msiexec /i "$(win "$work/klumoctl-0.0.2.msi")" /qn || fail "upgrade status $?"
[ "$(cat "$key_file" 2>/dev/null)" = "$key" ] || fail "the upgrade changed the store key"
[ "$(path_value | grep -o 'C:\\Program Files\\klumoctl\\bin' | wc -l)" = 1 ] || fail "PATH: $(path_value)"
installed() { (cd "$work" && "$wine" 'C:\Program Files\klumoctl\bin\klumoctl.exe' "$@" 2>&1 | tr -d '\r'); }
out=$(installed --hosts_config "$hosts" list)
[[ $out == *'connection refused'* ]] || fail "list after the upgrade: $out"

"$wine" msiexec /x "$(win "$work/klumoctl-0.0.2.msi")" /qn || fail "msiexec /x status $?"
left=$(cd "$top" && find . | sort | tr '\n' ' ')
[ "$left" = ". ./etc ./etc/klumoctl ./etc/klumoctl/store.key " ] || fail "left after uninstall: $left"
[ "$(cat "$key_file")" = "$key" ] || fail "the uninstall changed the key"
[[ $(path_value) != *klumoctl* ]] || fail "PATH after uninstall: $(path_value)"
[ -s "$creds" ] || fail "the uninstall took the user's credentials"
# Installed again, it reads the pair stored before.
"$wine" msiexec /i "$(win "$work/klumoctl-0.0.2.msi")" /qn || fail "second install status $?"
out=$(installed --hosts_config "$hosts" list)
[[ $out == *'connection refused'* ]] || fail "list after installing again: $out"
"$wine" msiexec /x "$(win "$work/klumoctl-0.0.2.msi")" /qn || fail "second msiexec /x status $?"
echo "MSI ok: installed, used, upgraded and installed again with its key, removed"

#!/usr/bin/env bash
# The ZIP a Windows user unpacks: klumoctl.exe, which needs no DLL but the
# system's and carries its version record and manifest, its version, README,
# licence, PowerShell completion and time-zone database, and never a store
# key.
#   zip_test.sh BUILD_DIR VERSION_TEXT
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null)
zip=$(ls "$work"/klumoctl-*-windows-x86_64.zip)
unzip -q "$zip" -d "$work/unpacked"
top=$(ls -d "$work"/unpacked/klumoctl-*)
fail() { echo "$*"; exit 1; }
for f in bin/klumoctl.exe VERSION.txt README.md LICENSE.txt share/tzdata/asia share/tzdata/windowsZones.xml \
         share/powershell/klumoctl.ps1; do
  [ -f "$top/$f" ] || fail "missing $f"
done
# The licence file carries the notice of each library linked into the exe.
for lib in curl libyaml howardhinnant-date simdjson mingw-w64-x86-64-dev; do
  grep -qx "======== $lib ========" "$top/LICENSE.txt" || fail "LICENSE.txt has no notice of $lib"
done
[ "$(cat "$top/VERSION.txt")" = "$version" ] || fail "VERSION.txt says $(cat "$top/VERSION.txt")"
[ -z "$(find "$top" -name 'store.key')" ] || fail "a store key is in the package"
# Only DLLs every Windows has.
dlls=$(x86_64-w64-mingw32-objdump -p "$top/bin/klumoctl.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort)
for d in $dlls; do
  case $d in
    advapi32.dll|bcrypt.dll|crypt32.dll|kernel32.dll|msvcrt.dll|ole32.dll|shell32.dll|user32.dll|ws2_32.dll|winhttp.dll|secur32.dll|iphlpapi.dll|normaliz.dll|wldap32.dll) ;;
    *) fail "klumoctl.exe needs $d" ;;
  esac
done
# The PowerShell completer, for the exe by either name, knows every command.
ps1=$top/share/powershell/klumoctl.ps1
grep -qxF "Register-ArgumentCompleter -Native -CommandName 'klumoctl', 'klumoctl.exe' -ScriptBlock {" "$ps1" ||
  fail "klumoctl.ps1 registers no completer"
for cmd in apply attach deploy flavor image instance list log login logout pull push region register \
           release unapply unregister help; do
  grep -qxF "        '$cmd' = @{" "$ps1" || fail "klumoctl.ps1 has no table for $cmd"
done
# The version record Explorer shows and the manifest Windows reads: paths of
# any length, Windows 10 and later, run as the user.
resources=$(x86_64-w64-mingw32-windres -i "$top/bin/klumoctl.exe" -O rc)
for want in '"ProductVersion", "'"$version"'"' '"FileVersion", "'"$version"'"' \
            '"OriginalFilename", "klumoctl.exe"' \
            '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>' \
            '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>' \
            '<requestedExecutionLevel level=""asInvoker"" uiAccess=""false""/>'; do
  grep -qF -- "$want" <<<"$resources" || fail "klumoctl.exe's resources lack $want"
done
echo "package ok: $(basename "$zip"), DLLs: $(echo $dlls)"

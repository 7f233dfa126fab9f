#!/usr/bin/env bash
# Builds the two Debian packages, klumoctl and lumod, and checks what each
# holds: its program and manual page (klumoctl's completions, lumod's units
# and settings file), the copyright file and changelog, no store key (each
# machine makes its own in postinst), one version for the package and the
# program, dependencies on only what its program links, and lintian clean of
# errors and warnings, with the build's version and with the other form (a
# Debian revision, or none). Then, as root, installs both in a root of their
# own (deb_root.sh) and runs the service there as its unit does.
#   deb_test.sh BUILD_DIR PACKAGE_VERSION VERSION_TEXT
set -euo pipefail
build=$1 package_version=$2 version_text=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/klumo-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Both packages of one version into $work/$1 (the build's version unless a
# second argument names another).
make_debs() {
  local out=$work/$1 args=()
  [ $# -gt 1 ] && args=(-D "CPACK_PACKAGE_VERSION=$2")
  (cd "$build" && cpack -G DEB -B "$out" "${args[@]}" >"$work/cpack-$1.log" 2>&1) ||
    { cat "$work/cpack-$1.log" >&2; exit 1; }
}
make_debs own
if [[ $package_version == *-* ]]; then other=${package_version%-*}; else other=$package_version-1; fi
make_debs other "$other"
client=$(ls "$work"/own/klumoctl_*.deb) server=$(ls "$work"/own/lumod_*.deb)

# Errors and warnings fail, in both forms of the version: a Debian revision
# changes what lintian asks of the changelog.
for set in own other; do
  if ! lintian --fail-on error,warning --tag-display-limit 0 "$work/$set"/*.deb >"$work/lintian-$set.log" 2>&1; then
    fail "lintian reports for the $set version:"$'\n'"$(grep -E '^[EW]:' "$work/lintian-$set.log" || cat "$work/lintian-$set.log")"
  fi
done
got=$(dpkg-deb -c "$work"/other/lumod_*.deb | awk '{print $6}' | grep '/changelog' || true)
if [[ $other == *-* ]]; then want=./usr/share/doc/lumod/changelog.Debian.gz; else want=./usr/share/doc/lumod/changelog.gz; fi
[ "$got" = "$want" ] || fail "version $other has the changelog $got, want $want"

contents() { dpkg-deb -c "$1" | awk '{print $6}'; }
expect_files() { # deb, files...
  local listing; listing=$(contents "$1")
  for f in "${@:2}"; do grep -qxF "$f" <<<"$listing" || fail "$(basename "$1") lacks $f"; done
  grep -q '_CPack_Packages\|/tmp' <<<"$listing" && fail "$(basename "$1") holds staging paths"
  grep -q 'store.key' <<<"$listing" && fail "$(basename "$1") ships a store key"
  grep -q '\.[18]$' <<<"$listing" && fail "$(basename "$1") has a manual page not compressed"
  return 0
}
expect_files "$client" ./usr/bin/klumoctl ./usr/share/man/man1/klumoctl.1.gz \
  ./usr/share/bash-completion/completions/klumoctl ./usr/share/zsh/vendor-completions/_klumoctl \
  ./usr/share/fish/vendor_completions.d/klumoctl.fish ./usr/share/doc/klumoctl/copyright \
  ./usr/share/doc/klumoctl/changelog.gz
expect_files "$server" ./usr/bin/lumod ./usr/share/man/man8/lumod.8.gz ./lib/systemd/system/lumod.service \
  ./lib/systemd/system/lumod-backup.service ./lib/systemd/system/lumod-backup.timer \
  ./etc/lumod/lumod.conf ./usr/share/doc/lumod/copyright ./usr/share/doc/lumod/changelog.gz
grep -q lumod <<<"$(contents "$client")" && fail "the klumoctl package holds lumod's files"
grep -q 'klumoctl$\|klumoctl\.' <<<"$(contents "$server")" && fail "the lumod package holds klumoctl's files"

for deb in "$client" "$server"; do
  got=$(dpkg-deb -f "$deb" Version)
  [ "$got" = "$package_version" ] || fail "$(basename "$deb"): version $got, want $package_version"
done
# The client depends on no library of the server; the server recommends the
# Engine and the proxy it drives.
depends=$(dpkg-deb -f "$client" Depends)
grep -qE 'sqlite|httplib|boost' <<<"$depends" && fail "klumoctl depends on the server's libraries: $depends"
[ "$(dpkg-deb -f "$server" Recommends)" = "docker.io, haproxy" ] ||
  fail "lumod recommends '$(dpkg-deb -f "$server" Recommends)'"
grep -q 'libsqlite3' <<<"$(dpkg-deb -f "$server" Depends)" || fail "lumod does not depend on libsqlite3"

dpkg-deb -x "$client" "$work/client"
dpkg-deb -x "$server" "$work/server"
got=$("$work/client/usr/bin/klumoctl" --version)
[ "$got" = "Kelto lumo command-line tool, version:  $version_text" ] ||
  fail "the packaged program prints $(printf %q "$got")"
# Relocations read-only and bound at start, as dpkg-buildflags' hardening asks.
# (Each listing is read whole: grep -q ending a pipe early would fail it.)
for bin in "$work/client/usr/bin/klumoctl" "$work/server/usr/bin/lumod"; do
  grep -q 'FLAGS.*BIND_NOW' <<<"$(readelf -d "$bin")" || fail "$(basename "$bin") is not linked with -z now"
  grep -q GNU_RELRO <<<"$(readelf -lW "$bin")" || fail "$(basename "$bin") has no RELRO segment"
  grep -q ' U __[a-z]*_chk@' <<<"$(nm -D "$bin")" || fail "$(basename "$bin") calls no fortified function"
done
# No part of klumoctl, nor a library it loads, builds the standard streams at
# start (an <iostream> anywhere does): they and the classic locale they build
# are half a megabyte of every command's memory (doc/performance.md).
for lib in "$work/client/usr/bin/klumoctl" $(ldd "$work/client/usr/bin/klumoctl" | awk '$3 ~ /^\// {print $3}'); do
  # libstdc++ defines them; the system's libdate-tz, which a build without
  # tools/linux-deps links, cannot be helped.
  case $lib in */libstdc++.so* | */libdate-tz.so*) continue ;; esac
  grep -q '_ZNSt8ios_base4InitC1Ev' <<<"$(nm -D "$lib")" &&
    fail "$(basename "$lib") builds the standard streams when klumoctl starts"
done

# The copyright files carry the licence of each library linked into the
# program: libyaml into klumoctl, libcurl and the date library's tz into both
# when they are not the system's shared ones.
grep -qxF 'Files: libyaml/*' "$work/client/usr/share/doc/klumoctl/copyright" || fail "klumoctl's copyright lacks libyaml's licence"
grep -qxF 'Files: libyaml/*' "$work/server/usr/share/doc/lumod/copyright" && fail "lumod's copyright names libyaml, which it does not link"
for p in client/usr/bin/klumoctl server/usr/bin/lumod; do
  if ! grep -q 'NEEDED.*libcurl' <<<"$(readelf -d "$work/$p")"; then
    grep -qxF 'Files: libcurl/*' "$work/${p%%/*}/usr/share/doc/$(basename "$p")/copyright" ||
      fail "$(basename "$p")'s copyright lacks libcurl's licence"
  fi
  if ! grep -q 'NEEDED.*libdate-tz' <<<"$(readelf -d "$work/$p")"; then
    grep -qxF 'Files: date/*' "$work/${p%%/*}/usr/share/doc/$(basename "$p")/copyright" ||
      fail "$(basename "$p")'s copyright lacks the date library's licence"
  fi
done

dpkg-deb -e "$client" "$work/control"
[ "$(stat -c %a "$work/control/postinst")" = 755 ] || fail "postinst is not executable"
grep -qx 'key=/etc/klumoctl/store.key' "$work/control/postinst" ||
  fail "postinst does not make the key in /etc"
dpkg-deb -e "$server" "$work/server-control"
[ "$(cat "$work/server-control/conffiles")" = /etc/lumod/lumod.conf ] ||
  fail "lumod's conffiles: $(cat "$work/server-control/conffiles")"

# klumoctl's maintainer scripts, pointed at a scratch key.
key=$work/root/etc/klumoctl/store.key
for s in postinst postrm; do
  sed "s|^key=.*|key=$key|" "$work/control/$s" >"$work/$s"
done
sh "$work/postinst" configure
made=$(cat "$key")
[[ $made =~ ^[A-Za-z0-9_-]{16}$ ]] || fail "postinst made no 16-character key: $(printf %q "$made")"
[ "$(stat -c %a "$key")" = 644 ] || fail "the key is not readable by every user"
sh "$work/postinst" configure
[ "$(cat "$key")" = "$made" ] || fail "postinst replaced an existing key"
sh "$work/postrm" remove
[ -f "$key" ] || fail "a remove (not a purge) deleted the key"
sh "$work/postrm" purge
[ -e "$key" ] && fail "a purge left the key"

# Both packages installed, the service run and both removed, in a root of
# their own: an overlay on this system's, in a mount and network namespace
# that end with the run, so the machine itself is left as it was.
if [ "$(id -u)" = 0 ]; then
  unshare --mount --net --propagation private bash "$here/deb_root.sh" "$work" "$client" "$server" ||
    fail "the installed packages failed (above)"
else
  echo "not root: the installation in a root of its own is left out"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package checks passed"

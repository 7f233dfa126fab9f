#!/usr/bin/env bash
# Builds the Debian package and checks what it holds: the programs, the
# compressed manual page, the completion, the copyright file and changelog
# under /usr, no store key (each machine makes its own in postinst), a postinst
# that makes one once in /etc, one version for the package and the program,
# and no error from lintian.
#   deb_test.sh BUILD_DIR PACKAGE_VERSION VERSION_TEXT
set -euo pipefail
build=$1 package_version=$2 version_text=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/klumo-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/out/*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/klumoctl ./usr/bin/lumod ./usr/share/man/man1/klumoctl.1.gz \
         ./usr/share/bash-completion/completions/klumoctl ./usr/share/zsh/vendor-completions/_klumoctl \
         ./usr/share/fish/vendor_completions.d/klumoctl.fish ./usr/share/doc/klumoctl/copyright \
         ./usr/share/doc/klumoctl/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -q 'store.key' <<<"$contents" && fail "the package ships a store key"
grep -q '_CPack_Packages\|/tmp' <<<"$contents" && fail "the package holds staging paths"

grep -qxF ./usr/share/man/man1/klumoctl.1 <<<"$contents" && fail "the manual page is not compressed"

got=$(dpkg-deb -f "$deb" Version)
[ "$got" = "$package_version" ] || fail "package version $got, want $package_version"
dpkg-deb -x "$deb" "$work/unpacked"
got=$("$work/unpacked/usr/bin/klumoctl" --version)
[ "$got" = "Kelto lumo command-line tool, version:  $version_text" ] ||
  fail "the packaged program prints $(printf %q "$got")"

# The copyright file carries the licence of each library linked into the
# programs: libyaml always, libcurl when it is not the system's shared one.
copyright=$work/unpacked/usr/share/doc/klumoctl/copyright
grep -qxF 'Files: libyaml/*' "$copyright" || fail "the copyright file lacks libyaml's licence"
if ! readelf -d "$work/unpacked/usr/bin/klumoctl" | grep -q 'NEEDED.*libcurl'; then
  grep -qxF 'Files: libcurl/*' "$copyright" || fail "the copyright file lacks libcurl's licence"
fi

# Errors only: a warning (lumod has no manual page of its own) does not fail.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  fail "lintian reports errors:"$'\n'"$(grep '^E:' "$work/lintian.log" || cat "$work/lintian.log")"
fi

dpkg-deb -e "$deb" "$work/control"
[ "$(stat -c %a "$work/control/postinst")" = 755 ] || fail "postinst is not executable"
grep -qx 'key=/etc/klumoctl/store.key' "$work/control/postinst" ||
  fail "postinst does not make the key in /etc"

# The maintainer scripts, pointed at a scratch key.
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

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package checks passed"

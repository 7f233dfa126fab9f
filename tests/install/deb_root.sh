#!/usr/bin/env bash
# The packages as an administrator meets them, in a root of their own: an
# overlay on this system's root in a private mount and network namespace
# (deb_test.sh starts it under unshare), so that dpkg, the lumod user and
# the service's port touch nothing outside. Inside it: install both
# packages, check the unit with systemd-analyze, start lumod as the unit
# does (its user, environment file, umask and command line, read from the
# installed unit; there is no systemd to start it here), run a klumoctl
# session and a backup as the backup unit does, then remove and purge, and
# nothing of either package may be left.
#   deb_root.sh WORK CLIENT_DEB SERVER_DEB          (as root, in the namespaces)
#   deb_root.sh --inside WORK CLIENT_DEB SERVER_DEB (in the new root)
set -euo pipefail
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the installed packages failed" >&2
    exit 1
  fi
}

# A key of the unit: the value of its line KEY=, the last one given.
unit_value() { sed -n "s/^$2=//p" "$1" | tail -n 1; }

# Runs the command line of a unit's ExecStart as systemd would: as its User
# and Group with their groups, in the environment of its EnvironmentFile
# (where $VAR splits into words), under its UMask, in a clean environment.
run_as_unit() { # unit, output file; the process id in $unit_pid
  local unit=$1 user group envfile umask exec
  user=$(unit_value "$unit" User) group=$(unit_value "$unit" Group)
  envfile=$(unit_value "$unit" EnvironmentFile) umask=$(unit_value "$unit" UMask)
  exec=$(unit_value "$unit" ExecStart)
  envfile=${envfile#-}
  setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs \
    env -i PATH=/usr/bin:/bin HOME="$(getent passwd "$user" | cut -d: -f6)" LOGNAME="$user" \
    sh -c 'if [ -n "$1" ] && [ -f "$1" ]; then set -a; . "$1"; set +a; fi; umask "$2"; eval "exec $3"' \
    _ "$envfile" "${umask:-0022}" "$exec" >"$2" 2>&1 &
  unit_pid=$!
}

if [ "$1" != --inside ]; then
  work=$1
  root=$work/root
  mkdir -p "$root"
  mount -t tmpfs tmpfs "$root"
  mkdir -p "$root/upper" "$root/overlay" "$root/merged"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$root/upper,workdir=$root/overlay" "$root/merged"
  new=$root/merged
  mount -t proc proc "$new/proc"
  mount --rbind /dev "$new/dev"
  mount --rbind /sys "$new/sys"
  mount -t tmpfs tmpfs "$new/run"
  mount -t tmpfs tmpfs "$new/tmp"
  mkdir -p "$new$work"
  mount --bind "$work" "$new$work"
  ip link set lo up
  # The new root has a /tmp of its own, which may hide this script's folder:
  # it runs from the work folder, which is there.
  cp "$0" "$work/deb_root.sh"
  chroot "$new" bash "$work/deb_root.sh" --inside "$@" || failures=$((failures + 1))
  # What is left in the overlay is what the packages and their scripts
  # changed: dpkg's own records aside, nothing may name either package.
  left=$(cd "$root/upper" && find . -mindepth 1 \( -path ./var/lib/dpkg -o -path ./var/log -o \
    -path ./var/cache -o -path ./tmp -o -path ./run -o -path ./root -o -path "./${work#/}" \) -prune -o \
    \( -iname '*lumod*' -o -iname '*klumoctl*' \) -print)
  [ -z "$left" ] || fail "the purge left:"$'\n'"$left"
  for f in passwd group shadow gshadow; do
    [ -f "$root/upper/etc/$f" ] && grep -n 'lumod' "$root/upper/etc/$f" && fail "the purge left lumod in /etc/$f"
  done
  finish
  exit 0
fi

work=$2 client=$3 server=$4
export DEBIAN_FRONTEND=noninteractive
# Rebuilding the manual page index takes longer than the rest together.
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections
dpkg -i "$client" "$server" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log" >&2; exit 1; }

# What the service runs with.
getent passwd lumod >/dev/null || fail "no lumod user"
grep -qw docker <<<"$(id -nG lumod)" || fail "lumod is not in the docker group: $(id -nG lumod)"
[ "$(stat -c '%U:%G %a' /etc/lumod/users)" = "lumod:lumod 600" ] ||
  fail "/etc/lumod/users is $(stat -c '%U:%G %a' /etc/lumod/users)"
[ "$(stat -c '%U:%G %a' /var/lib/lumod)" = "lumod:lumod 750" ] ||
  fail "/var/lib/lumod is $(stat -c '%U:%G %a' /var/lib/lumod)"
[ -s /etc/klumoctl/store.key ] || fail "klumoctl's postinst made no store key"
grep -q '^ /etc/lumod/lumod.conf ' <<<"$(dpkg-query -W -f '${Conffiles}\n' lumod)" || fail "lumod.conf is no conffile"
units=(/lib/systemd/system/lumod.service /lib/systemd/system/lumod-backup.service /lib/systemd/system/lumod-backup.timer)
if ! systemd-analyze verify "${units[@]}" >"$work/verify.log" 2>&1 || [ -s "$work/verify.log" ]; then
  fail "systemd-analyze verify:"$'\n'"$(cat "$work/verify.log")"
fi
man -w lumod >/dev/null 2>&1 || fail "man finds no page for lumod"

# The administrator adds a user; lumod starts as the unit starts it.
echo 'AK-PKG:package-secret' >>/etc/lumod/users
run_as_unit /lib/systemd/system/lumod.service "$work/lumod.out"
lumod_pid=$unit_pid
for _ in $(seq 200); do
  grep -qs 'listening on' "$work/lumod.out" && break
  kill -0 "$lumod_pid" 2>/dev/null || break
  sleep 0.05
done
grep -q '^lumod: listening on http://127.0.0.1:3214 with 1 user, state in /var/lib/lumod$' "$work/lumod.out" ||
  fail "lumod did not start as the unit does:"$'\n'"$(cat "$work/lumod.out")"
grep -q 'warning' "$work/lumod.out" && fail "lumod warns at start: $(cat "$work/lumod.out")"
[ "$(stat -c %U /var/lib/lumod/lumod.db)" = lumod ] || fail "the database is not lumod's"
[ "$(stat -c %a /var/lib/lumod/lumod.db)" = 600 ] || fail "the database is mode $(stat -c %a /var/lib/lumod/lumod.db)"

# A developer's session with the packaged klumoctl.
home=$(mktemp -d)
session() { env -i HOME="$home" PATH=/usr/bin:/bin klumoctl --local "$@"; }
while IFS='|' read -r args want; do
  read -r -a words <<<"$args"
  got=$(session "${words[@]}" 2>&1) || true
  [[ $got == *"$want"* ]] || fail "klumoctl $args: $(printf %q "$got"), want it to hold $(printf %q "$want")"
done <<'SESSION'
login AK-PKG package-secret|login success
register pkgapp -d packaged|Registering evon pkgapp...
list|pkgapp
region|z0
SESSION

# The backup unit's command, as it runs it, beside the serving lumod.
run_as_unit /lib/systemd/system/lumod-backup.service "$work/backup.out"
wait "$unit_pid" || fail "the backup unit's command failed: $(cat "$work/backup.out")"
[ "$(stat -c '%U %a' /var/backups/lumod/lumod.db 2>&1)" = "lumod 600" ] ||
  fail "the backup is $(stat -c '%U %a' /var/backups/lumod/lumod.db 2>&1)"
[ "$(sqlite3 /var/backups/lumod/lumod.db 'SELECT name FROM evons')" = pkgapp ] ||
  fail "the backup does not hold the evon"
session logout >/dev/null 2>&1 || true

kill -TERM "$lumod_pid"
wait "$lumod_pid" || fail "lumod ended with status $? on SIGTERM: $(cat "$work/lumod.out")"

# Installing again (as an upgrade does) keeps the administrator's settings,
# users and state, and takes the user out of no group it was put in or not.
echo '# changed by the administrator' >>/etc/lumod/lumod.conf
gpasswd -d lumod docker >/dev/null
dpkg -i "$client" "$server" >"$work/dpkg-again.log" 2>&1 || { cat "$work/dpkg-again.log" >&2; fail "a second dpkg -i failed"; }
grep -qx '# changed by the administrator' /etc/lumod/lumod.conf || fail "a second installation replaced lumod.conf"
grep -qx 'AK-PKG:package-secret' /etc/lumod/users || fail "a second installation replaced the users"
[ "$(stat -c '%U:%G %a' /etc/lumod/users)" = "lumod:lumod 600" ] || fail "a second installation changed the users file's mode"
[ -s /var/lib/lumod/lumod.db ] || fail "a second installation lost the state"
grep -qw docker <<<"$(id -nG lumod)" && fail "a second installation put lumod back in the docker group"

# A removal keeps the settings, the users and the state; a purge keeps nothing.
dpkg -r lumod klumoctl >"$work/dpkg-remove.log" 2>&1 || { cat "$work/dpkg-remove.log" >&2; fail "dpkg -r failed"; }
[ -e /usr/bin/lumod ] && fail "a removal left /usr/bin/lumod"
[ -e /usr/bin/klumoctl ] && fail "a removal left /usr/bin/klumoctl"
for kept in /etc/lumod/lumod.conf /etc/lumod/users /var/lib/lumod/lumod.db /etc/klumoctl/store.key; do
  [ -e "$kept" ] || fail "a removal (not a purge) deleted $kept"
done
dpkg -P lumod klumoctl >"$work/dpkg-purge.log" 2>&1 || { cat "$work/dpkg-purge.log" >&2; fail "dpkg -P failed"; }
getent passwd lumod && fail "a purge left the lumod user"
getent group lumod && fail "a purge left the lumod group"
finish

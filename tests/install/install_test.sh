#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs what got installed: the
# programs, the store key (made once, never replaced), the manual pages, the
# bash, zsh and fish completions, and lumod's units and settings file.
#   install_test.sh BUILD_DIR VERSION_TEXT
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/klumo-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_eq() { # what, got, want
  if [ "$2" != "$3" ]; then fail "$1"$'\n'"  got:  $(printf %q "$2")"$'\n'"  want: $(printf %q "$3")"; fi
}

# As the README says to install: stripped, without the build's debugging data.
cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log"

for f in bin/klumoctl bin/lumod share/man/man1/klumoctl.1.gz share/bash-completion/completions/klumoctl \
         share/zsh/vendor-completions/_klumoctl share/fish/vendor_completions.d/klumoctl.fish \
         share/doc/klumoctl/copyright share/doc/klumoctl/changelog.gz share/man/man8/lumod.8.gz \
         share/doc/lumod/copyright share/doc/lumod/changelog.gz lib/systemd/system/lumod.service \
         lib/systemd/system/lumod-backup.service lib/systemd/system/lumod-backup.timer etc/lumod/lumod.conf; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/klumoctl" ] && [ -x "$prefix/bin/lumod" ] || fail "the programs are not executable"

key_file=$prefix/etc/klumoctl/store.key
key=$(cat "$key_file")
[[ $key =~ ^[A-Za-z0-9_-]{16}$ ]] || fail "store key is not 16 key characters: $(printf %q "$key")"
expect_eq "store key mode" "$(stat -c %a "$key_file")" 644
for p in klumoctl lumod; do
  readelf -S "$prefix/bin/$p" | grep -q '\.debug_' && fail "bin/$p is installed with debugging data"
done
# The manifest lists what the install made, the key included, so that the
# installation can be removed by it; a key kept from before is not listed.
grep -qxF "$key_file" "$build/install_manifest.txt" || fail "the install manifest lacks the store key"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
expect_eq "store key after a second install" "$(cat "$key_file")" "$key"
grep -qxF "$key_file" "$build/install_manifest.txt" && fail "a second install lists the key it kept"

# The installed program, found on PATH as a user runs it, prints the same
# texts as the one in the build tree.
run_as_user() { env -i HOME="$work/home" PATH="$1:/usr/bin:/bin" klumoctl "${@:2}"; }
mkdir -p "$work/home"
expect_eq "--version" "$(run_as_user "$prefix/bin" --version)" \
  "Kelto lumo command-line tool, version:  $version"
installed_help=$(run_as_user "$prefix/bin" --help)
expect_eq "--help of the installed program" "$installed_help" "$(run_as_user "$build/bin" --help)"
[[ $installed_help == *"Usage:"$'\n'"  klumoctl <command> [flags]"* ]] || fail "--help has no usage line"

# The manual page renders and documents every command that help lists.
page=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/klumoctl.1.gz" 2>"$work/man.err")
[ -s "$work/man.err" ] && fail "man reports: $(cat "$work/man.err")"
for cmd in $(sed -n 's/^  \([a-z]\+\)  .*/\1/p' <<<"$installed_help"); do
  [[ $page == *"klumoctl $cmd"$'\n'* ]] || fail "the manual page has no section for $cmd"
done
[[ $page == *"--hosts_config"* || $page == *"--local"* ]] && fail "the manual page shows a hidden flag"
# ENVIRONMENT names every variable the program reads: those the sources look
# up by name, and the proxy variables they hand to libcurl.
src_dir=$(cd "$(dirname "$0")/../.." && pwd)
environment=${page#*$'\n'ENVIRONMENT$'\n'}
environment=${environment%%$'\n'FILES$'\n'*}
read_vars=$({ grep -rhoE '(getenv|lookupEnv)\("[A-Za-z_]+"\)' "$src_dir/src"
              grep -rhoE 'Variable = "[A-Z_]+"' "$src_dir/src"
              grep -rhoE '"[A-Za-z]+_(proxy|PROXY)"' "$src_dir/src/shell"; } |
            grep -oE '"[A-Za-z_]+"' | tr -d '"' | sort -u)
[ -n "$read_vars" ] || fail "no variable found in the sources"
for v in $read_vars; do
  [[ $environment == *"$v"* ]] || fail "the manual page's ENVIRONMENT lacks $v"
done

# lumod's page renders and describes every flag that lumod --help lists.
lumod_page=$(MANWIDTH=100 man --warnings -l "$prefix/share/man/man8/lumod.8.gz" 2>"$work/man8.err")
[ -s "$work/man8.err" ] && fail "man reports on lumod.8: $(cat "$work/man8.err")"
lumod_flags=$(sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p' <<<"$("$prefix/bin/lumod" --help)")
[[ $lumod_flags == --listen$'\n'*$'\n'--help ]] || fail "lumod --help lists no flags: $(printf %q "$lumod_flags")"
for flag in $lumod_flags; do
  # A flag with an argument is followed by it, one without by the line's end.
  [[ $lumod_page == *$'\n       '"$flag "* || $lumod_page == *$'\n       '"$flag"$'\n'* ||
     $lumod_page == *$'\n       -h, '"$flag"$'\n'* ]] ||
    fail "lumod.8 has no entry for $flag"
done
[[ $lumod_page == *$'\n       backup [--state DIR] FILE\n'* ]] || fail "lumod.8 has no entry for backup"

# The completion script registers itself and completes from the tree.
completion=$prefix/share/bash-completion/completions/klumoctl
expect_eq "complete -p" "$(bash --norc -c "source '$completion' && complete -p klumoctl")" \
  "complete -o default -F _klumoctl klumoctl"
complete_words() { # the words of a command line, the last being completed
  bash --norc -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
    _klumoctl; echo "${COMPREPLY[*]}"' _ "$completion" "$@"
}
while IFS='|' read -r line want; do
  read -r -a words <<<"$line"
  [[ $line == *' ' ]] && words+=("")
  expect_eq "completion of '$line'" "$(complete_words "${words[@]}")" "$want"
done <<'CASES'
klumoctl dep|deploy
klumoctl re|region register release
klumoctl --version lo|log login logout
klumoctl deploy --re|--region
klumoctl deploy -|--all -a --expect -e --help -h --id -i --region -r
klumoctl deploy --|--all --expect --help --id --region
klumoctl --|--help --version
klumoctl deploy --region z0 --e|--expect
klumoctl release --config |
klumoctl deploy app1 |
klumoctl help rel|release
klumoctl log --show |simple detail json bunyan
klumoctl log app --show d|detail
klumoctl log app --type |stdout stderr 0
klumoctl log app --type std|stdout stderr
CASES

# zsh finds the function on its fpath; what it offers, with zsh's own
# functions replaced by ones that print the candidates (zsh filters them by
# the typed prefix itself).
zsh_dir=$prefix/share/zsh/vendor-completions
expect_eq "zsh registration" \
  "$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -d "$2/zcompdump"; print -r -- $_comps[klumoctl]' _ "$zsh_dir" "$work")" \
  "_klumoctl"
zsh_offers() {
  zsh -f -c '_describe() { local a=${@[-1]}; print -r -- "${(@)${(@P)a}%%:*}" }
    compadd() { print -r -- "${(@P)2}" }
    _files() { print -r -- FILES }
    words=("${(@)argv[2,-1]}"); CURRENT=$#words; source "$1"' _ "$zsh_dir/_klumoctl" "$@"
}
# fish answers with its own completion engine, in a folder with one file.
mkdir -p "$work/cwd" && touch "$work/cwd/notes.txt"
fish_offers() {
  (cd "$work/cwd" && fish --no-config -c 'source $argv[1]; complete -C $argv[2] | string replace -r "\t.*" "" | string join " "' \
    "$prefix/share/fish/vendor_completions.d/klumoctl.fish" "$*")
}
while IFS='|' read -r line zsh_want fish_want; do
  read -r -a words <<<"$line"
  [[ $line == *' ' ]] && words+=("")
  expect_eq "zsh completion of '$line'" "$(zsh_offers "${words[@]}")" "$zsh_want"
  expect_eq "fish completion of '$line'" "$(fish_offers "${words[@]}")" "$fish_want"
done <<'CASES'
klumoctl dep|apply attach deploy flavor image instance list log login logout pull push region register release unapply unregister help|deploy
klumoctl deploy --re|--all -a --expect -e --help -h --id -i --region -r|--region
klumoctl deploy --region z0 --e|--all -a --expect -e --help -h --id -i --region -r|--expect
klumoctl help rel|apply attach deploy flavor image instance list log login logout pull push region register release unapply unregister help|release
klumoctl log --show |simple detail json bunyan|bunyan detail json simple
klumoctl log app --show d|simple detail json bunyan|detail
klumoctl log app --type |stdout stderr 0|0 stderr stdout
klumoctl deploy --region |FILES|notes.txt
klumoctl deploy app |FILES|notes.txt
CASES

if [ "$failures" -ne 0 ]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "install checks passed"

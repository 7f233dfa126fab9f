#!/usr/bin/env bash
# Builds klumoctl's Windows installer with Debian's msitools: what the ZIP
# holds, under Program Files\klumoctl, bin\ on the system PATH, and the
# installation's store key made at install time (when missing) by
# klumoctl-store-key.exe, run from the MSI itself and never installed.
# Uninstalling removes the program and the PATH entry. The key stays, as the
# Debian package keeps it when removed: the users' credential files stay
# too, and a later installation must read them.
#   make_msi.sh BUILD_DIR OUT.msi VERSION
# VERSION: the product version, at most three numbers ("0.0.0" when none).
set -euo pipefail
build=$1 out=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
# The ZIP's content: everything but the build tree's own store key.
# The program's own component and the files beside it (as the ZIP takes
# them), but not the step that makes a store key in the staging folder.
cmake --install "$build" --prefix "$stage" --component klumoctl --strip >/dev/null
cmake --install "$build" --prefix "$stage" --component Unspecified --strip >/dev/null
[ -f "$build/bin/klumoctl-store-key.exe" ] || { echo "make_msi.sh: no klumoctl-store-key.exe in $build/bin" >&2; exit 1; }
cp "$build/bin/klumoctl-store-key.exe" "$work/"
# wixl reads its sources by paths relative to where it runs.
out=$(realpath -m "$out")
cd "$work"

# Element ids: letters, digits, "_" and "." only.
id_of() { printf '%s' "$1" | tr -c 'A-Za-z0-9_.' '_'; }
files_of() {  # files_of DIR PREFIX: a File element for each file in DIR
  local f
  for f in "$stage/$1"/*; do
    [ -f "$f" ] || continue
    echo "            <File Id=\"$(id_of "$2.$(basename "$f")")\" Name=\"$(basename "$f")\" Source=\"${f#"$work/"}\"/>"
  done
}

cat >"$work/klumoctl.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="klumoctl" Language="1033" Version="$version" Manufacturer="Kelto"
           UpgradeCode="f05b89b3-f4d0-4b04-90e5-0faf594bf7ee">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Kelto lumo command-line tool" Manufacturer="Kelto"/>
    <MajorUpgrade DowngradeErrorMessage="A newer klumoctl is already installed."/>
    <Media Id="1" Cabinet="klumoctl.cab" EmbedCab="yes"/>
    <Binary Id="StoreKeyHelper" SourceFile="klumoctl-store-key.exe"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="klumoctl">
          <Component Id="TopFiles" Guid="eeab93e1-4da7-473d-b5ac-ea6796601add" Win64="yes">
$(files_of . top)
          </Component>
          <Directory Id="BINDIR" Name="bin">
            <Component Id="Program" Guid="a04e5976-12fc-4e43-89ec-2916c0ff36c1" Win64="yes">
              <File Id="klumoctl.exe" Name="klumoctl.exe" Source="stage/bin/klumoctl.exe" KeyPath="yes"/>
            </Component>
          </Directory>
          <Directory Id="SHAREDIR" Name="share">
            <Directory Id="TZDIR" Name="tzdata">
              <Component Id="TimeZones" Guid="d1faa924-41ae-403c-be26-50135ae0d4e5" Win64="yes">
$(files_of share/tzdata tz)
              </Component>
            </Directory>
            <Directory Id="PSDIR" Name="powershell">
              <Component Id="Completion" Guid="7735061d-a370-4a98-bd93-f14049423838" Win64="yes">
$(files_of share/powershell ps)
              </Component>
            </Directory>
          </Directory>
          <Directory Id="ETCDIR" Name="etc">
            <Directory Id="KEYDIR" Name="klumoctl">
              <Component Id="StoreKeyPlace" Guid="33fc6e04-fdb2-461b-8fa6-3efb22616b5a" Win64="yes">
                <CreateFolder/>
              </Component>
            </Directory>
          </Directory>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
      <ComponentRef Id="TopFiles"/>
      <ComponentRef Id="Program"/>
      <ComponentRef Id="TimeZones"/>
      <ComponentRef Id="Completion"/>
      <ComponentRef Id="StoreKeyPlace"/>
    </Feature>
  </Product>
</Wix>
WXS
wixl -a x64 -o "$out" klumoctl.wxs

# What wixl 0.101 does not write itself, added to its tables.
idt() {  # idt TABLE COLUMNS TYPES KEYS ROW...: one table imported
  local table=$1 cols=$2 types=$3 keys=$4
  shift 4
  { printf '%s\r\n%s\r\n%s\r\n' "$cols" "$types" "$keys"; printf '%s\r\n' "$@"; } >"$work/$table.idt"
  msibuild "$out" -i "$work/$table.idt"
}
tab=$'\t'
# bin\ at the end of the system PATH while the program is installed.
idt Environment "Environment${tab}Name${tab}Value${tab}Component_" "s72${tab}l255${tab}L255${tab}s72" \
  "Environment${tab}Environment" "Path${tab}=-*PATH${tab}[~];[BINDIR]${tab}Program"
# The store key: made after the files are in place, as the system (deferred,
# not impersonated: Program Files is not the user's), on install, repair and
# upgrade, never replacing one.
msibuild "$out" -q "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('MakeStoreKey', 3074, 'StoreKeyHelper', '\"[KEYDIR]store.key\"')"
# The folders the installation made go with it once they are empty (the
# key's stay).
rows=()
for dir in KEYDIR ETCDIR TZDIR PSDIR SHAREDIR BINDIR INSTALLDIR; do
  rows+=("Folder.$dir${tab}StoreKeyPlace${tab}${tab}$dir${tab}2")
done
idt RemoveFile "FileKey${tab}Component_${tab}FileName${tab}DirProperty${tab}InstallMode" \
  "s72${tab}s72${tab}L255${tab}s72${tab}i2" "RemoveFile${tab}FileKey" "${rows[@]}"
msibuild "$out" -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('MakeStoreKey', 'NOT REMOVE~=\"ALL\"', 4050)"

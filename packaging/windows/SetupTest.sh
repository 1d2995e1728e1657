#!/bin/sh
# SetupTest.sh WINE_RUN WINE_PREFIX SETUP_PROGRAM
# The setup program under Wine: a silent install in Polish puts both programs, their data,
# the Start menu entries, the uninstaller and the language where they belong; a silent
# uninstall takes them away again and leaves the user's Setup.ini.
set -eu
wine_run=$1 prefix=$2 setup=$3
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
folder="$prefix/drive_c/Program Files/OX700S"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/OX700S"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# The uninstaller runs a copy of itself and returns at once: wait for every program.
settle() { WINEPREFIX="$prefix" "$wineserver" -w; }
fail() {
  echo "FAILED: $*"
  exit 1
}

"$wine_run" "$prefix" "$setup" /S /LANGUAGE=pl
settle
for file in OX700S.exe RXFlash.exe Uninstall.exe manual/OX700S.txt manual/RXFlash.txt; do
  [ -f "$folder/$file" ] || fail "$file not installed"
done
[ -d "$folder/locale" ] || fail "the catalogues not installed"
[ -n "$(ls "$folder/examples")" ] || fail "no samples installed"
for entry in OX700S RXFlash "Instrukcja OX700S" "Odinstaluj OX700S"; do
  [ -f "$menu/$entry.lnk" ] || fail "no Start menu entry $entry"
done
setup_ini=$(find "$prefix/drive_c/users" -path '*/ox700s/Setup.ini' | head -n 1)
[ -n "$setup_ini" ] || fail "the language was not written to Setup.ini"
grep -q '^Language=pl' "$setup_ini" || fail "Setup.ini does not say Language=pl"
echo "installed in Polish: $folder"

"$wine_run" "$prefix" "$folder/Uninstall.exe" /S
settle
[ ! -e "$folder" ] || fail "the program folder is still there: $(ls "$folder")"
[ ! -e "$menu" ] || fail "the Start menu entries are still there"
[ -f "$setup_ini" ] || fail "the uninstaller removed the user's Setup.ini"
echo "uninstalled"

#!/bin/sh
# SameFilesTest.sh WINE_RUN WINE_PREFIX WINDOWS_BIN NATIVE_BIN EXAMPLES
# md4 and cp4 of the Windows build, under Wine, against the same tools built natively: the
# settings file and the firmware file each makes from the same input are the same bytes,
# each reads the other's, and what they print is the same. The files have Polish letters in
# their names, which the Windows tools must take from the wide command line.
set -eu
wine_run=$1 prefix=$2 windows_bin=$3 native_bin=$4 examples=$5

if [ ! -x "$native_bin/md4" ] || [ ! -x "$native_bin/cp4" ]; then
  echo "The native md4 and cp4 are not built in $native_bin (cmake --build --preset debug)."
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ox-same-files.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/Samochody żółte"
mkdir "$folder"
# Neither side may find a Setup.ini of its own: both take the built-in keys.
export OX700S_SETUP_INI="$work/absent.ini"

windows() { tool=$1; shift; "$wine_run" "$prefix" "$windows_bin/$tool.exe" "$@"; }
native() { tool=$1; shift; "$native_bin/$tool" "$@"; }
same() {
  if ! cmp "$1" "$2"; then
    echo "FAILED: $3"
    exit 1
  fi
  echo "same: $3"
}

cp "$examples/sample.ini" "$folder/Źródło ąę.ini"
cp "$examples/sample.s19" "$folder/Oprogramowanie łódź.s19"

# Settings files.
windows md4 encode "$folder/Źródło ąę.ini" "$folder/Wóz z Windows.md4"
native md4 encode "$folder/Źródło ąę.ini" "$folder/Wóz z Linuksa.md4"
same "$folder/Wóz z Windows.md4" "$folder/Wóz z Linuksa.md4" "md4 encode"
# Each side reads both files; show and decode print the same, the file's name included.
for made in "Wóz z Windows" "Wóz z Linuksa"; do
  windows md4 show "$folder/$made.md4" > "$work/show-windows.txt"
  native md4 show "$folder/$made.md4" > "$work/show-native.txt"
  same "$work/show-windows.txt" "$work/show-native.txt" "md4 show of $made.md4"
  windows md4 decode "$folder/$made.md4" > "$work/decode-windows.ini"
  native md4 decode "$folder/$made.md4" > "$work/decode-native.ini"
  same "$work/decode-windows.ini" "$work/decode-native.ini" "md4 decode of $made.md4"
done

# Firmware files.
windows cp4 encode "$folder/Oprogramowanie łódź.s19" "$folder/Wsad z Windows.cp4"
native cp4 encode "$folder/Oprogramowanie łódź.s19" "$folder/Wsad z Linuksa.cp4"
same "$folder/Wsad z Windows.cp4" "$folder/Wsad z Linuksa.cp4" "cp4 encode"
for made in "Wsad z Windows" "Wsad z Linuksa"; do
  windows cp4 decode "$folder/$made.cp4" > "$work/decode-windows.s19"
  native cp4 decode "$folder/$made.cp4" > "$work/decode-native.s19"
  same "$work/decode-windows.s19" "$work/decode-native.s19" "cp4 decode of $made.cp4"
done
windows cp4 decode "$folder/Wsad z Linuksa.cp4" "$folder/Tekst z Windows.s19"
same "$folder/Tekst z Windows.s19" "$work/decode-native.s19" "cp4 decode into a file"

# Nothing but the files made here is left in the folder: no temporary of either side.
count=$(ls -A "$folder" | wc -l)
if [ "$count" -ne 7 ]; then
  ls -A "$folder"
  echo "FAILED: the folder holds $count files, not 7"
  exit 1
fi
echo "Windows and native files are the same"

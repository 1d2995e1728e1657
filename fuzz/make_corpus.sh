#!/usr/bin/env bash
# Rewrites the generated seeds in fuzz/corpus/ (the fuzz preset must be configured):
# frames, settings and firmware files, INI texts from make_corpus, and .mo catalogues
# compiled by msgfmt from a small catalogue source. Seeds kept because they once found a
# fault are named "regression-*" and are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset fuzz --target make_corpus
build/fuzz/bin/make_corpus fuzz/corpus

mo=fuzz/corpus/mo_catalogue
mkdir -p "$mo"
po=$(mktemp --suffix=.po)
trap 'rm -f "$po"' EXIT
cat > "$po" <<'PO'
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Language: pl\n"
"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 ? 1 : 2);\n"

msgid "Cancel"
msgstr "Anuluj"

msgid "No ECU answers"
msgstr "Sterownik nie odpowiada"

msgid "one error"
msgid_plural "%d errors"
msgstr[0] "jeden błąd"
msgstr[1] "%d błędy"
msgstr[2] "%d błędów"
PO
msgfmt --endianness=little -o "$mo/little-endian" "$po"
msgfmt --endianness=big -o "$mo/big-endian" "$po"
msgfmt --no-hash -o "$mo/no-hash" "$po"

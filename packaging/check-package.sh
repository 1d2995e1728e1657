#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user's machine would:
# its control data, its contents, the installed programs run from an unpacked copy, and the
# desktop, AppStream and manual page files pass their validators.
# Usage: check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
# A file of the installer's own in the samples' folder, as the first steps leave one there:
# the package must not carry it.
stray=$build/bin/examples/customer-car-package-check.md4
stray_made=
cleanup() {
  rm -rf "$work"
  [ -z "$stray_made" ] || rm -f "$stray"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

if [ -d "$build/bin/examples" ] && [ ! -e "$stray" ]; then
  : >"$stray" && stray_made=1
fi
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/ox700s_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no ox700s_${version}_*.deb made"
deb=${debs[0]}

# Control data: the name, version and the Qt 6 runtime among the dependencies.
info=$(dpkg-deb -f "$deb" Package Version Depends)
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
grep -qx "Package: ox700s" <<<"$info" || fail "package name: $info"
grep -qx "Version: $version" <<<"$info" || fail "version: $info"
for dep in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6printsupport6 \
           libqt6svg6 qt6-qpa-plugins qt6-translations-l10n libqt6sql6 libqt6sql6-sqlite libstdc++6; do
  grep -qxF "$dep" <<<"$depends_names" || fail "missing dependency $dep in: $depends"
done

# Contents.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
share=/usr/share/ox700s
for path in /usr/bin/OX700S /usr/bin/RXFlash /usr/bin/ecu-sim /usr/bin/md4 /usr/bin/cp4 \
            $share/Setup.ini $share/schOX700.jpg $share/locale/pl/schOX700.jpg \
            $share/locale/isotolanguagenames.mo \
            $share/locale/en/LC_MESSAGES/default.mo $share/locale/pl/LC_MESSAGES/default.mo \
            $share/examples/sample.ini $share/examples/sample.md4 \
            $share/examples/sample.s19 $share/examples/sample.cp4 \
            /usr/share/applications/org.ox700s.OX700S.desktop \
            /usr/share/applications/org.ox700s.RXFlash.desktop \
            /usr/share/icons/hicolor/scalable/apps/org.ox700s.OX700S.svg \
            /usr/share/icons/hicolor/scalable/apps/org.ox700s.RXFlash.svg \
            /usr/share/mime/packages/ox700s.xml \
            /usr/share/metainfo/org.ox700s.OX700S.metainfo.xml \
            /usr/share/doc/ox700s/copyright /usr/share/doc/ox700s/README.Debian \
            /usr/share/man/man1/OX700S.1.gz /usr/share/man/man1/RXFlash.1.gz \
            /usr/share/man/man1/ecu-sim.1.gz /usr/share/man/man1/md4.1.gz \
            /usr/share/man/man1/cp4.1.gz; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package"
done
# The samples and nothing else: whatever else lies in the build's examples folder is a user's.
expected_examples=$(printf '%s\n' sample.cp4 sample.ini sample.md4 sample.s19)
shipped_examples=$(grep -E "^$share/examples/." "$work/contents" | sed "s|^$share/examples/||" | sort)
[ "$shipped_examples" = "$expected_examples" ] ||
  fail "the examples folder holds more than the samples: $(tr '\n' ' ' <<<"$shipped_examples")"
# Nothing a build folder holds besides the programs: no tests, no benchmarks.
if grep -E '^/usr/bin/.' "$work/contents" | grep -vqE '/(OX700S|RXFlash|ecu-sim|md4|cp4)$'; then
  fail "unexpected programs: $(grep -E '^/usr/bin/.' "$work/contents" | tr '\n' ' ')"
fi

# The unpacked programs, with a home of their own so that nothing of the user's is used
# or written.
root=$work/root
dpkg-deb -x "$deb" "$root"
home=$work/home
mkdir -p "$home"
run() { env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$@"; }
for program in OX700S RXFlash ecu-sim md4 cp4; do
  out=$(run "$root/usr/bin/$program" --version 2>&1) || fail "$program --version: $out"
  [ "$out" = "$program $version" ] || fail "$program --version printed '$out'"
done
examples=$root$share/examples
run "$root/usr/bin/md4" show "$examples/sample.md4" >"$work/show.txt" ||
  fail "md4 show of the installed sample failed"
grep -q "ENGINE_Dispacement" "$work/show.txt" || fail "md4 show printed no values"
run "$root/usr/bin/cp4" decode "$examples/sample.cp4" "$work/decoded.s19" ||
  fail "cp4 decode of the installed sample failed"
cmp -s "$work/decoded.s19" "$examples/sample.s19" || fail "sample.cp4 does not hold sample.s19"
leftovers=$(find "$home" -type f)
[ -z "$leftovers" ] || fail "running the tools wrote into the home folder: $leftovers"

# Validators.
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ox700s.OX700S.metainfo.xml" ||
  fail "appstreamcli validate"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
echo "package check: $(basename "$deb") passed"

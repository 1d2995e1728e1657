#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]: runs a Windows program of the cross build under
# Wine, headless and quiet, in the Wine prefix PREFIX (inside the build folder).
# wine-run.sh PREFIX --make-prefix: makes that prefix anew, once per test run.
set -e
case "$1" in
  /*) export WINEPREFIX="$1" ;;
  *) export WINEPREFIX="$PWD/$1" ;;
esac
shift
export WINEDEBUG=-all
# No .NET or browser engine: nothing here needs them, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine turns the arguments and file names into Windows' wide text in the locale's character
# set: UTF-8, whatever the caller's (CI has none), so Polish letters arrive as themselves.
export LC_ALL=C.UTF-8
# Debian keeps wine64 out of PATH unless the `wine` package is there.
wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine-run.sh: wine64 is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
if [ "${1-}" = "--make-prefix" ]; then
  rm -rf "$WINEPREFIX"
  "$wine" wineboot --init
  # Serial ports: COM1 is whatever $WINEPREFIX/com1 links to (a test points it at the
  # simulated ECU's pseudo-terminal with `ecu-sim --link`); COM2 and COM10 lead nowhere.
  # Wine lists these in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM and remakes dosdevices/comN from
  # them each time it starts, so a link made by hand in dosdevices would not last.
  for port in COM1 COM2 COM10; do
    device="$WINEPREFIX/$(echo "$port" | tr 'A-Z' 'a-z')"
    [ "$port" = COM1 ] || device="$device-absent"
    "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$device" /f >/dev/null
  done
  # wineboot and reg return while the server still writes the registry: wait for it to
  # finish, so the next start reads the ports.
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  "$wineserver" -w
  exit 0
fi
exec "$wine" "$@"

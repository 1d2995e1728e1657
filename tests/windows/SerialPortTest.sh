#!/bin/sh
# SerialPortTest.sh WINE_RUN WINE_PREFIX TEST_PROGRAM NATIVE_BIN
# Runs the Windows serial port's test program under Wine with COM1 on the simulated ECU: a
# native ecu-sim serves a pseudo-terminal and links it where the prefix's COM1 leads
# (cmake/wine-run.sh maps it). When the program says it is ready, ecu-sim is stopped, as an
# adapter pulled out, and the program checks that its port failed.
set -eu
wine_run=$1 prefix=$2 program=$3 native_bin=$4

if [ ! -x "$native_bin/ecu-sim" ]; then
  echo "The native ecu-sim is not built in $native_bin (cmake --build --preset debug)."
  exit 77
fi
case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/ox-serial-port.XXXXXX")
sim=
cleanup() {
  [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$native_bin/ecu-sim" --seed 7 --link "$prefix/com1" >"$work/port" 2>"$work/sim.log" &
sim=$!
for _ in $(seq 50); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "ecu-sim did not start:"
  cat "$work/sim.log"
  exit 1
fi
echo "COM1 -> $prefix/com1 -> $(head -n 1 "$work/port")"

# Stops the simulated ECU once the program has its port open and has said so.
(
  for _ in $(seq 600); do
    if [ -e "$work/ready" ]; then
      kill "$sim"
      exit 0
    fi
    sleep 0.1
  done
) &
watcher=$!

# Wine's server holds the pseudo-terminal as its controlling terminal, so stopping ecu-sim
# hangs it up and the server lists all its objects on its error output: thousands of lines.
# A server started here, with that output dropped, keeps them out of the test's log (the
# test runs alone, so no other program shares the server).
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
WINEPREFIX="$prefix" "$wineserver" -w
WINEPREFIX="$prefix" "$wineserver" -p5 2>/dev/null

status=0
OX_TEST_VANISH_READY="Z:$work/ready" "$wine_run" "$prefix" "$program" || status=$?
kill "$watcher" 2>/dev/null || true
exit $status

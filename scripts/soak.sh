#!/usr/bin/env bash
# The link soak: the calibration program's connection against ecu-sim on a pseudo-terminal
# at 9600-baud pacing, 1 % corrupted bytes each way, lost and late replies, writes of every
# settings group between the polls; then the simulator is stopped and resumed. Prints its
# figures. SOAK_EXCHANGES sets the number of exchanges (default 10000, about 35 minutes).
# A shorter phase then runs the replies through ecu-sim's USB adapter mode (packets after a
# latency, stalls) on a line with 0.3 % corrupted bytes; SOAK_ADAPTER_EXCHANGES sets its
# length (default 250, about a minute).
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
export SOAK_EXCHANGES="${SOAK_EXCHANGES:-10000}"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset soak

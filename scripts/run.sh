#!/usr/bin/env bash
# Installs what is missing, builds the programs and the samples the README's first steps
# use, and starts the calibration program on the simulated ECU. Extra arguments go to the
# program (for example --windowed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)" --target OX700S RXFlash ecu-sim md4 cp4 ox_examples
exec build/release/bin/OX700S --simulator "$@"

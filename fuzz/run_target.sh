#!/bin/sh
# Runs one fuzz target from its committed seeds: run_target.sh TARGET SEEDS SCRATCH [OPTION...]
# SCRATCH is emptied first and takes the new finds (and a crashing input, prefixed
# "crash-"), so the seed folder in the repository is only read.
set -eu
target=$1 seeds=$2 scratch=$3
shift 3
rm -rf "$scratch"
mkdir -p "$scratch"
exec "$target" -artifact_prefix="$scratch/" "$@" "$scratch" "$seeds"

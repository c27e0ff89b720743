#!/usr/bin/env bash
# Builds the optimised kelmor and its benchmark (the bench preset) and runs
# the benchmark: bytes on the wire per key, CPU per key, start-up, memory and
# the CPU of waiting. Arguments go to the benchmark (--quick for a short run,
# --dump to see the bytes of each scenario). What the figures mean and the
# targets they are held against: bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset bench >/dev/null
cmake --build --preset bench
exec build/bench/bench/kelmor_bench "$@"

#!/usr/bin/env bash
# Checks that every include of src/ points down its floors (scripts/check-include-order.sh); installs
# the dependencies, builds everything and runs every test; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer (the sanitize preset, in build-sanitize/) and runs
# every test a second time there; then builds every test program whose own code starts a thread with
# ThreadSanitizer (the tsan preset, in build-tsan/; its build and test presets list them and say why)
# and runs them. Exits non-zero on any failure.
#
# Tests run two per core: most of them spend much of their time waiting on a simulated device, a
# timer or a child process.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$((2 * $(nproc)))

./scripts/check-include-order.sh
./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -j "$jobs"

cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan -j "$jobs"

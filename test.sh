#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test; then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer (the sanitize preset, in build-sanitize/) and runs
# every test a second time there. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"

cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -j "$(nproc)"

#!/usr/bin/env bash
# Builds everything and runs every test: windows on the offscreen platform, printing to
# the PDF queue of a running print system; then the unit suites under the address and
# undefined-behaviour sanitizers, and the fuzz targets for a minute and a half.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
scripts/start-cups.sh
# A PostgreSQL cluster of the tests' own for the catalogue on a server (BQ_PG_CONNECTION).
eval "$(scripts/start-postgres.sh)"
trap 'scripts/stop-postgres.sh "$BQ_PG_DIR"' EXIT
export LPDEST=PDF   # the tests' default printer; the machine's stays as it is
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j2
# The unit suites once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBQ_SANITIZE=ON
cmake --build build-asan -j2 --target unit-tests
scripts/sanitized-tests.sh
scripts/fuzz.sh 90

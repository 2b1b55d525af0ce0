#!/usr/bin/env bash
# Runs the unit suites of the sanitizer tree. LeakSanitizer's own stop-the-world tracer now
# and then crashes at a process's exit after every test passed ("Tracer caught signal 11",
# no leak reported); such suites are run once more, and a real leak or failure fails again.
set -uo pipefail
cd "$(dirname "$0")/.."
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -L unit --output-on-failure -j2 && exit 0
log=build-asan/Testing/Temporary/LastTest.log
if ! grep -q "Tracer caught signal" "$log"; then
    exit 1
fi
echo "The leak checker's tracer crashed at an exit; the failed suites run once more." >&2
ctest --test-dir build-asan --rerun-failed --output-on-failure -j2

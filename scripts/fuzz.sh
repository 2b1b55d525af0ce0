#!/usr/bin/env bash
# Builds the workbook reader's fuzz target with clang and runs it for a while (seconds,
# 60 unless told), starting from the test workbooks. A crash or a leak fails the run and
# leaves the input that caused it in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz
rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
cp tests/fixtures/workbooks/*.xls build-fuzz/corpus/
cd build-fuzz
./workbookfuzzer -max_total_time="$seconds" -rss_limit_mb=3072 -print_final_stats=1 corpus 2>&1 | tail -n 15

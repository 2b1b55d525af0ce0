#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each in turn, sharing the time given (seconds,
# 60 unless told) between them: the workbook reader starts from the test workbooks, the
# template reader from the delivered templates. A crash or a leak fails the run and leaves
# the input that caused it in build-fuzz/, named after its target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

# target, seed files, and the target's own libFuzzer options
targets=(workbookfuzzer templatefuzzer)
seeds=("tests/fixtures/workbooks/*.xls" "resources/templates/*.fr3")
options=("" "-dict=fuzz/template.dict")
each=$(( seconds / ${#targets[@]} ))
(( each > 0 )) || each=1
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    corpus=build-fuzz/corpus-$target
    rm -rf "$corpus" && mkdir -p "$corpus"
    # shellcheck disable=SC2086  # the seed pattern is meant to expand
    cp ${seeds[$i]} "$corpus/"
    echo "== $target: $each s"
    # shellcheck disable=SC2086
    build-fuzz/$target ${options[$i]} -max_total_time="$each" -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$target-" "$corpus" 2>&1 | tail -n 15
done

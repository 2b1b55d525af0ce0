#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz/ (clang: the program's own libraries with libFuzzer's
# instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer) and runs them, sharing
# the time given between them (SECONDS of one core, 60 unless told), JOBS at a time (2 unless
# told, one to a core: the run takes half that time). Each starts from its corpus kept in the
# repository (fuzz/corpus/TARGET) and from its working corpus (build-fuzz/corpus/TARGET),
# which keeps between runs what earlier runs found; what this run finds is added there. A
# crash or a leak fails the run and leaves the input that caused it in build-fuzz/, named
# after its target.
#     scripts/fuzz.sh [SECONDS [JOBS]]
#     scripts/fuzz.sh --build       builds them only
#     scripts/fuzz.sh --minimise    merges each working corpus into the kept one (the
#                                   fewest, smallest inputs that reach every branch the two
#                                   reached), and empties the working corpus
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(workbookfuzzer xlsxfuzzer csvfuzzer templatefuzzer sqlfuzzer connectionstringfuzzer)
# Workbooks of no more than 32 KiB: enough for every record and a string continued over
# several, small enough to keep in the repository and mutate quickly.
declare -A options=([workbookfuzzer]=-max_len=32768 [xlsxfuzzer]="-max_len=32768 -dict=fuzz/xlsx.dict"
                    [csvfuzzer]=-dict=fuzz/csv.dict [templatefuzzer]=-dict=fuzz/template.dict [sqlfuzzer]=-dict=fuzz/sql.dict)

# A tree configured from fuzz/ alone, as it once was, is made anew from the whole project.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/fuzz$' build-fuzz/CMakeCache.txt; then
    rm -rf build-fuzz
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBQ_FUZZ=ON >/dev/null
cmake --build build-fuzz -j2 --target fuzz-targets
if [ "${1:-}" = --build ]; then exit 0; fi

if [ "${1:-}" = --minimise ]; then
    for target in "${targets[@]}"; do
        kept=fuzz/corpus/$target merged=build-fuzz/merged-$target
        rm -rf "$merged" && mkdir -p "$merged" "$kept" "build-fuzz/corpus/$target"
        # shellcheck disable=SC2086  # no options are one empty word
        if ! build-fuzz/bin/$target ${options[$target]:-} -merge=1 -use_counters=0 -rss_limit_mb=3072 \
            "$merged" "$kept" "build-fuzz/corpus/$target" >"build-fuzz/$target-merge.log" 2>&1; then
            echo "== $target: the merge FAILED, the kept corpus stays as it was:" && tail -n 40 "build-fuzz/$target-merge.log"
            exit 1
        fi
        rm -rf "$kept" && mv "$merged" "$kept"
        # What the working corpus reached, the kept one now reaches.
        rm -rf "build-fuzz/corpus/$target"
        echo "== $target: $(ls "$kept" | wc -l) inputs, $(du -sh --apparent-size "$kept" | cut -f1)"
    done
    exit 0
fi

seconds=${1:-60} jobs=${2:-2}
each=$(( seconds / ${#targets[@]} ))
(( each > 0 )) || each=1
fuzz() {
    local target=$1 log=build-fuzz/$1.log
    mkdir -p "build-fuzz/corpus/$target"
    # shellcheck disable=SC2086
    if build-fuzz/bin/$target ${options[$target]:-} -max_total_time="$each" -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$target-" "build-fuzz/corpus/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
        echo "== $target: $each s, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs," \
             "$(ls "build-fuzz/corpus/$target" | wc -l) inputs in its working corpus"
    else
        echo "== $target FAILED:" && tail -n 40 "$log"
        return 1
    fi
}
failed=0
for (( i = 0; i < ${#targets[@]}; i += jobs )); do
    running=()
    for target in "${targets[@]:i:jobs}"; do
        fuzz "$target" & running+=($!)
    done
    for job in "${running[@]}"; do
        wait "$job" || failed=1
    done
done
exit "$failed"

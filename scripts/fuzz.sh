#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each in turn, sharing the time given (seconds,
# 60 unless told) between them: the workbook readers start from the test workbooks of
# their format, the template reader from the delivered templates, the statement and
# connection-string targets from the program's own (fuzz/seeds/). A crash or a leak fails
# the run and leaves the input that caused it in build-fuzz/, named after its target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz

# target, seed files, and the target's own libFuzzer options
workbooks=tests/fixtures/workbooks
targets=(workbookfuzzer xlsxfuzzer csvfuzzer templatefuzzer sqlfuzzer connectionstringfuzzer)
seeds=("$workbooks/*.xls" "$workbooks/formats/xlsx*/*.xlsx" "$workbooks/formats/csv*/*.csv" "resources/templates/*.fr3"
       "fuzz/seeds/sql/*" "fuzz/seeds/connectionstring/*")
options=("" "-dict=fuzz/xlsx.dict" "-dict=fuzz/csv.dict" "-dict=fuzz/template.dict" "-dict=fuzz/sql.dict" "")
each=$(( seconds / ${#targets[@]} ))
(( each > 0 )) || each=1
for i in "${!targets[@]}"; do
    target=${targets[$i]}
    corpus=build-fuzz/corpus-$target
    rm -rf "$corpus" && mkdir -p "$corpus"
    # Seeds named after their path: the same name stands in several folders.
    # shellcheck disable=SC2086  # the seed pattern is meant to expand
    for seed in ${seeds[$i]}; do cp "$seed" "$corpus/${seed//\//_}"; done
    if [ "$target" = xlsxfuzzer ]; then
        # The target also takes the parts of a workbook joined by NUL bytes: such seeds too.
        python3 - "$corpus" "$corpus"/*.xlsx <<'SEEDS'
import os, sys, zipfile
parts = ["xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml", "xl/workbook.xml",
         "xl/_rels/workbook.xml.rels"]
for i, path in enumerate(sys.argv[2:]):
    try:
        with zipfile.ZipFile(path) as z:
            data = b"\0".join(z.read(p) if p in z.namelist() else b"" for p in parts)
    except (zipfile.BadZipFile, OSError, ValueError):
        continue   # the damaged test workbooks stay seeds as they are
    with open(os.path.join(sys.argv[1], "parts-%d" % i), "wb") as f:
        f.write(data)
SEEDS
    fi
    echo "== $target: $each s"
    # shellcheck disable=SC2086
    build-fuzz/$target ${options[$i]} -max_total_time="$each" -rss_limit_mb=3072 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/$target-" "$corpus" 2>&1 | tail -n 15
done

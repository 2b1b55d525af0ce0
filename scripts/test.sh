#!/usr/bin/env bash
# Builds everything and runs every test suite once, each in one of three build trees:
#   build/       RelWithDebInfo: the program, its tools and the benchmarks; the suites that
#                are not unit suites (ctest -LE unit): the real program under Xvfb, and the
#                install suites;
#   build-asan/  the unit suites (ctest -L unit), built with AddressSanitizer and
#                UndefinedBehaviorSanitizer (scripts/sanitized-tests.sh);
#   build-fuzz/  the fuzz targets (clang), for a minute and a half (scripts/fuzz.sh), beside
#                the release tree's suites; the lines of the two are marked with their tree.
#     scripts/test.sh --quick   the unit suites of build/ alone, without a real window: the
#                               developer's own loop
# Every tree compiles through ccache (CMakeLists.txt), so a tree built once before, here or
# in another clone, builds again in seconds. Windows run on the offscreen platform, printing
# goes to the PDF queue of a running print system, and the PostgreSQL suites share one
# throwaway cluster; the workbooks LibreOffice writes for the tests are made once and kept
# (tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
    "") ;;
    --quick) quick=true ;;
    *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
configure() {   # TREE [CMAKE OPTION...]
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${@:2}" >/dev/null
}
if $quick; then
    configure build
    cmake --build build -j2 --target unit-tests
else
    configure build
    cmake --build build -j2 --target program-suites bq-bench
    configure build-asan -DBQ_SANITIZE=ON
    cmake --build build-asan -j2 --target unit-tests
    scripts/fuzz.sh --build
fi
echo "== built in ${SECONDS} s"

scripts/start-cups.sh
eval "$(scripts/start-postgres.sh --unsynced)"
trap 'scripts/stop-postgres.sh "$BQ_PG_DIR"' EXIT
export LPDEST=PDF   # the tests' default printer; the machine's stays as it is
export QT_QPA_PLATFORM=offscreen

if $quick; then
    ctest --test-dir build -L unit --output-on-failure -j2
    echo "== passed in ${SECONDS} s"
    exit 0
fi

# The workbooks LibreOffice writes, made (when missing) before the trees share them.
ctest --test-dir build -R '^libreoffice-goods-list-' --output-on-failure -j2
failed=0
scripts/sanitized-tests.sh || failed=1
# The real window's and the install suites mostly wait on the program they drive: the fuzz
# targets run beside them, one at a time. Neither prints, so the suites' print jobs are theirs.
marked() {   # TREE COMMAND...: runs the command, each line of its output marked with TREE
    local tree=$1
    shift
    "$@" 2>&1 | sed -u "s|^|[$tree] |"
}
marked build-fuzz scripts/fuzz.sh 90 1 & fuzzing=$!
marked build ctest --test-dir build -LE unit --output-on-failure || failed=1
wait "$fuzzing" || failed=1
if (( failed )); then
    echo "== FAILED after ${SECONDS} s" >&2
    exit 1
fi
echo "== passed in ${SECONDS} s"

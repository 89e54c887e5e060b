#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the package
# check, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short run of each fuzz target. Exits non-zero on the first failure.
#
# What it prints stays short: for each build one line (the compiler's errors
# when it fails), for each ctest run one line per test that did not pass
# with that test's output, then ctest's closing lines ("N% tests passed, N
# tests failed out of N" and the list of failed tests); for each fuzz target
# one line (the crash when it fails). The whole output of each step is kept
# in a log file in its build directory, named where the step starts.
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything: the build's packages and the tests' (scripts/demo.sh installs
# the build's alone).
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

# step_failed WHAT LOG: tells a failed configure or build with its errors
# (or, where none is recognised, the end of its log) and ends the run.
step_failed() {
  local errors
  errors=$(grep -E -A4 'error:|error [0-9]|undefined reference|CMake Error' "$2" | head -n 150 | cut -c1-300 || true)
  echo "$1 FAILED (the whole output: $2):"
  if [ -n "$errors" ]; then
    echo "$errors"
  else
    tail -n 30 "$2" | cut -c1-300
  fi
  exit 1
}

# configure DIR [cmake options...]: cmake's output in DIR/configure.log.
configure() {
  local dir=$1
  shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1 || step_failed "configuring $dir" "$dir/configure.log"
}

# build DIR [target]: the build's output in DIR/build.log (appended to,
# one target after another).
build() {
  local dir=$1 target=${2:-}
  local log="$dir/build.log"
  [ -n "$target" ] || : >"$log"
  cmake --build "$dir" -j "$jobs" ${target:+--target "$target"} >>"$log" 2>&1 ||
    step_failed "building ${target:-everything} in $dir" "$log"
  [ -n "$target" ] || echo "built $dir (log: $log)"
}

# run_suite TITLE DIR [VAR=value...]: every test of DIR's build, with the
# variables in its environment; ctest's whole output in DIR/ctest.log.
run_suite() {
  local title=$1 dir=$2
  shift 2
  local log="$dir/ctest.log"
  echo "ctest: $title (the whole output: $log)"
  set +e
  env "$@" ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$log" | python3 scripts/ctest_summary.py
  local codes=("${PIPESTATUS[@]}")
  set -e
  if [ "${codes[0]}" -ne 0 ]; then
    echo "== $title: FAILED (each failure above; the whole output: $log)"
    exit 1
  fi
  if [ "${codes[1]}" -ne 0 ] || [ "${codes[2]}" -ne 0 ]; then
    echo "== $title: the output could not be kept or shortened (see $log)" >&2
    exit 1
  fi
}

echo "== build and test"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDESKHALL_TESTS=ON -DDESKHALL_BENCH=ON
build build
run_suite "the tests" build

echo "== Debian package: cpack -G DEB, dpkg -x into a scratch root, each program --version, lintian"
scripts/check-package.sh build

echo "== build and test under ASan + UBSan"
configure build-asan -DCMAKE_BUILD_TYPE=Debug -DDESKHALL_SANITIZE=ON -DDESKHALL_TESTS=ON -DDESKHALL_BENCH=OFF
build build-asan
run_suite "the tests under ASan + UBSan" build-asan ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ -n "$(ls tests/fuzz/*.cpp 2>/dev/null)" ]; then
  echo "== fuzz (short runs: ${FUZZ_SECONDS:-30} s each)"
  CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDESKHALL_FUZZ=ON \
    -DDESKHALL_TESTS=ON -DDESKHALL_BENCH=OFF
  : >build-fuzz/build.log
  for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    build build-fuzz "$name"
    corpus="tests/fuzz/corpus/$name"
    mkdir -p "build-fuzz/corpus-$name"
    args=("build-fuzz/corpus-$name")
    [ -d "$corpus" ] && args+=("$corpus")
    log="build-fuzz/fuzz-$name.log"
    if ! "build-fuzz/tests/$name" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 "${args[@]}" \
      >"$log" 2>&1; then
      echo "fuzz $name FAILED (the whole output: $log); its end:"
      tail -n 60 "$log" | cut -c1-300
      exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $name: ${runs:-?} runs, no failure (log: $log)"
  done
fi
echo "== all tests passed"

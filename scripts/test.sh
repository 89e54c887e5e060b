#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of
# each fuzz target. Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything: the build's packages and the tests' (scripts/demo.sh installs
# the build's alone).
scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDESKHALL_TESTS=ON -DDESKHALL_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian package: cpack -G DEB, dpkg -x into a scratch root, each program --version"
scripts/check-package.sh build

echo "== build and test under ASan + UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDESKHALL_SANITIZE=ON -DDESKHALL_TESTS=ON -DDESKHALL_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -n "$(ls tests/fuzz/*.cpp 2>/dev/null)" ]; then
  echo "== fuzz (short runs)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDESKHALL_FUZZ=ON \
    -DDESKHALL_TESTS=ON -DDESKHALL_BENCH=OFF >/dev/null
  for src in tests/fuzz/*.cpp; do
    name=$(basename "$src" .cpp)
    cmake --build build-fuzz -j "$jobs" --target "$name"
    corpus="tests/fuzz/corpus/$name"
    mkdir -p "build-fuzz/corpus-$name"
    args=("build-fuzz/corpus-$name")
    [ -d "$corpus" ] && args+=("$corpus")
    "build-fuzz/tests/$name" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 "${args[@]}"
  done
fi
echo "== all tests passed"

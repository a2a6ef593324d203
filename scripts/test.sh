#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release tests,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang),
# and bounded runs of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh

echo "== tests (Release)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900

echo "== sanitizer build (clang, ASan + UBSan, with fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTRUNE_SANITIZE=ON -DKESTRUNE_FUZZ=ON -DKESTRUNE_BENCH=OFF
cmake --build build-san
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-san --output-on-failure -j "$jobs" --timeout 1200

echo "== fuzzers (bounded)"
shopt -s nullglob
for f in build-san/fuzz_*; do
  name=$(basename "$f")
  work=$(mktemp -d)
  # Seed from the committed corpus; new inputs go to a scratch copy, never into the tree.
  [ -d "fuzz/corpus/${name#fuzz_}" ] && cp -r "fuzz/corpus/${name#fuzz_}/." "$work/"
  echo "-- $name"
  "$f" -runs="${FUZZ_RUNS:-20000}" -max_len=4096 -timeout=10 "$work" > "$work.log" 2>&1 || { tail -n 40 "$work.log"; exit 1; }
  tail -n 1 "$work.log"
  rm -rf "$work" "$work.log"
done
echo "all tests passed"

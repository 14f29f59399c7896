#!/usr/bin/env bash
# Builds and runs the whole test suite: a release build with tests and
# benchmarks, then an AddressSanitizer + UndefinedBehaviorSanitizer build
# (clang) whose tests and fuzz targets must run clean.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/check-layers.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEQ_BENCH=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZEQ_SANITIZE=ON -DZEQ_FUZZ=ON
cmake --build build/sanitize -j"$jobs"
# Each test's exit is checked for leaks too: the program runs for months.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

tools/run-fuzzers.sh build/sanitize "${ZEQ_FUZZ_SECONDS:-60}"
echo "all tests, sanitizer runs and fuzz runs passed"

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer on our own code and
# runs the whole suite: any memory error or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIBREL_BENCHMARKS=OFF \
      -DSIBREL_SANITIZE=address,undefined
cmake --build build-sanitized -j"$(nproc)"

# JUCE keeps a few objects alive until the process ends; leaks are not what this run checks.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
bash tools/with-display.sh ctest --test-dir build-sanitized --output-on-failure -j"$(nproc)" --timeout 900

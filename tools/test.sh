#!/usr/bin/env bash
# Builds what the tests need and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# The editor tests open real windows: on a machine without a screen they get a virtual one.
bash tools/with-display.sh ctest --test-dir build --output-on-failure -j"$(nproc)"

#!/usr/bin/env bash
# Builds the Windows x64 plug-in and runs its tests under Wine (tools/build-windows.sh):
#   - the engine, processor and editor suites, compiled for Windows;
#   - the built Windows VST3 loaded through JUCE's VST3 hosting compiled for Windows (identity,
#     parameters, latency, state, automation, renders) and through its factory;
#   - the module's Windows version resource;
#   - the Linux build's renders checked sample for sample against the Windows build's;
#   - the editor opened in a real window under Wine and Xvfb, and a screenshot of it.
# The Linux build (LINUX_BUILD_DIR) is configured and its host test built if need be.
#
# Usage: tools/test-windows.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]   (default: build build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

linux="${1:-build}"
windows="${2:-build-windows}"

bash tools/build-windows.sh "$windows"

renders="$windows/tests/windows-render"
rm -rf "$renders"
ctest --test-dir "$windows" --output-on-failure -j"$(nproc)"

if [ ! -f "$linux/CMakeCache.txt" ]; then
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$linux" -j"$(nproc)" --target sibrel_host_tests
echo "Linux renders against the Windows build's:"
SIBREL_RENDER_REFERENCE="$renders" "$linux/tests/sibrel_host_tests" --gtest_filter='HostedRender.MatchesTheRenderOfAnotherBuild'

bash tools/screenshot-windows-editor.sh "$windows"

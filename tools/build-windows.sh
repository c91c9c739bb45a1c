#!/usr/bin/env bash
# Cross-builds the plug-in for 64-bit Windows with MinGW-w64, and its Windows tests:
#   build-windows/plugin/OrvanelSibrel_artefacts/Release/VST3/Orvanel Sibrel.vst3
# (the module is Contents/x86_64-win/Orvanel Sibrel.vst3). Builds libpng and libjpeg for
# Windows from Debian's sources first, once, into build-windows/windows-libraries.
#
# Usage: tools/build-windows.sh [BUILD_DIR]   (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-windows}"
bash tools/install-deps.sh
bash tools/build-windows-libraries.sh "$build/windows-libraries"

# Debian's JUCE is found by its folder: a cross build looks for packages in the MinGW sysroot
# only. juceaide stays the build machine's own program, as a cross build needs.
juce_dir="$(dirname "$(find /usr/lib -path '*/cmake/JUCE-*/JUCEConfig.cmake' -print -quit)")"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64Toolchain.cmake -DJUCE_DIR="$juce_dir" \
    -DSIBREL_BENCHMARKS=OFF -DSIBREL_WINDOWS_LIBRARIES="$PWD/$build/windows-libraries"
cmake --build "$build" -j"$(nproc)"

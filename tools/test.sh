#!/usr/bin/env bash
# Builds what the tests need and runs the whole suite: the Linux build's, then the Windows
# x64 build's under Wine (tools/test-windows.sh; SIBREL_WINDOWS_TESTS=0 leaves it out), then
# the packages' (tools/package.sh, tools/test-packages.sh; the Windows zip only with Windows).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
# The editor tests open real windows: on a machine without a screen they get a virtual one.
bash tools/with-display.sh ctest --test-dir build --output-on-failure -j"$(nproc)"

if [ "${SIBREL_WINDOWS_TESTS:-1}" != 0 ]; then
    bash tools/test-windows.sh build build-windows
fi

# The installable packages, made and checked as a user meets them: the Debian package is
# installed on this machine and purged again. The Windows zip goes with the Windows tests.
packages=()
if [ "${SIBREL_WINDOWS_TESTS:-1}" = 0 ]; then
    packages=(--linux-only)
fi
bash tools/package.sh "${packages[@]}"
bash tools/test-packages.sh "${packages[@]}" build

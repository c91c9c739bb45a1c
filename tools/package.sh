#!/usr/bin/env bash
# Builds the installable packages from this checkout, into build/packages/:
#   orvanel-sibrel_<version>_amd64.deb          (tools/package-deb.sh: everything the Linux build makes)
#   OrvanelSibrel-<version>-windows-x64.zip     (tools/package-windows-zip.sh: the Windows VST3)
# The version is the CMake project's. --linux-only leaves out the Windows build and its zip.
# tools/test-packages.sh installs, checks and removes them again.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=true
if [ "${1:-}" = "--linux-only" ]; then
    windows=false
fi

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
bash tools/package-deb.sh build

if $windows; then
    bash tools/build-windows.sh build-windows
    bash tools/package-windows-zip.sh build build-windows
fi

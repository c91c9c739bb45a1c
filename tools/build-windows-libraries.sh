#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows, the image libraries that Debian's JUCE leaves out of its
# modules: libpng and libjpeg, from Debian's own source packages (apt-get source), static,
# into PREFIX (lib/ and include/). zlib comes from libz-mingw-w64-dev. A finished PREFIX is
# kept: delete it to build again.
#
# Usage: tools/build-windows-libraries.sh PREFIX
set -euo pipefail
cd "$(dirname "$0")/.."

prefix="$(realpath -m "${1:?usage: $0 PREFIX}")"
toolchain="$PWD/cmake/MingwW64Toolchain.cmake"
stamp="$prefix/.complete"
if [ -f "$stamp" ]; then
    exit 0
fi

work="$prefix/source"
rm -rf "$prefix"
mkdir -p "$work"

# The newest version whose source the archive still serves (a security update's source can
# be gone from a mirror while its index still lists it).
fetch_source() {
    local package="$1" version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
        if (cd "$work" && apt-get source -qq "$package=$version" > /dev/null 2>&1); then
            echo "Fetched Debian source $package $version"
            return 0
        fi
    done
    echo "build-windows-libraries: no source of $package could be fetched (deb-src entries: tools/install-deps.sh)" >&2
    return 1
}

# Configures, builds and installs one library; its log is shown only if a step fails.
cross_build() {
    local source="$1"
    shift
    local log="$source/build.log"
    if ! { cmake -S "$source" -B "$source/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
               -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
               -DCMAKE_C_COMPILER_LAUNCHER="$(command -v ccache || true)" "$@" &&
           cmake --build "$source/build" -j"$(nproc)" &&
           cmake --install "$source/build"; } > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "build-windows-libraries: building $(basename "$source") failed" >&2
        return 1
    fi
}

fetch_source libpng1.6
fetch_source libjpeg-turbo

cross_build "$(echo "$work"/libpng1.6-*/)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
cross_build "$(echo "$work"/libjpeg-turbo-*/)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF

# JUCE compiles its JPEG code with JPEG_INTERNALS inside a namespace of its own, after the
# Windows headers: it needs libjpeg's internal header, and a boolean declared in that
# namespace even though the Windows headers (rpcndr.h) already declared one outside it.
libjpeg_source="$(echo "$work"/libjpeg-turbo-*/)"
cp "$libjpeg_source/jpegint.h" "$prefix/include/"
sed -i -e '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__/d;/^#endif/d}' "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"

rm -rf "$work"
touch "$stamp"
echo "Windows image libraries in $prefix"

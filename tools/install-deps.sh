#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, and only those
# that are missing. Needs root (or sudo) when something is missing. The Windows build also
# needs Debian's source packages of libpng and libjpeg, so this adds source entries for the
# Debian archives already configured, once.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache patch
    juce-modules-source lv2-dev libxcursor-dev libxcomposite-dev libjack-jackd2-dev
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libbenchmark-dev liblilv-dev
    xvfb xauth x11-utils imagemagick xdotool
    espeak-ng sox
    # The Windows x64 build: MinGW-w64 with posix threads (JUCE needs std::thread), zlib for
    # it, dpkg-dev to unpack the libpng and libjpeg sources, Wine to run the result.
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest
    dpkg-dev wine wine64 fonts-wine
    # The packages (tools/package.sh) and their checks: manual pages from --help, the package
    # checker, the zip, lv2ls to see the installed LV2 bundle as hosts do, and hardening-check
    # (devscripts) for the installed binaries.
    help2man lintian zip unzip lilv-utils devscripts
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# Source entries mirroring the Debian binary ones, so that apt-get source works; added once,
# beside the binary entries and in their format.
need_update=false
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    deb822=""
    for f in /etc/apt/sources.list.d/*.sources; do
        if [ -f "$f" ] && grep -q '^URIs:.*debian' "$f"; then
            deb822+="$(sed 's/^Types:.*/Types: deb-src/' "$f")"$'\n\n'
        fi
    done
    one_line="$(sed -nE 's/^deb ([^#]*debian.*)/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true)"
    if [ -n "$deb822" ]; then
        printf '%s' "$deb822" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/sibrel-debian-sources.sources > /dev/null
        need_update=true
    fi
    if [ -n "$one_line" ]; then
        printf '%s\n' "$one_line" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/sibrel-debian-sources.list > /dev/null
        need_update=true
    fi
fi

if [ ${#missing[@]} -eq 0 ] && [ "$need_update" = false ]; then
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

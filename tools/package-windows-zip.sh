#!/usr/bin/env bash
# Makes BUILD_DIR/packages/OrvanelSibrel-<version>-windows-x64.zip from a finished Windows build:
# one folder holding the VST3 bundle, the factory presets when the Linux build made them (the
# files are the same on every platform), a short README and the licence.
# tools/package.sh builds first and runs it.
#
# Usage: tools/package-windows-zip.sh [BUILD_DIR] [WINDOWS_BUILD_DIR]   (default: build build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
windows_build="${2:-build-windows}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
windows_version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows_build/CMakeCache.txt")"
if [ "$version" != "$windows_version" ]; then
    echo "the Windows build in $windows_build is of version '$windows_version', the Linux build $version" >&2
    exit 1
fi

name="OrvanelSibrel-$version-windows-x64"
stage="$build/packaging/$name"
zip_file="$PWD/$build/packages/$name.zip"
bundle="$windows_build/plugin/OrvanelSibrel_artefacts/Release/VST3/Orvanel Sibrel.vst3"
presets="$stage/Presets/KORVANE Audiolab/Orvanel Sibrel"

if [ ! -f "$bundle/Contents/x86_64-win/Orvanel Sibrel.vst3" ]; then
    echo "no Windows VST3 module in $bundle (tools/build-windows.sh builds it)" >&2
    exit 1
fi

rm -rf "$stage"
mkdir -p "$stage"
cp -R "$bundle" "$stage/"

readme_presets=true
if [ -d "$build/presets/vst3" ] && [ -n "$(find "$build/presets/vst3" -maxdepth 1 -name '*.vstpreset' -print -quit)" ]; then
    mkdir -p "$presets"
    cp "$build/presets/vst3/"*.vstpreset "$presets/"
else
    readme_presets=false
fi

# Windows line ends, so Notepad shows the texts as written; the presets section only when
# there are presets.
sed "s/@VERSION@/$version/" packaging/windows/README.txt |
    if $readme_presets; then cat; else sed '/^Presets$/,/^Licence$/{/^Licence$/!d}'; fi |
    sed 's/$/\r/' > "$stage/README.txt"
{
    cat packaging/debian/copyright
    printf '\n\n'
    cat /usr/share/common-licenses/GPL-3
    for font in resources/fonts/*-LICENSE.txt; do
        printf '\n\n%s\n\n' "----- $(basename "$font") -----"
        cat "$font"
    done
} | sed 's/$/\r/' > "$stage/LICENSE.txt"

mkdir -p "$(dirname "$zip_file")"
rm -f "$zip_file"
(cd "$build/packaging" && zip -q -X -r -9 "$zip_file" "$name")
echo "Built $zip_file"

#!/usr/bin/env bash
# Checks the packages tools/package.sh made, as a user meets them: installs the Debian package
# on this machine with dpkg, has a VST3 host (the host tests, JUCE's VST3 hosting) load the
# plug-in from /usr/lib/vst3, lv2ls list it from /usr/lib/lv2, runs sibrel-render from
# /usr/bin, checks how the binaries were hardened, then purges the package and checks that
# every file it installed is gone. The package is purged however the checks end. Then checks
# what the Windows zip holds.
# Needs root (or sudo); refuses to run where orvanel-sibrel is installed already.
#
# Usage: tools/test-packages.sh [--linux-only] [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

windows=true
if [ "${1:-}" = "--linux-only" ]; then
    windows=false
    shift
fi
build="${1:-build}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/packages/orvanel-sibrel_${version}_amd64.deb"
zip_file="$build/packages/OrvanelSibrel-$version-windows-x64.zip"
lv2_uri="urn:korvane-audiolab:orvanel-sibrel"
module="/usr/lib/vst3/Orvanel Sibrel.vst3/Contents/x86_64-linux/Orvanel Sibrel.so"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

fail() {
    echo "test-packages: $*" >&2
    exit 1
}

[ -f "$deb" ] || fail "no $deb (tools/package.sh makes it)"
if dpkg-query -W -f='${Status}' orvanel-sibrel 2>/dev/null | grep -q "installed"; then
    fail "orvanel-sibrel is installed on this machine already; remove it first (dpkg --purge orvanel-sibrel)"
fi

# Every path the package holds, and which of them this machine had before (directories such
# as /usr/bin): after the purge exactly those must remain.
scratch="$(mktemp -d)"
cleanup() {
    "${sudo_cmd[@]}" dpkg --purge orvanel-sibrel > /dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap cleanup EXIT
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' | sort > "$scratch/contents"
while IFS= read -r path; do
    if [ -e "$path" ]; then
        [ -d "$path" ] || fail "$path is on this machine already, not from the package"
        echo "$path"
    fi
done < "$scratch/contents" > "$scratch/before"

"${sudo_cmd[@]}" dpkg -i "$deb"
dpkg -L orvanel-sibrel | grep -v '^/\.$' | sort > "$scratch/listed"
diff -u "$scratch/contents" "$scratch/listed" || fail "dpkg lists other files than the package holds"

for expected in /usr/bin/orvanel-sibrel /usr/bin/sibrel-render /usr/bin/sibrel-snapshot "$module" \
    "/usr/lib/lv2/Orvanel Sibrel.lv2/manifest.ttl" /usr/share/applications/orvanel-sibrel.desktop \
    /usr/share/icons/hicolor/scalable/apps/orvanel-sibrel.svg /usr/share/man/man1/sibrel-render.1.gz \
    /usr/share/man/man1/sibrel-snapshot.1.gz /usr/share/man/man1/orvanel-sibrel.1.gz \
    /usr/share/doc/orvanel-sibrel/copyright /usr/share/doc/orvanel-sibrel/changelog.gz; do
    [ -f "$expected" ] || fail "the package installed no $expected"
done
if [ -d "$build/presets/vst3" ]; then
    expected_presets="$(find "$build/presets/vst3" -maxdepth 1 -name '*.vstpreset' | wc -l)"
    installed_presets="$(find "/usr/share/vst3/presets/KORVANE Audiolab/Orvanel Sibrel" -name '*.vstpreset' | wc -l)"
    [ "$installed_presets" = "$expected_presets" ] ||
        fail "$installed_presets presets installed, the build made $expected_presets"
fi

[ "$(/usr/bin/sibrel-render --version)" = "sibrel-render $version" ] || fail "sibrel-render --version from /usr/bin"
# The system's LV2 folder alone: a copy in the user's ~/.lv2 (tools/setup.sh puts one there)
# would otherwise be found first.
# Read whole before matching: grep -q stops reading at the first match, and the SIGPIPE the
# writer may then get fails the pipeline under pipefail.
listed="$(LV2_PATH=/usr/lib/lv2 lv2ls)"
grep -qxF "$lv2_uri" <<< "$listed" || fail "lv2ls does not list $lv2_uri in /usr/lib/lv2"
described="$(LV2_PATH=/usr/lib/lv2 lv2info "$lv2_uri")"
grep -qF "file:///usr/lib/lv2/Orvanel%20Sibrel.lv2/" <<< "$described" ||
    fail "lv2info finds $lv2_uri elsewhere than in /usr/lib/lv2"
# Every installed binary built as Debian builds its own: stack protector, fortified libc calls,
# read-only relocations bound at load time, PIE for the programs. Not control-flow protection:
# no binary linked on Debian 12 can carry it (cmake/CompilerFlags.cmake).
hardening-check --nocfprotection /usr/bin/orvanel-sibrel /usr/bin/sibrel-render /usr/bin/sibrel-snapshot \
    "$module" "/usr/lib/lv2/Orvanel Sibrel.lv2/"*.so || fail "an installed binary lacks a hardening feature"
# The installed module, through the factory and through JUCE's VST3 hosting.
SIBREL_VST3_MODULE="$module" bash tools/with-display.sh "$build/tests/sibrel_host_tests" \
    --gtest_filter='Factory.*:HostedPlugin.Description:HostedPlugin.ParametersInOrder*:HostedRender.*:ParameterMetadata.*'

"${sudo_cmd[@]}" dpkg --purge orvanel-sibrel
while IFS= read -r path; do
    if [ -e "$path" ]; then echo "$path"; fi
done < "$scratch/contents" > "$scratch/after"
diff -u "$scratch/before" "$scratch/after" || fail "the purge left files behind"
echo "Debian package: installed, loaded from /usr/lib/vst3 and /usr/lib/lv2, run from /usr/bin and purged"

if $windows; then
    [ -f "$zip_file" ] || fail "no $zip_file (tools/package.sh makes it)"
    top="OrvanelSibrel-$version-windows-x64"
    unzip -Z1 "$zip_file" | sort > "$scratch/zip"
    for expected in "$top/README.txt" "$top/LICENSE.txt" \
        "$top/Orvanel Sibrel.vst3/Contents/x86_64-win/Orvanel Sibrel.vst3"; do
        grep -qxF "$expected" "$scratch/zip" || fail "the zip holds no $expected"
    done
    if [ -d "$build/presets/vst3" ]; then
        for preset in "$build/presets/vst3/"*.vstpreset; do
            grep -qxF "$top/Presets/KORVANE Audiolab/Orvanel Sibrel/$(basename "$preset")" "$scratch/zip" ||
                fail "the zip holds no preset $(basename "$preset")"
        done
    fi
    unexpected="$(grep -vE "^$top/((README|LICENSE)\.txt|(Orvanel Sibrel\.vst3|Presets)(/.*)?)?$" "$scratch/zip" || true)"
    [ -z "$unexpected" ] || fail "the zip holds more than it should: $unexpected"
    unzip -p "$zip_file" "$top/Orvanel Sibrel.vst3/Contents/x86_64-win/Orvanel Sibrel.vst3" > "$scratch/module"
    [ "$(head -c 2 "$scratch/module")" = MZ ] || fail "the zip's module is not a Windows program"
    presets="$(grep -c '\.vstpreset$' "$scratch/zip" || true)"
    echo "Windows zip: holds the VST3 bundle, $presets presets, README.txt and LICENSE.txt"
fi

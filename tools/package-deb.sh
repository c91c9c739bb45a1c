#!/usr/bin/env bash
# Makes the Debian package BUILD_DIR/packages/orvanel-sibrel_<version>_amd64.deb from a finished
# Linux build: the VST3 and LV2 bundles, the standalone application (as orvanel-sibrel, with a
# desktop entry and an icon), sibrel-render and sibrel-snapshot with manual pages, the factory
# presets when the build made them, the licence and the changelog. Its dependencies are the
# ones dpkg-shlibdeps finds for what the binaries link. tools/package.sh builds first and runs it.
#
# Usage: tools/package-deb.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
artefacts="$build/plugin/OrvanelSibrel_artefacts/Release"
stage="$build/packaging/orvanel-sibrel"
deb="$build/packages/orvanel-sibrel_${version}_amd64.deb"
doc="$stage/usr/share/doc/orvanel-sibrel"
vst3_presets="$stage/usr/share/vst3/presets/KORVANE Audiolab/Orvanel Sibrel"

changelog_version="$(sed -n '1s/^orvanel-sibrel (\([^)]*\)).*/\1/p' packaging/debian/changelog)"
if [ "$changelog_version" != "$version" ]; then
    echo "packaging/debian/changelog starts with version '$changelog_version', the project is $version" >&2
    exit 1
fi

rm -rf "$stage"
install -d -m 755 "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/lib/vst3" "$stage/usr/lib/lv2" \
    "$stage/usr/share/man/man1" "$stage/usr/share/applications" \
    "$stage/usr/share/icons/hicolor/scalable/apps" "$doc"

cp -R "$artefacts/VST3/Orvanel Sibrel.vst3" "$stage/usr/lib/vst3/"
cp -R "$artefacts/LV2/Orvanel Sibrel.lv2" "$stage/usr/lib/lv2/"
install -m 755 "$build/tools/sibrel-render" "$build/tools/sibrel-snapshot" "$stage/usr/bin/"
install -m 755 "$artefacts/Standalone/Orvanel Sibrel" "$stage/usr/bin/orvanel-sibrel"

# The presets target writes them here; until a build has one, the package goes without.
if [ -d "$build/presets/vst3" ]; then
    install -d -m 755 "$vst3_presets"
    find "$build/presets/vst3" -maxdepth 1 -name '*.vstpreset' -exec install -m 644 {} "$vst3_presets/" \;
fi

# Debug symbols and build notes stay out of the package; a plug-in module is loaded, not run.
find "$stage/usr" -type f \( -name '*.so' -o -perm -u+x \) -exec strip --strip-unneeded \
    --remove-section=.comment --remove-section=.note {} \;
find "$stage/usr/lib" -type f -name '*.so' -exec chmod 644 {} \;

# Manual pages: the programs' own --help for the command-line ones, a written one for the window.
help2man --no-info --no-discard-stderr --version-string="$version" \
    --name="run audio files through the Orvanel Sibrel noise vocoder" "$stage/usr/bin/sibrel-render" |
    gzip -9n > "$stage/usr/share/man/man1/sibrel-render.1.gz"
help2man --no-info --no-discard-stderr --version-string="$version" \
    --name="draw the Orvanel Sibrel window into a PNG picture" "$stage/usr/bin/sibrel-snapshot" |
    gzip -9n > "$stage/usr/share/man/man1/sibrel-snapshot.1.gz"
sed "s/@VERSION@/$version/" packaging/linux/orvanel-sibrel.1 | gzip -9n > "$stage/usr/share/man/man1/orvanel-sibrel.1.gz"

install -m 644 packaging/linux/orvanel-sibrel.desktop "$stage/usr/share/applications/"
# The icon is the square mark at the left of the brand logo.
logo_size='width="342" height="36" viewBox="0 0 342 36"'
grep -qF "$logo_size" resources/logos/BrandLogo.svg || {
    echo "resources/logos/BrandLogo.svg no longer has the size the icon is cut from" >&2
    exit 1
}
sed "1s/$logo_size/width=\"36\" height=\"36\" viewBox=\"0 0 36 36\"/" resources/logos/BrandLogo.svg \
    > "$stage/usr/share/icons/hicolor/scalable/apps/orvanel-sibrel.svg"
chmod 644 "$stage/usr/share/icons/hicolor/scalable/apps/orvanel-sibrel.svg"

install -m 644 packaging/debian/copyright resources/fonts/SibrelSans-LICENSE.txt \
    resources/fonts/SibrelSansCJK-LICENSE.txt "$doc/"
gzip -9n < packaging/debian/changelog > "$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# dpkg-shlibdeps reads a source package's control file; a minimal one in a scratch folder.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
printf 'Source: orvanel-sibrel\n\nPackage: orvanel-sibrel\nArchitecture: amd64\n' > "$scratch/debian/control"
mapfile -d '' binaries < <(find "$PWD/$stage/usr" -type f \( -name '*.so' -o -perm -u+x \) -print0)
depends="$(cd "$scratch" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" | sed -n 's/^shlibs:Depends=//p')"
if [ -z "$depends" ]; then
    echo "dpkg-shlibdeps found no dependencies" >&2
    exit 1
fi

# JUCE opens the X11 libraries (the windows) and JACK (the Standalone's JACK driver) itself when
# it needs them, so dpkg-shlibdeps cannot see them.
depends="$depends, libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1"

installed_size="$(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@DEPENDS@/$depends/" \
    packaging/debian/control.in > "$stage/DEBIAN/control"

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 755 {} \;
mkdir -p "$(dirname "$deb")"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb"
# No tag allowed, the informational and pedantic ones included.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb"
echo "Built $deb"

#!/usr/bin/env bash
# Renders the demo phrase through every factory preset, for listening and for a look at each
# one's spectrum after a preset or engine change. Writes, under the build folder:
#   demo/presets/<Name>.wav   the phrase through the preset (--align, 24-bit)
#   demo/presets/<Name>.png   its spectrogram (sox)
# and prints each render's peak and RMS level (sox stat) in a table.
#
# Usage: tools/audition-presets.sh [BUILD_DIR]   (default: build; runs tools/render-demo.sh
# first when the phrase is missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
renderer="$build/tools/sibrel-render"
phrase="$build/demo/speech.wav"
out="$build/demo/presets"

if [ ! -f "$phrase" ]; then
    bash tools/render-demo.sh "$build"
fi
mkdir -p "$out"

printf '%-26s %10s %10s\n' "preset" "peak dBFS" "RMS dBFS"
while IFS=$'\t' read -r name _; do
    wav="$out/$name.wav"
    "$renderer" --force --align --preset "$name" "$phrase" "$wav" > /dev/null
    sox "$wav" -n spectrogram -x 800 -y 257 -t "$name" -o "$out/$name.png"
    stats="$(sox "$wav" -n stats 2>&1)"
    peak="$(awk '/^Pk lev dB/ { print $4 }' <<< "$stats")"
    rms="$(awk '/^RMS lev dB/ { print $4 }' <<< "$stats")"
    printf '%-26s %10s %10s\n' "$name" "$peak" "$rms"
done < <("$renderer" --list-presets)
echo "Renders and spectrograms: $out"

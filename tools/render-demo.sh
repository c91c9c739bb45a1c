#!/usr/bin/env bash
# Vocodes a short synthesised speech phrase in both processing modes, for a first listen
# without a DAW. Writes, under the build folder:
#   demo/speech.wav             the dry voice (espeak-ng, 48 kHz stereo)
#   demo/speech-filterbank.wav  vocoded in "Filter bank (IIR)" mode
#   demo/speech-spectral.wav    vocoded in "Spectral (FFT)" mode
# Both renders use the default settings and --align, so all three line up.
#
# Usage: tools/render-demo.sh [BUILD_DIR]   (default: build; sibrel-render must be built)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
renderer="$build/tools/sibrel-render"
demo="$build/demo"
phrase="This voice is made of filtered noise. Every word you hear was shaped from hiss by the vocoder."

for tool in espeak-ng sox; do
    if ! command -v "$tool" >/dev/null; then
        echo "render-demo: $tool is missing (bash tools/install-deps.sh installs it)" >&2
        exit 1
    fi
done
if [ ! -x "$renderer" ]; then
    echo "render-demo: $renderer is not built (cmake --build $build --target sibrel-render)" >&2
    exit 1
fi

mkdir -p "$demo"
raw="$(mktemp --suffix=.wav "$demo/.speech-raw-XXXXXX")"
trap 'rm -f "$raw"' EXIT

# espeak-ng speaks at 22.05 kHz mono; the plug-in is heard at 48 kHz stereo in most hosts.
espeak-ng -v en-us -s 140 -w "$raw" "$phrase"
sox -q "$raw" -b 24 "$demo/speech.wav" rate -v 48000 channels 2 pad 0.3 0.6 norm -3

# The demo folder is this script's own: a new run replaces the renders of the last one.
"$renderer" --force --align --set "mode=Filter bank (IIR)" "$demo/speech.wav" "$demo/speech-filterbank.wav"
"$renderer" --force --align --set "mode=Spectral (FFT)" "$demo/speech.wav" "$demo/speech-spectral.wav"

echo
echo "Demo renders:"
echo "  dry voice    $demo/speech.wav"
echo "  filter bank  $demo/speech-filterbank.wav"
echo "  spectral     $demo/speech-spectral.wav"
echo "Listen with: play $demo/speech-filterbank.wav   (sox; or aplay, or any audio player)"

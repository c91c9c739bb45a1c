#!/usr/bin/env bash
# Builds everything (plug-in formats, tools, tests), installs the plug-in for the current
# user (the VST3 bundle into ~/.vst3, its factory presets into the VST3 preset folder, the
# LV2 bundle, presets included, into ~/.lv2) and renders the demo: a spoken phrase vocoded
# in both modes into build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

artefacts="build/plugin/OrvanelSibrel_artefacts/Release"
mkdir -p ~/.vst3 ~/.lv2
rm -rf ~/.vst3/"Orvanel Sibrel.vst3" ~/.lv2/"Orvanel Sibrel.lv2"
cp -R "$artefacts/VST3/Orvanel Sibrel.vst3" ~/.vst3/
cp -R "$artefacts/LV2/Orvanel Sibrel.lv2" ~/.lv2/

# The folder every VST3 host's preset browser looks in for this plug-in's presets. Only the
# factory files are replaced: presets a user saved there stay.
presets=~/.vst3/presets/"KORVANE Audiolab/Orvanel Sibrel"
mkdir -p "$presets"
cp build/presets/vst3/*.vstpreset "$presets/"

echo "Installed ~/.vst3/Orvanel Sibrel.vst3 and ~/.lv2/Orvanel Sibrel.lv2"
echo "Factory presets: $presets"
echo "Standalone application: $artefacts/Standalone/Orvanel Sibrel"

bash tools/render-demo.sh build

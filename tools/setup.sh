#!/usr/bin/env bash
# Builds everything (plug-in formats, tools, tests), installs the plug-in for the current
# user (the VST3 bundle into ~/.vst3, the LV2 bundle into ~/.lv2) and renders the demo: a
# spoken phrase vocoded in both modes into build/demo/.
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

echo "Installed ~/.vst3/Orvanel Sibrel.vst3 and ~/.lv2/Orvanel Sibrel.lv2"
echo "Standalone application: $artefacts/Standalone/Orvanel Sibrel"

bash tools/render-demo.sh build

#!/usr/bin/env bash
# Installs what is missing, builds the plug-in formats and the tools, installs the
# plug-ins into ~/.vst3 and ~/.lv2 and renders the bundled demo to out/demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/configure.sh
cmake --build build --target Zarnquill_All zarnquill-render

artefacts=build/source/Zarnquill_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Zarnquill.vst3" "$HOME/.lv2/Zarnquill.lv2"
cp -r "$artefacts/VST3/Zarnquill.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Zarnquill.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Zarnquill.vst3 and $HOME/.lv2/Zarnquill.lv2 (standalone: $artefacts/Standalone/Zarnquill)"

mkdir -p out
build/tools/render/zarnquill-render --demo --bars 16 --out out/demo.wav --stems out/stems
echo "Rendered out/demo.wav"

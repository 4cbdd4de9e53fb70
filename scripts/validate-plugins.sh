#!/usr/bin/env bash
# Runs the standard plug-in validators on the built VST3 and LV2 bundles: pluginval
# at strictness 10 on both formats (every sample rate up to 384 kHz, odd block
# sizes) and Steinberg's VST3 validator. Any failure fails the run.
# Usage: scripts/validate-plugins.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# The validators live beside the repository (../shared/validators), not in it.
validators=${ZARNQUILL_VALIDATORS:-}
if [ -z "$validators" ]; then
    for candidate in "$(cd .. && pwd)/shared/validators" /work/shared/validators; do
        if [ -x "$candidate/pluginval" ]; then
            validators=$candidate
            break
        fi
    done
fi
artefacts="$build/source/Zarnquill_artefacts/Release"
uri=https://zarnquill.org/plugins/zarnquill

if [ ! -x "$validators/pluginval" ] || [ ! -x "$validators/vst3-validator" ]; then
    echo "validate-plugins: no validators in $validators (set ZARNQUILL_VALIDATORS)" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
common=(--strictness-level 10 --timeout-ms 600000 --sample-rates 44100,48000,96000,192000,384000
        --block-sizes 1,7,31,333,2048,4096 --output-dir "$scratch/logs")

run() {
    local name=$1; shift
    if "$@" > "$scratch/$name.log" 2>&1; then
        echo "validate-plugins: $name passed"
    else
        echo "validate-plugins: $name FAILED; the end of its log:" >&2
        tail -40 "$scratch/$name.log" >&2
        exit 1
    fi
}

run "pluginval VST3" xvfb-run -a "$validators/pluginval" "${common[@]}" --validate "$artefacts/VST3/Zarnquill.vst3"

# JUCE's LV2 host finds plug-ins only in ~/.lv2 and the system folders: a scratch HOME
# holds just this build.
mkdir -p "$scratch/home/.lv2"
cp -r "$artefacts/LV2/Zarnquill.lv2" "$scratch/home/.lv2/"
run "pluginval LV2" env HOME="$scratch/home" xvfb-run -a "$validators/pluginval" "${common[@]}" --validate "$uri"

# Run on its own: pluginval's --vst3validator reports a pass even when the
# validator it starts is killed.
run "vst3-validator" "$validators/vst3-validator" -e "$artefacts/VST3/Zarnquill.vst3"
grep -h "^Result:" "$scratch/vst3-validator.log" | tail -1

#!/usr/bin/env bash
# Opens the Standalone under Xvfb with the bundled demo session loaded and saves the
# screen as a PNG. The demo is rendered once by zarnquill-render (its loops kept in
# a scratch folder, its session chunk saved), and the chunk is handed to the
# Standalone as the state it reopens, in a scratch HOME so that nothing of the
# user's is read or changed.
# Usage: standalone-demo-screenshot.sh OUTPUT.png   (BUILD_DIR=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:?usage: standalone-demo-screenshot.sh OUTPUT.png}")
build=${BUILD_DIR:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/tools/render/zarnquill-render" --demo --demo-dir "$scratch/kit" --seed 1 --bars 1 \
    --out "$scratch/demo.wav" --state-out "$scratch/session.chunk" > /dev/null
mkdir -p "$scratch/home/.config"
# Without a sound card the Standalone never renders, and pads are installed by the
# audio callback: ALSA's null device gives it one that plays into nothing.
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$scratch/home/.asoundrc"
# The Standalone keeps its state in JUCE's own base-64 form: the byte count, a dot,
# then the bits six at a time from the lowest, over the table below.
python3 - "$scratch/session.chunk" "$scratch/home/.config/Zarnquill.settings" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
n = int.from_bytes(data, 'little')
chars = ((len(data) * 8) + 5) // 6
encoded = str(len(data)) + "." + "".join(table[(n >> (6 * i)) & 63] for i in range(chars))
with open(sys.argv[2], 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' % encoded)
PY
HOME="$scratch/home" xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    "$0" > "$3/standalone.log" 2>&1 & app=$!
    sleep 6
    "$1" "$2" > /dev/null
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true' \
    "$build/source/Zarnquill_artefacts/Release/Standalone/Zarnquill" \
    "$build/tools/screenshot/zarnquill-screenshot" "$out" "$scratch"
echo "$out"

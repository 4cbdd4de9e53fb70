#!/usr/bin/env bash
# The Standalone opens its real window under Xvfb and shows the editor: the default
# theme's tab bar colour covers a strip across the window.
# Usage: standalone-window.sh STANDALONE SCREENSHOT_TOOL
set -euo pipefail
standalone=$1
screenshot=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A scratch HOME: no settings of an earlier run, and nothing left behind.
export HOME=$scratch
# Screenshots once a second until the window shows (a busy machine starts it slowly),
# for at most 30 s.
output=$(xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    "$0" > "$2/standalone.log" 2>&1 & app=$!
    for attempt in $(seq 30); do
        sleep 1
        shot=$("$1" "$2/window.png" --count 111822)
        count=$(echo "$shot" | sed -n "s/^pixels of 111822: //p")
        if [ "${count:-0}" -ge 22500 ]; then break; fi
    done
    echo "$shot"
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true' "$standalone" "$screenshot" "$scratch")
echo "$output"
count=$(echo "$output" | sed -n 's/^pixels of 111822: //p')
# The tab bar (Neon Rave's alternate background) is at least 900 x 25 pixels.
if [ -z "$count" ] || [ "$count" -lt 22500 ]; then
    echo "standalone-window: the editor's tab bar is not on screen (${count:-no} pixels)" >&2
    cat "$scratch/standalone.log" >&2
    exit 1
fi

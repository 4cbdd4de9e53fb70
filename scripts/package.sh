#!/usr/bin/env bash
# Builds a release and packs it as dist/zarnquill-VERSION-linux-ARCH.tar.gz: the VST3
# and LV2 bundles, the Standalone app, zarnquill-render, the licence and a short
# install text. The version is the one the top CMakeLists states.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

version=$(sed -n 's/^project(Zarnquill VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
name="zarnquill-${version}-linux-$(uname -m)"

BUILD_DIR=build-release bash scripts/configure.sh -DZARNQUILL_BUILD_TESTS=OFF -DZARNQUILL_BUILD_PLUGIN=ON -DZARNQUILL_BUILD_TOOLS=ON
cmake --build build-release --target Zarnquill_VST3 Zarnquill_LV2 Zarnquill_Standalone zarnquill-render

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install build-release --prefix "$stage/$name" >/dev/null
cp LICENSE "$stage/$name/"
cat > "$stage/$name/INSTALL.txt" <<TEXT
Zarnquill $version for Linux ($(uname -m))

For you alone:
    mkdir -p ~/.vst3 ~/.lv2
    cp -r lib/vst3/Zarnquill.vst3 ~/.vst3/
    cp -r lib/lv2/Zarnquill.lv2 ~/.lv2/
For everyone on this machine (as root):
    cp -r lib/vst3/Zarnquill.vst3 /usr/local/lib/vst3/
    cp -r lib/lv2/Zarnquill.lv2 /usr/local/lib/lv2/

Then let your host look again:
    Ardour:  Window > Plugin Manager > Re-scan Plugins (VST3 and LV2 are found in
             the folders above).
    Reaper:  Options > Preferences > Plug-ins > VST > Re-scan (add ~/.vst3 to the
             VST paths if it is not listed).
    Bitwig:  Settings > Locations > Plug-ins: add ~/.vst3 if needed; Bitwig
             rescans on start.

bin/zarnquill is the Standalone app; bin/zarnquill-render renders sessions and
the demo to WAV without a host (zarnquill-render --help).
Licence: GPL-3.0-or-later (LICENSE).
TEXT

mkdir -p dist
tar -C "$stage" -czf "dist/$name.tar.gz" "$name"
echo "dist/$name.tar.gz"
tar -tzf "dist/$name.tar.gz"

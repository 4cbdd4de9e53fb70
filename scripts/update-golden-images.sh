#!/usr/bin/env bash
# Regenerates the editor's golden images (tests/editor/golden) on purpose, after a
# deliberate change of the look. Look at the new images before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bash scripts/configure.sh -DZARNQUILL_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" --target zarnquill-golden-images
"$BUILD_DIR/tests/zarnquill-golden-images" tests/editor/golden

#!/usr/bin/env bash
# Installs what is missing, builds everything the tests need and runs the whole
# test suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/configure.sh -DZARNQUILL_BUILD_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2

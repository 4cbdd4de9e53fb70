#!/usr/bin/env bash
# Installs what is missing, builds everything the tests need and runs the whole
# test suite through CTest, then the threaded tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

bash scripts/configure.sh -DZARNQUILL_BUILD_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2

# The threaded tests (worker pool, loader queue, background reloads, the processor
# with its threads) under ThreadSanitizer; any report fails the run.
BUILD_DIR=build-tsan bash scripts/configure.sh -DZARNQUILL_SANITIZER=thread -DZARNQUILL_BUILD_TESTS=ON -DZARNQUILL_BUILD_PLUGIN=OFF
cmake --build build-tsan --target zarnquill_tests
TSAN_OPTIONS="halt_on_error=1 abort_on_error=1" \
    ctest --test-dir build-tsan --output-on-failure -j2 -R "$(cat tests/threaded-tests.regex)"

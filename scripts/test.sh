#!/usr/bin/env bash
# Installs what is missing, builds everything the tests need and runs the whole
# test suite through CTest, then the plug-in validators on the built bundles, then
# the threaded tests again under ThreadSanitizer, then the two state fuzzers for
# 75 s together.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

bash scripts/configure.sh -DZARNQUILL_BUILD_TESTS=ON
# Only what the tests run: the formats they host (VST3, LV2), the render tool, the
# Standalone (whose window a test opens under Xvfb), the screenshot tool and the test
# programs.
cmake --build build --target zarnquill_tests zarnquill_threaded_tests zarnquill_realtime_tests zarnquill_plugin_host_tests \
    zarnquill_editor_tests zarnquill_editor_threaded_tests Zarnquill_Standalone zarnquill-screenshot
ctest --test-dir build --output-on-failure -j2

# pluginval (strictness 10, VST3 and LV2) and Steinberg's VST3 validator on the
# bundles the tests just used.
bash scripts/validate-plugins.sh build

# The threaded tests (worker pool, loader queue, background reloads, the processor
# with its threads, the editor opening and closing while audio runs) under
# ThreadSanitizer; any report fails the run.
BUILD_DIR=build-tsan bash scripts/configure.sh -DZARNQUILL_SANITIZER=thread -DZARNQUILL_BUILD_TESTS=ON -DZARNQUILL_BUILD_PLUGIN=OFF
cmake --build build-tsan --target zarnquill_threaded_tests zarnquill_editor_threaded_tests
TSAN_OPTIONS="halt_on_error=1 abort_on_error=1" \
    ctest --test-dir build-tsan --output-on-failure -j2 -L threaded

# The fuzzers (clang, libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer),
# each from its seed corpus copied to a scratch folder so that the runs write nothing
# into the repository: the readers of saved data alone for 30 s (thousands of inputs
# a second), then the same data with pad reloads and rendered blocks for 45 s (tens
# a second). Any sanitizer report, failed check, crash, leak or hang fails the run.
CC=clang CXX=clang++ BUILD_DIR=build-fuzz bash scripts/configure.sh -DZARNQUILL_BUILD_FUZZERS=ON \
    -DZARNQUILL_BUILD_TESTS=OFF -DZARNQUILL_BUILD_PLUGIN=OFF -DZARNQUILL_BUILD_TOOLS=OFF
cmake --build build-fuzz --target zarnquill_state_parse_fuzzer zarnquill_state_render_fuzzer
fuzz_scratch=$(mktemp -d)
trap 'rm -rf "$fuzz_scratch"' EXIT
run_fuzzer() { # target, seed corpus, seconds
    mkdir "$fuzz_scratch/$1" "$fuzz_scratch/$1/corpus" "$fuzz_scratch/$1/artifacts"
    cp "$2"/* "$fuzz_scratch/$1/corpus/"
    ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1" \
    UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1" \
        "build-fuzz/tests/fuzz/$1" -max_total_time="$3" -timeout=20 -print_final_stats=1 \
            -dict=tests/fuzz/state.dict -artifact_prefix="$fuzz_scratch/$1/artifacts/" "$fuzz_scratch/$1/corpus"
}
run_fuzzer zarnquill_state_parse_fuzzer tests/fuzz/parse-corpus 30
run_fuzzer zarnquill_state_render_fuzzer tests/fuzz/corpus 45

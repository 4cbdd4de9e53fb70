# One sanitizer per build tree; JUCE itself is compiled with it too, otherwise
# ThreadSanitizer reports races inside uninstrumented library code. These trees are
# built cold in CI, so they are compiled at -O1 with line tables only (-g1): much
# quicker to build than -O3 with full debug info, and reports still name the lines.
if(ZARNQUILL_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g1)
    add_link_options(-fsanitize=thread)
elseif(ZARNQUILL_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1 -g1)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT ZARNQUILL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown ZARNQUILL_SANITIZER '${ZARNQUILL_SANITIZER}'")
endif()

# Fuzz targets: the whole tree (JUCE included, so that its parsers are explored too)
# carries libFuzzer's coverage hooks with AddressSanitizer and UndefinedBehaviorSanitizer;
# only the fuzz targets link libFuzzer's driver (-fsanitize=fuzzer). Needs clang.
set(ZARNQUILL_FUZZERS_ENABLED OFF)
if(ZARNQUILL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(WARNING "ZARNQUILL_BUILD_FUZZERS needs clang (configure with CC=clang CXX=clang++); no fuzz targets")
    elseif(NOT ZARNQUILL_SANITIZER STREQUAL "")
        message(FATAL_ERROR "ZARNQUILL_BUILD_FUZZERS brings its own sanitizers; leave ZARNQUILL_SANITIZER empty")
    else()
        set(ZARNQUILL_FUZZERS_ENABLED ON)
        add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                            -fno-omit-frame-pointer -O1 -g1)
        add_link_options(-fsanitize=address,undefined)
    endif()
endif()

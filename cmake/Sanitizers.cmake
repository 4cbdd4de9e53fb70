# One sanitizer per build tree; JUCE itself is compiled with it too, otherwise
# ThreadSanitizer reports races inside uninstrumented library code.
if(ZARNQUILL_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
elseif(ZARNQUILL_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT ZARNQUILL_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown ZARNQUILL_SANITIZER '${ZARNQUILL_SANITIZER}'")
endif()

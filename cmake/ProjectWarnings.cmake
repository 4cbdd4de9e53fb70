# Strict warnings for the project's own sources only: g++ 12 reports many false
# -Wdangling-pointer warnings from inside JUCE's headers, so JUCE is included as a
# system include directory and gets no extra flags.
add_library(zarnquill_warnings INTERFACE)
target_compile_options(zarnquill_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)

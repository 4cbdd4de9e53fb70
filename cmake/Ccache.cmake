# JUCE stamps __DATE__/__TIME__ into some translation units; without time_macros
# sloppiness ccache would refuse to cache them and a fresh clone would rebuild JUCE.
# The sanitizer builds carry debug info, which by default ties cache entries to
# the build folder; NOHASHDIR lets a fresh clone reuse them too.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(launcher "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
                 "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=true" "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# JUCE's modules are compiled once per build tree into this static library; the
# plug-in formats, the engine, the tools, the tests and the benchmarks all link it.
#
# Debian's JUCE forces the system FLAC, Ogg Vorbis, zlib, PNG and JPEG libraries but
# does not link them (after this library, where the linker needs them).
pkg_check_modules(JUCE_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib libpng libjpeg freetype2 alsa)

add_library(zarnquill_juce STATIC)

# The plug-in's Standalone wrapper needs JUCE's device and utility modules, and the
# hosting test loads the built plug-ins through JUCE's VST3 and LV2 hosts. Trees
# without the plug-in (the sanitizer and fuzzer builds) need neither and compile
# much less of JUCE.
if(ZARNQUILL_BUILD_PLUGIN)
    set(ZARNQUILL_JUCE_MODULES juce::juce_audio_utils juce::juce_dsp)
    set(ZARNQUILL_PLUGIN_HOSTING 1)
else()
    set(ZARNQUILL_JUCE_MODULES juce::juce_audio_processors juce::juce_audio_formats juce::juce_dsp)
    set(ZARNQUILL_PLUGIN_HOSTING 0)
endif()

target_link_libraries(zarnquill_juce
    PRIVATE
        ${ZARNQUILL_JUCE_MODULES}
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::JUCE_SYSTEM_CODECS)

target_compile_definitions(zarnquill_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_PLUGINHOST_VST3=${ZARNQUILL_PLUGIN_HOSTING}
        JUCE_PLUGINHOST_LV2=${ZARNQUILL_PLUGIN_HOSTING}
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:zarnquill_juce,COMPILE_DEFINITIONS>)

# Consumers see the module headers as system headers so that their own strict
# warnings do not fire inside JUCE.
target_include_directories(zarnquill_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:zarnquill_juce,INCLUDE_DIRECTORIES>)

set_target_properties(zarnquill_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden)

# JUCE's modules are compiled once per build tree into zarnquill_juce; the plug-in
# formats, the engine, the tools, the tests and the benchmarks all link it.
#
# Debian's JUCE forces the system FLAC, Ogg Vorbis, zlib, PNG and JPEG libraries but
# does not link them (after this library, where the linker needs them).
pkg_check_modules(JUCE_SYSTEM_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg zlib libpng libjpeg freetype2 alsa)

# JUCE's recommended flags put -O3 after the directory's own options in Release
# builds. The sanitizer and fuzz trees ask for -O1 with line tables (Sanitizers.cmake):
# there JUCE's level is dropped, or it would win for JUCE and everything linking it.
if(NOT ZARNQUILL_SANITIZER STREQUAL "" OR ZARNQUILL_FUZZERS_ENABLED)
    set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS "")
endif()

# The fuzzers never reach JUCE's drawing and window code (linked only because the
# plug-in base class refers to its editor); compiled without the sanitizers and the
# coverage hooks, those three modules take a fraction of the fuzz tree's build time.
if(ZARNQUILL_FUZZERS_ENABLED)
    foreach(module juce_graphics juce_gui_basics juce_gui_extra)
        set_source_files_properties("${JUCE_MODULES_DIR}/${module}/${module}.cpp" PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
    endforeach()
endif()

# name: the library; hosting: 1 to compile JUCE's plug-in hosting (VST3 and LV2
# hosts with the LV2 libraries they bring); the rest: the modules.
function(zarnquill_add_juce_library name hosting)
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE
            ${ARGN}
        PUBLIC
            juce::juce_recommended_config_flags
            PkgConfig::JUCE_SYSTEM_CODECS)

    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_USE_MP3AUDIOFORMAT=1
            JUCE_PLUGINHOST_VST3=${hosting}
            JUCE_PLUGINHOST_LV2=${hosting}
            JUCE_STRICT_REFCOUNTEDPOINTER=1
            JUCE_MODAL_LOOPS_PERMITTED=0
            JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
            # Debian's JUCE is GPL, which allows editors without JUCE's splash
            # screen; the editor base class is compiled here, not in the plug-in.
            JUCE_DISPLAY_SPLASH_SCREEN=0
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)

    # Consumers see the module headers as system headers so that their own strict
    # warnings do not fire inside JUCE.
    target_include_directories(${name} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)

    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden)
endfunction()

# The plug-in's Standalone wrapper needs JUCE's device and utility modules. Trees
# without the plug-in (the sanitizer and fuzzer builds) need neither and compile
# much less of JUCE. No shipped binary carries JUCE's plug-in hosting.
if(ZARNQUILL_BUILD_PLUGIN)
    zarnquill_add_juce_library(zarnquill_juce 0 juce::juce_audio_utils juce::juce_dsp)
else()
    zarnquill_add_juce_library(zarnquill_juce 0 juce::juce_audio_processors juce::juce_audio_formats juce::juce_dsp)
endif()

# Only the test that loads the built plug-ins the way a host does needs hosting; it
# gets a copy of JUCE of its own and links nothing else of the project.
if(ZARNQUILL_BUILD_PLUGIN AND ZARNQUILL_BUILD_TESTS)
    zarnquill_add_juce_library(zarnquill_juce_hosting 1 juce::juce_audio_processors juce::juce_audio_formats)
endif()

# The editor's typefaces, fetched at configure time into the build tree (they are
# public fonts, not part of the repository) and embedded with JUCE's binary data.
# A font that cannot be had stops the configuration with what to install.
set(ZARNQUILL_FONT_DIR "${CMAKE_BINARY_DIR}/fonts")
set(ZARNQUILL_FONT_FILES
    "${ZARNQUILL_FONT_DIR}/Rajdhani-Bold.ttf"
    "${ZARNQUILL_FONT_DIR}/Rajdhani-Regular.ttf"
    "${ZARNQUILL_FONT_DIR}/JetBrainsMono-Regular.ttf"
    "${ZARNQUILL_FONT_DIR}/JetBrainsMono-Bold.ttf"
    "${ZARNQUILL_FONT_DIR}/DejaVuSans.ttf"
    "${ZARNQUILL_FONT_DIR}/PressStart2P-Regular.ttf")

execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-fonts.sh" "${ZARNQUILL_FONT_DIR}"
    RESULT_VARIABLE fetch_result
    ERROR_VARIABLE fetch_errors
    OUTPUT_QUIET)
if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "The editor's fonts could not be fetched:\n${fetch_errors}\n"
        "Install what is named above (bash scripts/install-deps.sh installs woff2, fonts-jetbrains-mono, fonts-dejavu-core "
        "and, when npm is missing, nodejs and npm) and make sure the npm registry is reachable.")
endif()
foreach(font IN LISTS ZARNQUILL_FONT_FILES)
    if(NOT EXISTS "${font}")
        message(FATAL_ERROR "Font ${font} is missing after scripts/fetch-fonts.sh ran")
    endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/scripts/fetch-fonts.sh")

juce_add_binary_data(zarnquill_fonts
    HEADER_NAME ZarnquillFonts.h
    NAMESPACE ZarnquillFonts
    SOURCES ${ZARNQUILL_FONT_FILES})
set_target_properties(zarnquill_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)

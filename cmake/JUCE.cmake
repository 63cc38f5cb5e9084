# JUCE 8 from the source tree that scripts/fetch-juce unpacks (Debian's source package, patches
# applied). Debian strips JUCE's bundled zlib, png, jpeg, flac and ogg; its patches link the system
# zlib, png and jpeg instead, and we switch the codecs we do not ship off.

set(TAVRO_JUCE_DIR "${CMAKE_SOURCE_DIR}/.cache/juce/source" CACHE PATH "JUCE 8 source tree")

if(NOT EXISTS "${TAVRO_JUCE_DIR}/modules/juce_core/juce_core.h")
    message(FATAL_ERROR "No JUCE source in ${TAVRO_JUCE_DIR}: run scripts/fetch-juce (or scripts/setup) first, "
                        "or pass -DTAVRO_JUCE_DIR=/path/to/JUCE")
endif()

file(STRINGS "${TAVRO_JUCE_DIR}/modules/juce_core/system/juce_StandardHeader.h" _juce_major
     REGEX "^#define JUCE_MAJOR_VERSION")
if(NOT _juce_major MATCHES "8$")
    message(FATAL_ERROR "${TAVRO_JUCE_DIR} is not JUCE 8 (${_juce_major})")
endif()

add_subdirectory("${TAVRO_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Settings every JUCE build of ours shares (the plug-in, the host tests, the tools).
set(TAVRO_JUCE_CONFIG
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Lets another target compile against a JUCE static library built by `target` (the plug-in's shared
# code): the same include paths and definitions, without compiling the modules a second time.
function(tavro_use_juce_of target consumer)
    target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_link_libraries(${consumer} PRIVATE ${target})
endfunction()

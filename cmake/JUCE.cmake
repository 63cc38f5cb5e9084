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

# JUCE's build-time helper, juceaide, is one and the same program for every build tree of ours (plain
# and sanitized): it is built once, beside the JUCE source (patches/juce/juceaide-shared-build-dir).
set(JUCE_JUCEAIDE_BUILD_DIR "${CMAKE_SOURCE_DIR}/.cache/juceaide" CACHE PATH "Where JUCE's juceaide is built")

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

# ------------------------------------------------------------------------------------------------
# JUCE compiled once per build
#
# A JUCE module is an interface library that carries its own sources, so every target that links
# one compiles the module again: the plug-in's shared code, the host tests, every tool. Here the
# modules keep only what a user of them needs (include paths, definitions, system libraries), and
# their sources go into three static libraries that every target links instead:
#   tavro_juce_base        every module but the two below, compiled once
#   tavro_juce_plugin      juce_audio_processors and juce_audio_utils as the plug-in ships them
#   tavro_juce_hosting     the same two with the VST3 and LV2 hosting code, for the host tests only
# The plug-in links base + plugin, so no hosting code ends up in what it ships; the host tests link
# base + hosting. Both libraries of a pair are compiled with the plug-in's own definitions, so the
# plug-in's JUCE is exactly what it was when juce_add_plugin compiled the modules itself.

# The modules the plug-in is built on (the closure of what CMakeLists.txt links); a module added there
# goes into this list too.
set(tavro_juce_base_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats juce_dsp)
set(tavro_juce_hosted_modules juce_audio_processors juce_audio_utils)

get_property(tavro_juce_modules GLOBAL PROPERTY _juce_module_names)
set(tavro_juce_base_sources)
set(tavro_juce_hosted_sources)
foreach(module IN LISTS tavro_juce_modules)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    if(NOT sources)
        continue()
    endif()
    if(module IN_LIST tavro_juce_hosted_modules)
        list(APPEND tavro_juce_hosted_sources ${sources})
    elseif(module IN_LIST tavro_juce_base_modules)
        list(APPEND tavro_juce_base_sources ${sources})
    endif()
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
endforeach()

# Makes the static JUCE libraries, compiled as `plugin` (the target juce_add_plugin made) compiles
# its own code: its definitions, include paths and public options, position-independent, hidden
# symbols.
function(tavro_add_juce_libraries plugin)
    set(plugin_definitions $<TARGET_PROPERTY:${plugin},COMPILE_DEFINITIONS>)
    # What only a plug-in format's own code may see stays out of the host's copy.
    set(host_definitions $<FILTER:${plugin_definitions},EXCLUDE,^(JucePlugin_Build_|JUCE_SHARED_CODE)>)

    add_library(tavro_juce_base STATIC ${tavro_juce_base_sources})
    add_library(tavro_juce_plugin STATIC ${tavro_juce_hosted_sources})
    add_library(tavro_juce_hosting STATIC ${tavro_juce_hosted_sources})

    foreach(lib tavro_juce_base tavro_juce_plugin tavro_juce_hosting)
        target_include_directories(${lib} PRIVATE $<TARGET_PROPERTY:${plugin},INCLUDE_DIRECTORIES>)
        target_compile_options(${lib} PRIVATE $<TARGET_PROPERTY:${plugin},INTERFACE_COMPILE_OPTIONS>)
        target_compile_features(${lib} PRIVATE cxx_std_17)
        set_target_properties(${lib} PROPERTIES
            POSITION_INDEPENDENT_CODE TRUE
            VISIBILITY_INLINES_HIDDEN TRUE
            C_VISIBILITY_PRESET hidden
            CXX_VISIBILITY_PRESET hidden)
    endforeach()

    target_compile_definitions(tavro_juce_base PRIVATE ${plugin_definitions})
    target_compile_definitions(tavro_juce_plugin PRIVATE ${plugin_definitions})
    target_compile_definitions(tavro_juce_hosting PRIVATE ${host_definitions}
        JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)

    # The system libraries the modules need (Debian's JUCE decodes images with the system's libpng
    # and libjpeg), and the base under each of the other two.
    target_link_libraries(tavro_juce_base PUBLIC juce::juce_gui_extra juce::juce_dsp juce::juce_audio_devices
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    foreach(lib tavro_juce_plugin tavro_juce_hosting)
        target_link_libraries(${lib} PUBLIC juce::juce_audio_utils tavro_juce_base)
    endforeach()

    target_link_libraries(${plugin} PRIVATE tavro_juce_plugin)
endfunction()

# Lets another target compile against the plug-in's shared code and the JUCE it is built on: the
# same include paths and definitions, linking the code already compiled.
function(tavro_use_juce_of target consumer)
    target_include_directories(${consumer} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${consumer} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_link_libraries(${consumer} PRIVATE ${target})
endfunction()

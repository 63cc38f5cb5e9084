# The CLAP: our own adapter from the CLAP ABI to the plug-in (src/clap), on Debian's CLAP 1.1 headers
# (the package dpf-source installs them; nothing of them is kept here), linked with the plug-in's
# shared code and the JUCE it is built on (compiled once for every format) into a module of its own:
# TAVRO_Phaser_artefacts/<config>/CLAP/TAVRO Phaser.clap.

set(TAVRO_CLAP_INCLUDE_DIR "/usr/share/dpf/distrho/src" CACHE PATH
    "The folder that holds clap/plugin.h, the CLAP 1.1 headers (Debian's dpf-source puts them there)")
if(NOT EXISTS "${TAVRO_CLAP_INCLUDE_DIR}/clap/plugin.h")
    message(FATAL_ERROR "No CLAP headers in ${TAVRO_CLAP_INCLUDE_DIR}/clap: install the Debian package "
                        "dpf-source (scripts/setup does), or pass -DTAVRO_CLAP_INCLUDE_DIR=/path/holding/clap")
endif()

# The adapter, apart from the module's entry point: the state fuzzer drives it too.
add_library(tavro_clap STATIC
    src/clap/ClapEditor.cpp
    src/clap/ClapMessageLoop.cpp
    src/clap/ClapParameters.cpp
    src/clap/ClapPlugin.cpp)
target_include_directories(tavro_clap SYSTEM PUBLIC "${TAVRO_CLAP_INCLUDE_DIR}")
tavro_use_juce_of(TAVRO_Phaser tavro_clap)
target_compile_definitions(tavro_clap PRIVATE TAVRO_VERSION="${PROJECT_VERSION}")
set_target_properties(tavro_clap PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

# The module exports clap_entry and nothing else, so that it never meets a host's own JUCE.
add_library(TAVRO_Phaser_CLAP MODULE src/clap/ClapEntry.cpp)
target_link_libraries(TAVRO_Phaser_CLAP PRIVATE tavro_clap)
tavro_use_juce_of(TAVRO_Phaser TAVRO_Phaser_CLAP)
set_target_properties(TAVRO_Phaser_CLAP PROPERTIES
    PREFIX ""
    SUFFIX ".clap"
    OUTPUT_NAME "TAVRO Phaser"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/TAVRO_Phaser_artefacts/$<CONFIG>/CLAP"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/src/clap/exports.map")
target_link_options(TAVRO_Phaser_CLAP PRIVATE
    "-Wl,--version-script=${CMAKE_SOURCE_DIR}/src/clap/exports.map" -Wl,--no-undefined)
tavro_sanitize_plugin_modules(TAVRO_Phaser_CLAP)

add_dependencies(TAVRO_Phaser_All TAVRO_Phaser_CLAP)

# tavro-clap-host: our own small CLAP host (no JUCE), for the host tests; its host side is a library
# the tests drive in-process too.
find_package(X11 REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(TAVRO_CLAPHOST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
add_library(tavro_claphost STATIC tools/claphost/ClapHost.cpp)
target_include_directories(tavro_claphost SYSTEM PUBLIC "${TAVRO_CLAP_INCLUDE_DIR}")
target_include_directories(tavro_claphost PUBLIC tools/claphost)
target_link_libraries(tavro_claphost PUBLIC X11::X11 ${CMAKE_DL_LIBS} Threads::Threads)

add_executable(tavro-clap-host tools/claphost/main.cpp tools/common/WavFiles.cpp)
target_include_directories(tavro-clap-host PRIVATE tools)
target_link_libraries(tavro-clap-host PRIVATE tavro_claphost PkgConfig::TAVRO_CLAPHOST_SNDFILE)

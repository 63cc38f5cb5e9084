# Unit tests (GoogleTest, against the plug-in's shared code) and host tests (the built plug-ins,
# loaded the way a DAW loads them).

find_package(GTest REQUIRED)
include(GoogleTest)

# Every test has a deadline, so that a hang ends in a report long before CI's limit (the test command
# passes ctest --timeout for anything without one). The longest test takes about a minute on an idle
# machine; a shared one can make that several, and a sanitizer build runs several times slower.
if(TAVRO_SANITIZE OR TAVRO_BUILD_FUZZER)
    set(TAVRO_TEST_TIMEOUT 1200)
else()
    set(TAVRO_TEST_TIMEOUT 600)
endif()

# A test program says "skipped" with exit code 77 (tests/TestMain.cpp returns it when every test that
# ran was skipped). The pattern GoogleTest's discovery sets instead, "[  SKIPPED ]" anywhere in the
# output, would call a run skipped whatever its exit code: a crash or a sanitizer's report after a
# skip would pass. "x^" never matches (^ is the start of the output), which switches it off.
set(tavro_gtest_properties TIMEOUT ${TAVRO_TEST_TIMEOUT} SKIP_RETURN_CODE 77 SKIP_REGULAR_EXPRESSION "x^")

add_executable(tavro_tests
    tests/TestMain.cpp
    tests/support/AllocationCounter.cpp
    tests/engine/CascadeTest.cpp
    tests/engine/ModulationTest.cpp
    tests/engine/MotionTest.cpp
    tests/engine/ParamsTest.cpp
    tests/parameters/ParameterTableTest.cpp
    tests/pipeline/InputStageTest.cpp
    tests/pipeline/OutputStageTest.cpp
    tests/pipeline/OversamplerTest.cpp
    tests/pipeline/PipelineTest.cpp
    tests/pipeline/QualitySwitchTest.cpp
    tests/processor/BlockPipelineTest.cpp
    tests/processor/EditSessionTest.cpp
    tests/processor/HostAbuseTest.cpp
    tests/processor/KeyInputTest.cpp
    tests/processor/ModulationTest.cpp
    tests/processor/ParametersTest.cpp
    tests/processor/ProcessorShellTest.cpp
    tests/processor/QualityTest.cpp
    tests/processor/ReferenceEquivalenceTest.cpp
    tests/processor/SavedStateTest.cpp
    tests/presets/BankTest.cpp
    tests/presets/FactoryPresetsTest.cpp
    tests/presets/LibraryTest.cpp
    tests/resources/TavroArtTest.cpp
    tests/state/StateTextTest.cpp
    tests/tools/RenderToolTest.cpp
    tests/ui/ComponentsTest.cpp
    tests/ui/ImageHelpersTest.cpp
    tests/ui/KitSheetTest.cpp
    tests/editor/EditorKeyboardTest.cpp
    tests/editor/EditorPicturesTest.cpp
    tests/editor/EditorSessionKeysTest.cpp
    tests/editor/EditorRepaintTest.cpp
    tests/editor/EditorZoomTest.cpp
    tests/editor/PhaserEditorTest.cpp
    tests/editor/PresetBarTest.cpp
    tests/editor/SweepViewTest.cpp
    tests/editor/UserSettingsTest.cpp
    tests/support/LaunchTest.cpp
    tests/host/ArdourBreakdownTest.cpp)

target_include_directories(tavro_tests PRIVATE tests)
tavro_use_juce_of(TAVRO_Phaser tavro_tests)
set_target_properties(tavro_tests PROPERTIES TAVRO_TEST_PROGRAM ON)
tavro_unity_build(tavro_tests)
# It replaces the global allocation functions, which no other file may see.
set_source_files_properties(tests/support/AllocationCounter.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_link_libraries(tavro_tests PRIVATE GTest::gtest GTest::gmock)
target_compile_definitions(tavro_tests PRIVATE
    TAVRO_RENDER="$<TARGET_FILE:tavro-render>"
    TAVRO_PICTURES_DIR="${CMAKE_BINARY_DIR}/pictures"
    TAVRO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    TAVRO_VERSION="${PROJECT_VERSION}")
add_dependencies(tavro_tests tavro-render)

# Tests that need the X input focus (suites named ...WithFocus) run alone: on the one virtual display
# the test command shares, another test's window would take the focus from them.
gtest_discover_tests(tavro_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 TEST_FILTER "-*WithFocus.*"
    PROPERTIES LABELS unit ${tavro_gtest_properties})
gtest_discover_tests(tavro_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 TEST_FILTER "*WithFocus.*"
    TEST_LIST tavro_focus_tests PROPERTIES LABELS unit RUN_SERIAL TRUE ${tavro_gtest_properties})

# The processor's host-abuse tests alone, for the ThreadSanitizer run (scripts/tsan), which needs no
# other test of tavro_tests: the same source, without compiling the rest of the suite under TSan.
add_executable(tavro_abuse_tests EXCLUDE_FROM_ALL
    tests/TestMain.cpp
    tests/support/AllocationCounter.cpp
    tests/processor/HostAbuseTest.cpp)
target_include_directories(tavro_abuse_tests PRIVATE tests)
set_target_properties(tavro_abuse_tests PROPERTIES TAVRO_TEST_PROGRAM ON)
tavro_use_juce_of(TAVRO_Phaser tavro_abuse_tests)
target_link_libraries(tavro_abuse_tests PRIVATE GTest::gtest GTest::gmock)

# ------------------------------------------------------------------------------------------------
# Host tests: the built VST3 and LV2 loaded through JUCE's hosting classes, and the LV2 in our own
# lilv-based host (tavro-lv2host).

set(TAVRO_ARTEFACTS "${CMAKE_BINARY_DIR}/TAVRO_Phaser_artefacts/$<CONFIG>")

# A sanitized plug-in loads only into a program with the sanitizer's runtime (ours, not Qtractor's).
if(TAVRO_SANITIZE OR TAVRO_BUILD_FUZZER)
    set(tavro_plugins_sanitized 1)
else()
    set(tavro_plugins_sanitized 0)
endif()

# What every host-test program is built with: the JUCE hosting library, our CLAP host's library, the
# VST3 interfaces (to read what a host reads from the edit controller) and Xlib (to click the keys of
# a hosted plug-in's panel, whose components live in its own JUCE).
find_package(X11 REQUIRED)
function(tavro_host_test_program target)
    target_include_directories(${target} PRIVATE tests
        "${TAVRO_JUCE_DIR}/modules/juce_audio_processors/format_types/VST3_SDK")
    target_compile_definitions(${target} PRIVATE
        ${TAVRO_JUCE_CONFIG}
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        TAVRO_VST3_BUNDLE="${TAVRO_ARTEFACTS}/VST3/TAVRO Phaser.vst3"
        TAVRO_LV2_BUNDLE="${TAVRO_ARTEFACTS}/LV2/TAVRO Phaser.lv2"
        TAVRO_LV2_URI="${TAVRO_LV2_URI}"
        TAVRO_LV2HOST="$<TARGET_FILE:tavro-lv2host>"
        TAVRO_RENDER="$<TARGET_FILE:tavro-render>"
        TAVRO_CLAP_PLUGIN="$<TARGET_FILE:TAVRO_Phaser_CLAP>"
        TAVRO_PLUGINS_SANITIZED=${tavro_plugins_sanitized})
    target_link_libraries(${target} PRIVATE
        tavro_claphost
        tavro_juce_hosting
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_basics
        juce::juce_recommended_config_flags
        GTest::gtest
        X11::X11
        ${CMAKE_DL_LIBS})
    add_dependencies(${target} TAVRO_Phaser_VST3 TAVRO_Phaser_LV2 TAVRO_Phaser_CLAP)
    set_target_properties(${target} PROPERTIES TAVRO_TEST_PROGRAM ON)
endfunction()

juce_add_console_app(tavro_host_tests PRODUCT_NAME "tavro_host_tests")

target_sources(tavro_host_tests PRIVATE
    tests/TestMain.cpp
    tests/support/AllocationCounter.cpp
    tests/host/HostAbuseTest.cpp
    tests/host/HostileStateTest.cpp
    tests/host/ProgramChangeTest.cpp
    tests/host/PluginHostTest.cpp
    tests/host/ExactRestoreTest.cpp
    tests/host/KeyInputHostTest.cpp
    tests/host/Lv2HostTest.cpp
    tests/host/Vst3ParameterInfoTest.cpp
    tests/host/Vst3UndoTest.cpp
    tests/host/ClapAbuseTest.cpp
    tests/host/ClapEditorTest.cpp
    tests/host/ClapHostTest.cpp
    tests/host/ClapRenderTest.cpp
    tests/host/QtractorTest.cpp)

tavro_unity_build(tavro_host_tests)
tavro_host_test_program(tavro_host_tests)
add_dependencies(tavro_host_tests tavro-lv2host tavro-render)
target_compile_definitions(tavro_host_tests PRIVATE
    TAVRO_CLAPHOST="$<TARGET_FILE:tavro-clap-host>"
    TAVRO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    TAVRO_PICTURES_DIR="${CMAKE_BINARY_DIR}/pictures")
add_dependencies(tavro_host_tests tavro-clap-host)
# Xlib's macros (None, Bool, Status) would leak into the files sharing its batch.
set_source_files_properties(tests/host/Vst3UndoTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The host-abuse tests alone, for the ThreadSanitizer run (scripts/tsan), as tavro_abuse_tests is for
# the processor's: the same source, without compiling the rest of the host tests under TSan.
juce_add_console_app(tavro_host_abuse_tests PRODUCT_NAME "tavro_host_abuse_tests")
set_target_properties(tavro_host_abuse_tests PROPERTIES EXCLUDE_FROM_ALL TRUE)
target_sources(tavro_host_abuse_tests PRIVATE
    tests/TestMain.cpp
    tests/support/AllocationCounter.cpp
    tests/host/HostAbuseTest.cpp
    tests/host/ClapAbuseTest.cpp)
tavro_host_test_program(tavro_host_abuse_tests)

# The LV2 host would also load whatever is installed in ~/.lv2; a private HOME keeps these tests on
# the bundles of this build.
set(tavro_host_home "${CMAKE_BINARY_DIR}/host-home")
file(MAKE_DIRECTORY "${tavro_host_home}")
gtest_discover_tests(tavro_host_tests
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS host ENVIRONMENT "HOME=${tavro_host_home}" ${tavro_gtest_properties})

# lv2_validate on the generated bundle: fails on anything but the known findings in JUCE's own TTL.
add_test(NAME lv2_validate
    COMMAND "${CMAKE_SOURCE_DIR}/tests/host/lv2-validate" "${TAVRO_ARTEFACTS}/LV2/TAVRO Phaser.lv2")
set_tests_properties(lv2_validate PROPERTIES LABELS host TIMEOUT ${TAVRO_TEST_TIMEOUT})

# Skipped (77) where the set-up was told to leave the home folders alone.
add_test(NAME installed_plugins_match_build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check-installed" "${TAVRO_ARTEFACTS}" "${CMAKE_BINARY_DIR}")
set_tests_properties(installed_plugins_match_build PROPERTIES LABELS host TIMEOUT ${TAVRO_TEST_TIMEOUT}
    SKIP_RETURN_CODE 77)

# The Standalone app on the (virtual) screen, photographed.
add_test(NAME standalone_screenshot
    COMMAND "${CMAKE_SOURCE_DIR}/tests/host/standalone-screenshot"
            "${TAVRO_ARTEFACTS}/Standalone/TAVRO Phaser" "${CMAKE_BINARY_DIR}/pictures/standalone.png")
set_tests_properties(standalone_screenshot PROPERTIES LABELS host RUN_SERIAL TRUE TIMEOUT ${TAVRO_TEST_TIMEOUT}
    ENVIRONMENT "HOME=${tavro_host_home}")

# TAVRO Phaser in Ardour, headless through its Lua tool (ardour7-lua or ardour8-lua, Debian package
# ardour): our Lua scripts in tests/host/ardour drive it. One CTest test (the runs are shared by the
# checks), serial because two Ardour sessions at once only slow each other down. Every run's log is
# kept in ardour-logs/. A sanitized plug-in cannot load into Ardour.
if(NOT TAVRO_SANITIZE AND NOT TAVRO_BUILD_FUZZER)
    add_executable(tavro_ardour_tests tests/TestMain.cpp tests/host/ArdourTest.cpp)
    target_include_directories(tavro_ardour_tests PRIVATE tests)
    tavro_use_juce_of(TAVRO_Phaser tavro_ardour_tests)
    target_link_libraries(tavro_ardour_tests PRIVATE GTest::gtest)
    target_compile_definitions(tavro_ardour_tests PRIVATE
        TAVRO_RENDER="$<TARGET_FILE:tavro-render>"
        TAVRO_VST3_BUNDLE="${TAVRO_ARTEFACTS}/VST3/TAVRO Phaser.vst3"
        TAVRO_LV2_BUNDLE="${TAVRO_ARTEFACTS}/LV2/TAVRO Phaser.lv2"
        TAVRO_LV2_URI="${TAVRO_LV2_URI}"
        TAVRO_ARDOUR_SCRIPTS="${CMAKE_SOURCE_DIR}/tests/host/ardour"
        TAVRO_ARDOUR_LOGS="${CMAKE_BINARY_DIR}/ardour-logs")
    add_dependencies(tavro_ardour_tests TAVRO_Phaser_VST3 TAVRO_Phaser_LV2 tavro-render)
    add_test(NAME ardour COMMAND tavro_ardour_tests)
    set_tests_properties(ardour PROPERTIES LABELS host RUN_SERIAL TRUE TIMEOUT 1200 SKIP_RETURN_CODE 77
        ENVIRONMENT "HOME=${tavro_host_home}")
endif()

# The LV2 in a small lilv-based host of our own (a separate program: JUCE's LV2 hosting compiles in
# its own copy of lilv), for the atom messages a DAW sends.
pkg_check_modules(LILV IMPORTED_TARGET lilv-0)
if(LILV_FOUND)
    add_executable(tavro_lv2_tests tests/host/Lv2PositionTest.cpp tests/host/Lv2BundleTest.cpp
        tests/host/Lv2AnnounceTest.cpp tests/host/Lv2LatencyTest.cpp)
    target_include_directories(tavro_lv2_tests PRIVATE tests)
    target_compile_definitions(tavro_lv2_tests PRIVATE
        TAVRO_LV2_BUNDLE="${TAVRO_ARTEFACTS}/LV2/TAVRO Phaser.lv2"
        TAVRO_LV2_URI="${TAVRO_LV2_URI}")
    target_link_libraries(tavro_lv2_tests PRIVATE PkgConfig::LILV GTest::gtest_main)
    add_dependencies(tavro_lv2_tests TAVRO_Phaser_LV2)
    gtest_discover_tests(tavro_lv2_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS host ${tavro_gtest_properties})
endif()

# The Debian package built, linted, installed with apt, loaded from /usr/lib and purged
# (tests/package/check-package; skipped unless root). It installs system-wide, so it runs alone.
if(TARGET tavro_package_files)
    add_test(NAME package
        COMMAND "${CMAKE_SOURCE_DIR}/tests/package/check-package" "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}"
                "$<TARGET_FILE:tavro_host_tests>")
    set_tests_properties(package PROPERTIES LABELS package RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 1200
        FIXTURES_REQUIRED tavro_package_installed)
    # Runs after the check however it ended, a CTest timeout included: purges what it installed.
    add_test(NAME package_cleanup
        COMMAND "${CMAKE_SOURCE_DIR}/tests/package/check-package" --clean-up "${CMAKE_BINARY_DIR}")
    set_tests_properties(package_cleanup PROPERTIES LABELS package RUN_SERIAL TRUE TIMEOUT 300
        FIXTURES_CLEANUP tavro_package_installed)
endif()

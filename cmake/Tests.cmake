# Unit tests (GoogleTest, against the plug-in's shared code) and host tests (the built plug-ins,
# loaded the way a DAW loads them).

find_package(GTest REQUIRED)
include(GoogleTest)

add_executable(tavro_tests
    tests/TestMain.cpp
    tests/support/AllocationCounter.cpp
    tests/engine/CascadeTest.cpp
    tests/engine/ModulationTest.cpp
    tests/processor/BlockPipelineTest.cpp
    tests/processor/HostAbuseTest.cpp
    tests/processor/ModulationTest.cpp
    tests/processor/OutputStageTest.cpp
    tests/processor/ParameterLayoutTest.cpp
    tests/processor/ParameterSnapshotTest.cpp
    tests/processor/ProcessorShellTest.cpp
    tests/processor/ReferenceEquivalenceTest.cpp
    tests/processor/SavedStateTest.cpp
    tests/processor/StateTextTest.cpp
    tests/presets/BankTest.cpp
    tests/presets/FactoryPresetsTest.cpp
    tests/resources/TavroArtTest.cpp
    tests/tools/RenderToolTest.cpp
    tests/ui/ComponentsTest.cpp
    tests/ui/ImageHelpersTest.cpp
    tests/ui/KitSheetTest.cpp
    tests/editor/EditorKeyboardTest.cpp
    tests/editor/EditorPicturesTest.cpp
    tests/editor/EditorZoomTest.cpp
    tests/editor/PhaserEditorTest.cpp
    tests/editor/PresetBarTest.cpp
    tests/editor/SweepViewTest.cpp
    tests/editor/UserSettingsTest.cpp)

target_include_directories(tavro_tests PRIVATE tests)
tavro_use_juce_of(TAVRO_Phaser tavro_tests)
target_link_libraries(tavro_tests PRIVATE GTest::gtest GTest::gmock)
target_compile_definitions(tavro_tests PRIVATE
    TAVRO_RENDER="$<TARGET_FILE:tavro-render>"
    TAVRO_PICTURES_DIR="${CMAKE_BINARY_DIR}/pictures"
    TAVRO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
add_dependencies(tavro_tests tavro-render)

gtest_discover_tests(tavro_tests NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# ------------------------------------------------------------------------------------------------
# Host tests: the built VST3 and LV2 loaded through JUCE's hosting classes, and the LV2 in lv2bench
# (a small lilv-based host we build from the shared tools).

set(TAVRO_ARTEFACTS "${CMAKE_BINARY_DIR}/TAVRO_Phaser_artefacts/$<CONFIG>")

find_file(TAVRO_LV2BENCH_SOURCE lv2bench.c
    PATHS "${CMAKE_SOURCE_DIR}/../shared/tools/lv2bench" "/work/shared/tools/lv2bench"
    NO_DEFAULT_PATH
    DOC "lv2bench.c, the independent LV2 host used by the host tests and the benchmarks")

find_package(PkgConfig REQUIRED)
pkg_check_modules(LV2BENCH_DEPS IMPORTED_TARGET lilv-0 sndfile)

if(TAVRO_LV2BENCH_SOURCE AND LV2BENCH_DEPS_FOUND)
    add_executable(lv2bench "${TAVRO_LV2BENCH_SOURCE}")
    target_link_libraries(lv2bench PRIVATE PkgConfig::LV2BENCH_DEPS)
    set(tavro_host_test_sources tests/host/Lv2BenchTest.cpp)
else()
    message(WARNING "lv2bench.c or lilv/sndfile not found: the lv2bench host tests are left out")
endif()

juce_add_console_app(tavro_host_tests PRODUCT_NAME "tavro_host_tests")

target_sources(tavro_host_tests PRIVATE
    tests/TestMain.cpp
    tests/host/HostAbuseTest.cpp
    tests/host/PluginHostTest.cpp
    ${tavro_host_test_sources})

target_include_directories(tavro_host_tests PRIVATE tests)

target_compile_definitions(tavro_host_tests PRIVATE
    ${TAVRO_JUCE_CONFIG}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    TAVRO_VST3_BUNDLE="${TAVRO_ARTEFACTS}/VST3/TAVRO Phaser.vst3"
    TAVRO_LV2_BUNDLE="${TAVRO_ARTEFACTS}/LV2/TAVRO Phaser.lv2"
    TAVRO_LV2_URI="${TAVRO_LV2_URI}"
    $<$<TARGET_EXISTS:lv2bench>:TAVRO_LV2BENCH="$<TARGET_FILE:lv2bench>">)

target_link_libraries(tavro_host_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_gui_basics
    juce::juce_recommended_config_flags
    GTest::gtest)

add_dependencies(tavro_host_tests TAVRO_Phaser_VST3 TAVRO_Phaser_LV2)
if(TARGET lv2bench)
    add_dependencies(tavro_host_tests lv2bench)
endif()

# The LV2 host would also load whatever is installed in ~/.lv2; a private HOME keeps these tests on
# the bundles of this build.
set(tavro_host_home "${CMAKE_BINARY_DIR}/host-home")
file(MAKE_DIRECTORY "${tavro_host_home}")
gtest_discover_tests(tavro_host_tests
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS host ENVIRONMENT "HOME=${tavro_host_home}")

# lv2_validate on the generated bundle: fails on anything but the known findings in JUCE's own TTL.
add_test(NAME lv2_validate
    COMMAND "${CMAKE_SOURCE_DIR}/tests/host/lv2-validate" "${TAVRO_ARTEFACTS}/LV2/TAVRO Phaser.lv2")
set_tests_properties(lv2_validate PROPERTIES LABELS host)

add_test(NAME installed_plugins_match_build
    COMMAND "${CMAKE_SOURCE_DIR}/tests/host/check-installed" "${TAVRO_ARTEFACTS}")
set_tests_properties(installed_plugins_match_build PROPERTIES LABELS host)

# The Standalone app on the (virtual) screen, photographed.
add_test(NAME standalone_screenshot
    COMMAND "${CMAKE_SOURCE_DIR}/tests/host/standalone-screenshot"
            "${TAVRO_ARTEFACTS}/Standalone/TAVRO Phaser" "${CMAKE_BINARY_DIR}/pictures/standalone.png")
set_tests_properties(standalone_screenshot PROPERTIES LABELS host RUN_SERIAL TRUE ENVIRONMENT "HOME=${tavro_host_home}")

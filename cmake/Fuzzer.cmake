# The libFuzzer targets for restoring saved states: tavro-state-fuzzer hands each input to the
# processor's setStateInformation; tavro-wrapper-state-fuzzer to the built LV2 as its state string and
# to the built VST3 as its component state, so that the wrappers' own decoding is fuzzed too.
# scripts/fuzz runs them for as long as asked, the test suite briefly, with the committed blobs as
# seeds.

add_executable(tavro-state-fuzzer tests/fuzz/StateFuzzer.cpp)
tavro_use_juce_of(TAVRO_Phaser tavro-state-fuzzer)
target_link_options(tavro-state-fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_options(tavro-state-fuzzer PRIVATE -fsanitize=fuzzer)

# The plug-ins are loaded from the build tree, as the host tests load them: JUCE's VST3 host for the
# VST3, the LV2 C interface for the LV2. The plug-ins' code carries the coverage instrumentation of
# the whole fuzzing build.
set(tavro_fuzz_artefacts "${CMAKE_BINARY_DIR}/TAVRO_Phaser_artefacts/$<CONFIG>")
juce_add_console_app(tavro-wrapper-state-fuzzer PRODUCT_NAME "tavro-wrapper-state-fuzzer")
target_sources(tavro-wrapper-state-fuzzer PRIVATE tests/fuzz/WrapperStateFuzzer.cpp)
target_include_directories(tavro-wrapper-state-fuzzer PRIVATE tests)
target_compile_definitions(tavro-wrapper-state-fuzzer PRIVATE
    ${TAVRO_JUCE_CONFIG}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    TAVRO_VST3_BUNDLE="${tavro_fuzz_artefacts}/VST3/TAVRO Phaser.vst3"
    TAVRO_LV2_BUNDLE="${tavro_fuzz_artefacts}/LV2/TAVRO Phaser.lv2"
    TAVRO_LV2_URI="${TAVRO_LV2_URI}")
target_link_libraries(tavro-wrapper-state-fuzzer PRIVATE
    tavro_juce_hosting
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    ${CMAKE_DL_LIBS})
target_link_options(tavro-wrapper-state-fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_options(tavro-wrapper-state-fuzzer PRIVATE -fsanitize=fuzzer)
add_dependencies(tavro-wrapper-state-fuzzer TAVRO_Phaser_VST3 TAVRO_Phaser_LV2)

if(TAVRO_BUILD_TESTS)
    add_test(NAME state_fuzzer_short_run
        COMMAND "${CMAKE_SOURCE_DIR}/tests/fuzz/short-run" $<TARGET_FILE:tavro-state-fuzzer>
                "${CMAKE_SOURCE_DIR}/tests/data" "${CMAKE_SOURCE_DIR}/tests/fuzz/state.dict"
                "${CMAKE_BINARY_DIR}/fuzz-short-run")
    add_test(NAME wrapper_state_fuzzer_short_run
        COMMAND "${CMAKE_SOURCE_DIR}/tests/fuzz/short-run" $<TARGET_FILE:tavro-wrapper-state-fuzzer>
                "${CMAKE_SOURCE_DIR}/tests/data" "${CMAKE_SOURCE_DIR}/tests/fuzz/state.dict"
                "${CMAKE_BINARY_DIR}/fuzz-short-run-wrappers" 2000)
    set_tests_properties(state_fuzzer_short_run wrapper_state_fuzzer_short_run PROPERTIES LABELS fuzz TIMEOUT 1200)
endif()

# The same blobs through the CLAP's state extension: a host's stream, read in pieces of any size. Its
# short run is shorter: behind the stream is the processor's reader, which the run above fuzzes.
add_executable(tavro-clap-state-fuzzer tests/fuzz/ClapStateFuzzer.cpp)
target_link_libraries(tavro-clap-state-fuzzer PRIVATE tavro_clap)
tavro_use_juce_of(TAVRO_Phaser tavro-clap-state-fuzzer)
target_link_options(tavro-clap-state-fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_options(tavro-clap-state-fuzzer PRIVATE -fsanitize=fuzzer)

if(TAVRO_BUILD_TESTS)
    add_test(NAME clap_state_fuzzer_short_run
        COMMAND "${CMAKE_SOURCE_DIR}/tests/fuzz/short-run" $<TARGET_FILE:tavro-clap-state-fuzzer>
                "${CMAKE_SOURCE_DIR}/tests/data" "${CMAKE_SOURCE_DIR}/tests/fuzz/state.dict"
                "${CMAKE_BINARY_DIR}/fuzz-short-run-clap" 5000)
    set_tests_properties(clap_state_fuzzer_short_run PROPERTIES LABELS fuzz)
endif()

# The libFuzzer target for restoring saved states: scripts/fuzz runs it for as long as asked, the test
# suite briefly, with the committed blobs as seeds.

add_executable(tavro-state-fuzzer tests/fuzz/StateFuzzer.cpp)
tavro_use_juce_of(TAVRO_Phaser tavro-state-fuzzer)
target_link_options(tavro-state-fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_options(tavro-state-fuzzer PRIVATE -fsanitize=fuzzer)

if(TAVRO_BUILD_TESTS)
    add_test(NAME state_fuzzer_short_run
        COMMAND "${CMAKE_SOURCE_DIR}/tests/fuzz/short-run" $<TARGET_FILE:tavro-state-fuzzer>
                "${CMAKE_SOURCE_DIR}/tests/data" "${CMAKE_SOURCE_DIR}/tests/fuzz/state.dict"
                "${CMAKE_BINARY_DIR}/fuzz-short-run")
    set_tests_properties(state_fuzzer_short_run PROPERTIES LABELS fuzz)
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

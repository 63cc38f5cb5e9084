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
    set_tests_properties(state_fuzzer_short_run PROPERTIES LABELS fuzz TIMEOUT 1200)
endif()

# The libFuzzer target for restoring saved states (scripts/fuzz runs it; the test command runs it
# briefly over the committed blobs as seeds).

add_executable(tavro-state-fuzzer tests/fuzz/StateFuzzer.cpp)
tavro_use_juce_of(TAVRO_Phaser tavro-state-fuzzer)
target_link_options(tavro-state-fuzzer PRIVATE -fsanitize=fuzzer)
target_compile_options(tavro-state-fuzzer PRIVATE -fsanitize=fuzzer)

if(TAVRO_BUILD_TESTS)
    # A short run: the seed corpus and a few thousand mutations of it, with the dictionary of our tags.
    add_test(NAME state_fuzzer_short_run
        COMMAND tavro-state-fuzzer -runs=20000 -max_len=4096 -seed=1
                -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/state.dict ${CMAKE_SOURCE_DIR}/tests/data)
    set_tests_properties(state_fuzzer_short_run PROPERTIES LABELS fuzz)
endif()

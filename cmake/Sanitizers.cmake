# Sanitizer builds (scripts/sanitize, scripts/tsan): every target, JUCE's modules included, is
# instrumented, so that what JUCE does with our memory is checked as well as what we do with it.

if(TAVRO_SANITIZE)
    set(tavro_sanitize_flags -fsanitize=${TAVRO_SANITIZE} -fno-omit-frame-pointer)
    if(TAVRO_SANITIZE MATCHES "undefined")
        # A report is a failure, not a line in a log. The vptr and function checks compare type
        # identities, which a plug-in and its host do not share across the module boundary (and the
        # C libraries JUCE bundles for LV2 call their callbacks through void* function types).
        list(APPEND tavro_sanitize_flags -fno-sanitize-recover=undefined -fno-sanitize=vptr,function)
    endif()
    add_compile_options(${tavro_sanitize_flags})
    add_link_options(${tavro_sanitize_flags})

    # A sanitized build is for finding faults, not for speed: -O1, as the sanitizers' authors
    # advise, keeps the reports exact and compiles JUCE and the plug-in in far less time than the
    # -O3 that JUCE's recommended flags give a Release build (the last -O on a command line wins).
    # The test programs' own code (TAVRO_TEST_PROGRAM) is not where the time goes when they run:
    # at -O0 a batch of tests compiles in a third less time.
    set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS
        $<IF:$<BOOL:$<TARGET_PROPERTY:TAVRO_TEST_PROGRAM>>,-O0,-O1>)
endif()

if(TAVRO_BUILD_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAVRO_BUILD_FUZZER needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage feedback from everything the fuzzer reaches, JUCE's XML and ValueTree readers included.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# A sanitized plug-in takes the sanitizer runtime from the program that loads it (a host or helper
# built here), so its own link must let those symbols stay undefined, despite JUCE's --no-undefined.
function(tavro_sanitize_plugin_modules)
    if(TAVRO_SANITIZE OR TAVRO_BUILD_FUZZER)
        foreach(module ${ARGN})
            if(TARGET ${module})
                target_link_options(${module} PRIVATE -Wl,-z,undefs)
            endif()
        endforeach()
    endif()
endfunction()

# Sanitizer builds (scripts/sanitize, scripts/tsan): every target, JUCE included, is instrumented,
# so that what JUCE does with our memory is checked as well as what we do with it.

if(TAVRO_SANITIZE)
    set(tavro_sanitize_flags -fsanitize=${TAVRO_SANITIZE} -fno-omit-frame-pointer)
    if(TAVRO_SANITIZE MATCHES "undefined")
        # A report is a failure, not a line in a log; vptr checks need RTTI across JUCE's plug-in
        # boundaries, which the plug-in and its host do not share.
        list(APPEND tavro_sanitize_flags -fno-sanitize-recover=undefined -fno-sanitize=vptr)
    endif()
    add_compile_options(${tavro_sanitize_flags})
    add_link_options(${tavro_sanitize_flags})

    if(TAVRO_SANITIZE MATCHES "address" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The plug-ins are shared libraries linked with --no-undefined, loaded by our hosts and
        # helpers: all of them share clang's runtime as a shared library.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                        OUTPUT_VARIABLE tavro_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(tavro_asan_runtime_dir "${tavro_asan_runtime}" DIRECTORY)
        add_link_options(-shared-libasan "-Wl,-rpath,${tavro_asan_runtime_dir}")
    endif()
endif()

if(TAVRO_BUILD_FUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TAVRO_BUILD_FUZZER needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage feedback from everything the fuzzer reaches, JUCE's XML and ValueTree readers included.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

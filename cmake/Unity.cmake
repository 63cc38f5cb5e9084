# Most of the time a file of ours takes to compile goes into parsing JUCE's headers (and GoogleTest's),
# and a file's own code is small: our bigger targets compile their sources in batches, one
# translation unit per batch, so the headers are parsed once per batch instead of once per file.
# A change to one file recompiles its batch. -DTAVRO_UNITY_BUILD=OFF compiles file by file.
#
# Files in one batch share one translation unit: names in anonymous namespaces must not collide
# between files of one target (give helpers names of their own, or put them in a header).

function(tavro_unity_build target)
    if(TAVRO_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE 8)
        # GCC takes a test's fixture in an anonymous namespace, included from a batch, for a type
        # of a header's; it is not.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
        endif()
    endif()
endfunction()

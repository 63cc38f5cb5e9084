# Google Benchmark of processBlock, the open editor and a large presets folder (tavro_bench); the side-by-side LV2 comparison is bench/compare-lv2.

find_package(benchmark REQUIRED)

add_executable(tavro_bench bench/ProcessBlockBench.cpp bench/EditorBench.cpp bench/PresetLibraryBench.cpp)
tavro_use_juce_of(TAVRO_Phaser tavro_bench)
target_include_directories(tavro_bench PRIVATE tests)
target_link_libraries(tavro_bench PRIVATE benchmark::benchmark)

# tavro-aliasing: the aliasing of the saturating loop at each quality, and a plot of the spectra.
add_executable(tavro-aliasing bench/aliasing/Main.cpp)
tavro_use_juce_of(TAVRO_Phaser tavro-aliasing)
target_include_directories(tavro-aliasing PRIVATE tests)

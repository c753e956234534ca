# Fuzzing build: every target, JUCE included, is compiled with libFuzzer's coverage
# instrumentation and with the address and undefined-behaviour sanitizers, so the code that
# reads a state block is both explored and checked. Only the fuzz targets link libFuzzer's
# own main (tests/fuzz). Use a build directory of its own; scripts/fuzz.sh sets one up.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

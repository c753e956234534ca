# Fuzzing build: our own sources (the state reader among them) and the fuzz targets are compiled
# with libFuzzer's coverage instrumentation and the address and undefined-behaviour sanitizers,
# so the code that reads a state block is both explored and checked. The framework is compiled
# plainly: instrumenting all of JUCE would triple the build time without exploring our code any
# better, and its allocations are still checked through the sanitizer's runtime. Only the fuzz
# targets link libFuzzer's own main (tests/fuzz). Use a build directory of its own;
# scripts/fuzz.sh sets one up.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

set(ORVANE_FUZZ_COMPILE_OPTIONS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

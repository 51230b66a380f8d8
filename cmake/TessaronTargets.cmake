# Helpers every area uses to declare its targets the same way.

# tessaron_shared_library(name SOURCES ...): a deliverable shared library. Symbols are hidden unless an
# export macro marks them.
function(tessaron_shared_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# tessaron_test(name SOURCES ... LIBS ...): one GoogleTest executable of an area. Every test case
# runs with the offscreen Qt platform and a fresh data directory of its own (TESSARON_HOME), made by
# the launcher before the process starts, because settings are read during static initialisation.
# In a sanitized tree the launcher also sets the sanitizers' options, for the listing of the tests as
# well as for each run (a list in the tests' ENVIRONMENT property would not survive test discovery).
function(tessaron_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    set(launcher ${CMAKE_SOURCE_DIR}/tests/support/with-home.sh)
    if(TESSARON_SANITIZER_ENV)
        set(launcher ${CMAKE_COMMAND} -E env ${TESSARON_SANITIZER_ENV} ${launcher})
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# tessaron_fuzzer(name SOURCES ... LIBS ... CORPUS dir): a libFuzzer target, built with the address
# and undefined-behaviour sanitizers, and a test that runs it over its committed corpus. The sanitized
# tree declares it but neither builds nor runs it: the default tree already does both, sanitized.
function(tessaron_fuzzer name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(TESSARON_SANITIZE)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
        return()
    endif()
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
                                           -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    add_test(NAME ${name}.corpus
        COMMAND ${name} -runs=0 ${ARG_CORPUS})
    set_tests_properties(${name}.corpus PROPERTIES TIMEOUT 300)
endfunction()

# tessaron_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program under bench/. Built with
# everything else, run by hand; never part of the test run.
function(tessaron_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

include(GoogleTest)

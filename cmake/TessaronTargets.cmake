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

# Test and benchmark programs compile in unity batches in every tree: most of their compile time is
# the same test-framework and Qt templates instantiated again in each source, and nothing links
# against them, so a batch costs an edit little. Their sources therefore keep file-local names
# distinct within a program.

# tessaron_test(name [PROCESS_PER_CASE] SOURCES ... LIBS ... [TIMEOUT s] [SHARDS n]): one GoogleTest executable
# of an area. Its tests run with the offscreen Qt platform and a fresh data directory (TESSARON_HOME),
# made by the launcher before the process starts, because settings are read during static
# initialisation. The whole executable is one test, one process: starting a process costs a large
# part of what a short case does (loading Qt, and in a sanitized tree the sanitizers' start-up and the
# leak check at exit), and a failing case is named in the test's output (run one case with
# --gtest_filter). PROCESS_PER_CASE is for executables whose cases rely on a fresh process each
# (settings, databases or singletons left behind by an earlier case): their main
# (tests/support/case_process_main.cpp) forks a child per case, in a data directory of its own, from a
# parent that has loaded everything once and runs no case; TIMEOUT (default 120) then bounds each case.
# SHARDS splits an executable whose cases mostly wait (on files, timers, a simulated device, or a child
# per case) into n tests, each running every n-th case in a process of its own, so that it does not
# hold the end of a parallel run. Executables start larger first (COST: their source count): on a
# machine with few cores the longest runs must not come last.
# In a sanitized tree the launcher also sets the sanitizers' options (see tessaron_write_test_launcher).
function(tessaron_test name)
    cmake_parse_arguments(ARG "PROCESS_PER_CASE" "TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    set(environment "QT_QPA_PLATFORM=offscreen")
    if(ARG_PROCESS_PER_CASE)
        target_link_libraries(${name} PRIVATE tessaron_case_process_main)
        if(ARG_TIMEOUT)
            list(APPEND environment "TESSARON_CASE_TIMEOUT=${ARG_TIMEOUT}")
        endif()
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${TESSARON_TEST_LAUNCHER}"
                                             UNITY_BUILD ON)
    list(LENGTH ARG_SOURCES cost)
    if(NOT ARG_SHARDS)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT 900 COST ${cost} ENVIRONMENT "${environment}")
        return()
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
        add_test(NAME ${name}.${shard} COMMAND ${name})
        set_tests_properties(${name}.${shard} PROPERTIES TIMEOUT 900 COST ${cost}
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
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
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
endfunction()

# tessaron_write_test_launcher(): sets TESSARON_TEST_LAUNCHER, what every test process is started
# through. Without sanitizers that is with-home.sh itself; with them, a small script written into the
# build tree that exports the sanitizers' options and hands over to with-home.sh. A shell costs a
# millisecond where `cmake -E env` costs a fifth of a second of CPU, and there is one launch per test
# case.
function(tessaron_write_test_launcher)
    set(home ${CMAKE_SOURCE_DIR}/tests/support/with-home.sh)
    if(NOT TESSARON_SANITIZER_ENV)
        set(TESSARON_TEST_LAUNCHER ${home} PARENT_SCOPE)
        return()
    endif()
    set(script "#!/bin/sh\n# Written by CMake: the sanitizers' options for a test process.\n")
    foreach(assignment IN LISTS TESSARON_SANITIZER_ENV)
        string(FIND "${assignment}" "=" at)
        string(SUBSTRING "${assignment}" 0 ${at} variable)
        math(EXPR at "${at} + 1")
        string(SUBSTRING "${assignment}" ${at} -1 value)
        string(APPEND script "${variable}='${value}'\nexport ${variable}\n")
    endforeach()
    string(APPEND script "exec '${home}' \"$@\"\n")
    set(launcher ${CMAKE_BINARY_DIR}/tests/sanitized-test-launcher.sh)
    file(WRITE ${launcher} "${script}")
    file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                       WORLD_READ WORLD_EXECUTE)
    set(TESSARON_TEST_LAUNCHER ${launcher} PARENT_SCOPE)
endfunction()


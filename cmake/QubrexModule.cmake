# One static library per source folder: every .cpp of the folder (not of its subfolders).
set(QUBREX_WARNINGS -Wall -Wextra)
# g++ 12 at -O2 warns of overlapping copies inside "text" + std::string concatenations that cannot
# overlap (a known false positive of that release); later releases do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUBREX_WARNINGS -Wno-restrict)
endif()

# Precompiled headers: the standard headers that nearly every source includes (and the test
# framework's, for the test programs) parsed once per build instead of once per source file. With
# g++ 12 the tree builds faster without them (the README's test build on 8 cores: 253 s without,
# 383 s with), so they are off by default, and the default build checks that every source includes
# what it uses. clang compiles faster with them (the CI's sanitizer stage: 132 s with, 185 s
# without), and .ci/run turns them on there. ccache cannot cache the compiles that read them.
option(QUBREX_PRECOMPILED_HEADERS "Precompile the standard and test-framework headers" OFF)
# g++ 12 loses, in a precompiled header, the diagnostic pragmas with which the standard library turns
# off its own false positives (char_traits.h: array bounds and string operation sizes), and reports
# them in the sources that read the header; later releases keep them. Builds without precompiled
# headers, and clang's, keep these warnings for the program's own code.
if(QUBREX_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUBREX_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

set(QUBREX_PCH_STANDARD
    <algorithm> <array> <cmath> <cstdint> <fstream> <functional> <limits> <map> <memory> <optional> <set>
    <span> <string> <string_view> <utility> <vector>)

# The sources of a sanitizer build that its own tests never run (the unrolled kernels of the
# stencil densities and of the Fourier transforms) may be built without instrumentation: instrumented,
# they compile several times slower. On, they keep their address checks.
option(QUBREX_SANITIZE_KERNELS "Instrument the unrolled kernels too in a sanitizer build" ON)

# A target that only makes precompiled headers, which the libraries (or the test programs) then share:
# every user compiles with its flags (optimisation, OpenMP, sanitizers), as a precompiled header must.
function(qubrex_pch_owner name)
  cmake_parse_arguments(QP "" "" "HEADERS;OPTIONS;LIBRARIES" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled headers of ${name} are its only work.\n")
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_compile_options(${name} PRIVATE ${QP_OPTIONS})
  target_link_libraries(${name} PRIVATE OpenMP::OpenMP_CXX ${QP_LIBRARIES})
  target_precompile_headers(${name} PRIVATE ${QP_HEADERS})
endfunction()

if(QUBREX_PRECOMPILED_HEADERS)
  qubrex_pch_owner(qubrex_pch_libraries HEADERS ${QUBREX_PCH_STANDARD} OPTIONS ${QUBREX_WARNINGS})
endif()

# The precompiled standard headers for a library or program compiled as the libraries are.
function(qubrex_use_library_pch name)
  if(QUBREX_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} REUSE_FROM qubrex_pch_libraries)
  endif()
endfunction()

function(qubrex_library name)
  cmake_parse_arguments(QL "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QUBREX_WARNINGS})
  if(QL_DEPS)
    target_link_libraries(${name} PUBLIC ${QL_DEPS})
  endif()
  target_link_libraries(${name} PUBLIC OpenMP::OpenMP_CXX)
  qubrex_use_library_pch(${name})
endfunction()

# Sources of the current folder compiled with the sanitizers' checks of arithmetic (undefined
# behaviour) left out, or with no instrumentation when QUBREX_SANITIZE_KERNELS is off. Precompiled
# headers must match the sanitizers of the source that reads them: these read none.
function(qubrex_sanitizer_kernels pattern)
  if(NOT QUBREX_SANITIZE)
    return()
  endif()
  file(GLOB kernels CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  if(QUBREX_SANITIZE_KERNELS)
    if(QUBREX_SANITIZE MATCHES "undefined")
      set_source_files_properties(${kernels} PROPERTIES COMPILE_OPTIONS -fno-sanitize=undefined
                                                        SKIP_PRECOMPILE_HEADERS ON)
    endif()
  else()
    set_source_files_properties(${kernels} PROPERTIES COMPILE_OPTIONS -fno-sanitize=all SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# The test programs' own code is glue around the libraries under test, which keep their
# optimisation: in a Release build the test sources compile at -O1, in half the time, and the results
# are the same (no value-changing optimisation is on at any level). Other builds take their flags.
set(QUBREX_TEST_OPTIONS ${QUBREX_WARNINGS} $<$<CONFIG:Release>:-O1>)

# One test program per test folder: every *_test.cpp of the folder. DEPS names the libraries under
# test (qubrex_testing_app for tests that run whole sessions); NEEDS_BINARY builds the program first.
# NAMED_PARAMS: the program names its parameterised instances itself (Suite.Test/stat_1), so ctest
# takes that name and leaves the printed parameter out of it. TIMEOUT: the seconds one test may take
# (300 unless given).
function(qubrex_tests name)
  cmake_parse_arguments(QT "NEEDS_BINARY;NAMED_PARAMS" "TIMEOUT" "DEPS" ${ARGN})
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${QUBREX_TEST_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUBREX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QUBREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUBREX_BINARY="$<TARGET_FILE:qubrex>")
  target_link_libraries(${name} PRIVATE ${QT_DEPS} qubrex_testing GTest::gtest_main)
  if(QUBREX_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} REUSE_FROM qubrex_pch_tests)
  endif()
  if(QT_NEEDS_BINARY)
    add_dependencies(${name} qubrex)
  endif()
  if(QT_NAMED_PARAMS)
    set(named NO_PRETTY_VALUES)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${named} PROPERTIES TIMEOUT ${QT_TIMEOUT})
  # After the tests found in the program: the costs of its longest (tests/test_costs.cmake).
  set(costs ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake)
  file(WRITE ${costs} "set(qubrex_program ${name})\ninclude(${PROJECT_SOURCE_DIR}/tests/test_costs.cmake)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${costs})
endfunction()

# One static library per source folder: every .cpp of the folder (not of its subfolders).
set(QUBREX_WARNINGS -Wall -Wextra)
# g++ 12 at -O2 warns of overlapping copies inside "text" + std::string concatenations that cannot
# overlap (a known false positive of that release); later releases do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QUBREX_WARNINGS -Wno-restrict)
endif()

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
endfunction()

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
  # The test programs' own code is glue around the libraries under test, which keep their
  # optimisation: at -O1 the test sources compile in half the time, and the results are the same
  # (no value-changing optimisation is on at any level).
  target_compile_options(${name} PRIVATE ${QUBREX_WARNINGS} $<$<CONFIG:Release>:-O1>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUBREX_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QUBREX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUBREX_BINARY="$<TARGET_FILE:qubrex>")
  target_link_libraries(${name} PRIVATE ${QT_DEPS} qubrex_testing GTest::gtest_main)
  if(QT_NEEDS_BINARY)
    add_dependencies(${name} qubrex)
  endif()
  if(QT_NAMED_PARAMS)
    set(named NO_PRETTY_VALUES)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${named} PROPERTIES TIMEOUT ${QT_TIMEOUT})
endfunction()

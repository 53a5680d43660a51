# quarn_area(NAME SOURCES ... DEPS ...): one static library per area of the library, named quarn_<NAME>.
# Its DEPS list exactly the areas and libraries it builds on.
function(quarn_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quarn_${name} STATIC ${A_SOURCES})
  target_include_directories(quarn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(quarn_${name} PUBLIC tl::expected ${A_DEPS})
endfunction()

# quarn_test(NAME SOURCES ... DEPS ... [TIMEOUT SECONDS]): one GoogleTest executable, registered with
# CTest. TIMEOUT gives each of its tests its own limit in place of the run's default, for tests that
# read gigabytes and may take minutes on a small, busy machine.
function(quarn_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_DEPS})
  set(properties ENVIRONMENT "QUARN_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

include(GoogleTest)

# moldar_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per area; every TEST becomes its own CTest entry.
# Each links the shared test support (tests/support), whose headers it
# includes as "support/...".
function(moldar_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Tests are built for checking, not speed: no link-time optimisation of
  # their own code (the libraries they test keep theirs).
  set_property(TARGET ${name} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} moldar_test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "MOLDAR_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

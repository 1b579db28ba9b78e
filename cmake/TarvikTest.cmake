# tarvik_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per subsystem; each test case becomes a CTest test.
function(tarvik_add_test name)
    if(NOT TARVIK_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        TARVIK_FIXTURE_DIR="${TARVIK_FIXTURE_DIR}"
        TARVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(TARGET fixtures)
        add_dependencies(${name} fixtures)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

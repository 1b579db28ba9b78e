# tarvik_add_test(<name> SOURCES <files...> LIBS <libs...>)
# One GoogleTest executable per subsystem, linked with what the tests share (testing/);
# each test case becomes a CTest test.
function(tarvik_add_test name)
    if(NOT TARVIK_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(WIN32)
        set(kept)
        foreach(source ${ARG_SOURCES})
            get_filename_component(absolute ${source} ABSOLUTE)
            file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
            if(NOT relative IN_LIST TARVIK_WINDOWS_SKIPPED_TESTS)
                list(APPEND kept ${source})
            endif()
        endforeach()
        set(ARG_SOURCES ${kept})
        if(NOT ARG_SOURCES)
            return()
        endif()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarvik_test GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        TARVIK_FIXTURE_DIR="${TARVIK_FIXTURE_DIR}"
        TARVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    if(TARGET fixtures)
        add_dependencies(${name} fixtures)
    endif()
    if(CMAKE_CROSSCOMPILING)
        # Listing the tests runs the program under the emulator: do it when ctest runs, so
        # that a slow start of Wine cannot fail the build.
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
            PROPERTIES TIMEOUT 300)
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
endfunction()

# tarvik_subsystem(<lib> SOURCES <files...> [TESTS <files...>] [DEPS <libs...>]
#                  [TEST_LIBS <libs...>])
# The static library <lib> of the folder's sources, which include from the top of the tree,
# and, when TESTS are given, the test executable <lib>_tests over them.
function(tarvik_subsystem lib)
    cmake_parse_arguments(ARG "" "" "SOURCES;TESTS;DEPS;TEST_LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "tarvik_subsystem(${lib}): no SOURCES")
    endif()
    add_library(${lib} STATIC ${ARG_SOURCES})
    target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
    if(ARG_TESTS)
        tarvik_add_test(${lib}_tests SOURCES ${ARG_TESTS} LIBS ${lib} ${ARG_TEST_LIBS})
    endif()
endfunction()

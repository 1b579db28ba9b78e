# Included by Tarvik's own build: builds the Fortran support library for 64-bit and 32-bit
# Windows with the mingw-w64 compilers (each an external project, since each needs its own
# toolchain), and installs the sources with their build files in share/tarvik/runtime, each
# target's static library and module files in lib/tarvik/runtime/<target triplet>, and the
# CMake package TarvikRuntime in lib/cmake/TarvikRuntime.
option(TARVIK_RUNTIME "Build and install the Fortran support library (needs mingw-w64 gfortran)" ON)

set(tarvik_runtime_dir ${CMAKE_CURRENT_LIST_DIR})
install(FILES
    ${tarvik_runtime_dir}/CMakeLists.txt
    ${tarvik_runtime_dir}/README.md
    ${tarvik_runtime_dir}/kfwinty.f90
    ${tarvik_runtime_dir}/kfcom.f90
    ${tarvik_runtime_dir}/kfauto.f90
    ${tarvik_runtime_dir}/kfrt.h
    ${tarvik_runtime_dir}/kfcom_c.c
    ${tarvik_runtime_dir}/kfauto_c.c
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvik/runtime)
install(FILES
    ${tarvik_runtime_dir}/cmake/mingw-x86_64.cmake
    ${tarvik_runtime_dir}/cmake/mingw-i686.cmake
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvik/runtime/cmake)

# The CMake package of the installed library: find_package(TarvikRuntime) from a project built
# with a mingw-w64 toolchain and CMAKE_PREFIX_PATH naming the installation.
include(CMakePackageConfigHelpers)
set(tarvik_package_dir lib/cmake/TarvikRuntime)
set(TARVIK_RUNTIME_ROOT lib/tarvik/runtime)
set(TARVIK_PROGRAM ${CMAKE_INSTALL_BINDIR}/tarvik)
configure_package_config_file(${tarvik_runtime_dir}/cmake/TarvikRuntimeConfig.cmake.in
    ${CMAKE_BINARY_DIR}/runtime/TarvikRuntimeConfig.cmake
    INSTALL_DESTINATION ${tarvik_package_dir}
    PATH_VARS TARVIK_RUNTIME_ROOT TARVIK_PROGRAM)
# One package for both targets, chosen by the project that finds it, hence no pointer size.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/runtime/TarvikRuntimeConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES
    ${CMAKE_BINARY_DIR}/runtime/TarvikRuntimeConfig.cmake
    ${CMAKE_BINARY_DIR}/runtime/TarvikRuntimeConfigVersion.cmake
    ${tarvik_runtime_dir}/cmake/TarvikRuntimeFunctions.cmake
    DESTINATION ${tarvik_package_dir})
install(FILES
    ${tarvik_runtime_dir}/tests/rtcheck.f90
    ${tarvik_runtime_dir}/tests/layout_c.c
    ${tarvik_runtime_dir}/tests/layout.f90
    ${tarvik_runtime_dir}/tests/kernel32.f90
    ${tarvik_runtime_dir}/tests/kernel32.idl
    ${tarvik_runtime_dir}/tests/fso.f90
    ${tarvik_runtime_dir}/tests/dictionary.f90
    ${tarvik_runtime_dir}/tests/codepage.f90
    ${tarvik_runtime_dir}/tests/codepage_c.c
    ${tarvik_runtime_dir}/tests/xml.f90
    ${tarvik_runtime_dir}/tests/shell.f90
    ${tarvik_runtime_dir}/tests/regexp.f90
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvik/runtime/tests)

if(TARVIK_RUNTIME)
    include(ExternalProject)
    foreach(target x86_64 i686)
        find_program(TARVIK_${target}_GFORTRAN ${target}-w64-mingw32-gfortran)
        find_program(TARVIK_${target}_GCC ${target}-w64-mingw32-gcc)
        if(NOT TARVIK_${target}_GFORTRAN OR NOT TARVIK_${target}_GCC)
            message(STATUS "Fortran support library for ${target}: ${target}-w64-mingw32-gfortran "
                           "or -gcc not found, not built (scripts/setup installs them)")
            continue()
        endif()
        set(installed ${CMAKE_BINARY_DIR}/runtime/${target}-install)
        ExternalProject_Add(tarvik_runtime_${target}
            SOURCE_DIR ${tarvik_runtime_dir}
            BINARY_DIR ${CMAKE_BINARY_DIR}/runtime/${target}
            INSTALL_DIR ${installed}
            CMAKE_ARGS
                -DCMAKE_TOOLCHAIN_FILE=${tarvik_runtime_dir}/cmake/mingw-${target}.cmake
                -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
                -DCMAKE_INSTALL_LIBDIR=lib
                -DCMAKE_INSTALL_INCLUDEDIR=include
            BUILD_ALWAYS ON)
        install(DIRECTORY ${installed}/lib/ ${installed}/include/
                DESTINATION lib/tarvik/runtime/${target}-w64-mingw32)
    endforeach()
endif()

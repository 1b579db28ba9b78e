# The Windows zip: tarvik.exe, tlbdump.exe, the help file beside them, the README and the
# license; the Fortran support library for both widths, as the help text names it: its sources
# and build files in share/tarvik/runtime, each width's static library and module files in
# lib/tarvik/runtime/<target triplet>; and the Programmer's Guide in docs/.
# `cpack -G ZIP` in a Windows build directory makes tarvik-<version>-win64.zip (x86_64) or
# tarvik-<version>-win32.zip (i686).
install(TARGETS tarvik tlbdump RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/TARV_HLP.TXT DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)

include(GNUInstallDirs)
include(${CMAKE_SOURCE_DIR}/runtime/tarvik_runtime.cmake)

# The Programmer's Guide: docs/ of the sources, in docs/ of the zip, once it is there.
set(TARVIK_ZIP_GUIDE_DESTINATION docs)
if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/docs)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${TARVIK_ZIP_GUIDE_DESTINATION})
endif()

set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "The Tarvik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writes Fortran 90 modules from COM type libraries")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
else()
    set(CPACK_SYSTEM_NAME win32)
endif()
include(CPack)

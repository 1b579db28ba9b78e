# The Windows zip: tarvik.exe, tlbdump.exe, the help file beside them, the README and the
# Programmer's Guide in guide/.
# `cpack -G ZIP` in a Windows build directory makes tarvik-<version>-win64.zip (x86_64) or
# tarvik-<version>-win32.zip (i686).
install(TARGETS tarvik tlbdump RUNTIME DESTINATION .)
install(FILES ${CMAKE_BINARY_DIR}/TARV_HLP.TXT DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION guide)

set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR "The Tarvik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Writes Fortran 90 modules from COM type libraries")
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
else()
    set(CPACK_SYSTEM_NAME win32)
endif()
include(CPack)

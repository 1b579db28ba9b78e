# tarvik_generate_module(TARGET <target> LIBRARY <type library> KIND <COM|AUTO|DLL>
#                        DIALECT <90|2003> [MODULE <name>] [OUTPUT <file>] [SPLIT]
#                        [OPTIONS <tarvik options>...] [DEPENDS <files>...])
#
# Writes a Fortran module from a type library at build time and adds it to the target's
# sources. The module is written again when the library (or a file of DEPENDS, such as a
# /COMPONENTS file) or the program changes. LIBRARY is a .tlb, .olb, .dll, .ocx or .exe file,
# with "\N" after it for the type-library resource N; a relative path is taken from the current
# source folder. MODULE defaults to the library's base name and the kind in capitals
# (SCRRUN_COM), OUTPUT to <module in lower case>.f90 in the current binary folder. With
# DIALECT 2003 the target is linked with Tarvik::Runtime (PUBLIC), whose modules the generated
# one USEs. Each module is written once: add it to one target (a library of generated modules
# where several programs use it) of the folder that calls this function.
# SPLIT (DIALECT 2003): one file per module (/SPLIT), which the build compiles in parallel in
# the order of their USE statements. Which files a library gives is learnt when the project
# is configured, by a run of tarvik into a folder of its own; a changed library or tarvik
# configures again.
function(tarvik_generate_module)
    cmake_parse_arguments(PARSE_ARGV 0 arg "SPLIT" "TARGET;LIBRARY;KIND;DIALECT;MODULE;OUTPUT"
                          "OPTIONS;DEPENDS")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "tarvik_generate_module: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
    endif()
    foreach(required TARGET LIBRARY KIND DIALECT)
        if(NOT arg_${required})
            message(FATAL_ERROR "tarvik_generate_module: ${required} is required")
        endif()
    endforeach()
    if(NOT TARGET ${arg_TARGET})
        message(FATAL_ERROR "tarvik_generate_module: ${arg_TARGET} is not a target")
    endif()
    string(TOUPPER "${arg_KIND}" kind)
    if(NOT kind MATCHES "^(COM|AUTO|DLL)$")
        message(FATAL_ERROR "tarvik_generate_module: KIND is COM, AUTO or DLL, not ${arg_KIND}")
    endif()
    if(NOT arg_DIALECT MATCHES "^(90|2003)$")
        message(FATAL_ERROR "tarvik_generate_module: DIALECT is 90 or 2003, not ${arg_DIALECT}")
    endif()

    # The file behind "lib.dll\3" is lib.dll.
    set(library "${arg_LIBRARY}")
    string(REGEX REPLACE "\\\\[0-9]+$" "" library_file "${library}")
    string(LENGTH "${library_file}" file_length)
    string(SUBSTRING "${library}" ${file_length} -1 resource)
    cmake_path(ABSOLUTE_PATH library_file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")

    if(arg_MODULE)
        set(module "${arg_MODULE}")
    else()
        cmake_path(GET library_file STEM LAST_ONLY stem)
        string(MAKE_C_IDENTIFIER "${stem}_${kind}" module)
        string(TOUPPER "${module}" module)
    endif()
    if(arg_OUTPUT)
        set(output "${arg_OUTPUT}")
        cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    else()
        string(TOLOWER "${module}" file)
        set(output "${CMAKE_CURRENT_BINARY_DIR}/${file}.f90")
    endif()

    set(outputs "${output}")
    set(split_option)
    if(arg_SPLIT)
        if(NOT arg_DIALECT STREQUAL "2003")
            message(FATAL_ERROR "tarvik_generate_module: SPLIT needs DIALECT 2003")
        endif()
        _tarvik_split_files(outputs "${module}" "${output}" "${kind}" "${library_file}${resource}"
                            ${arg_OPTIONS})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${library_file}")
        set(split_option /SPLIT)
    endif()

    add_custom_command(
        OUTPUT ${outputs}
        COMMAND Tarvik::tarvik "/FORTRAN:${arg_DIALECT}" ${split_option} "/KIND:${kind}"
                "/MODULE:${module}" "/SOURCE:${output}" ${arg_OPTIONS} "${library_file}${resource}"
        DEPENDS "${library_file}" "$<TARGET_FILE:Tarvik::tarvik>" ${arg_DEPENDS}
        COMMENT "Writing the Fortran module ${module} from ${library}"
        VERBATIM)
    target_sources(${arg_TARGET} PRIVATE ${outputs})

    # The generated module's .mod file where the target's users find it.
    get_target_property(module_dir ${arg_TARGET} Fortran_MODULE_DIRECTORY)
    if(NOT module_dir)
        set(module_dir "${CMAKE_CURRENT_BINARY_DIR}/${arg_TARGET}_modules")
        set_target_properties(${arg_TARGET} PROPERTIES Fortran_MODULE_DIRECTORY "${module_dir}")
        target_include_directories(${arg_TARGET} PUBLIC "$<BUILD_INTERFACE:${module_dir}>")
    endif()
    if(arg_DIALECT STREQUAL "2003")
        target_link_libraries(${arg_TARGET} PUBLIC Tarvik::Runtime)
    endif()
endfunction()

# The files that /SPLIT writes for a module beside output, in the order to compile them, as the
# "Compile order" line of a trial run's main file gives them.
function(_tarvik_split_files result module output kind library)
    get_target_property(tarvik_program Tarvik::tarvik LOCATION)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${tarvik_program}")
    cmake_path(GET output FILENAME name)
    cmake_path(GET output PARENT_PATH folder)
    set(trial "${CMAKE_CURRENT_BINARY_DIR}/tarvik_split_${module}")
    file(REMOVE_RECURSE "${trial}")
    file(MAKE_DIRECTORY "${trial}")
    execute_process(
        COMMAND "${tarvik_program}" /FORTRAN:2003 /SPLIT "/KIND:${kind}" "/MODULE:${module}"
                "/SOURCE:${trial}/${name}" ${ARGN} "${library}"
        RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(NOT status EQUAL 0 OR NOT EXISTS "${trial}/${name}")
        message(FATAL_ERROR "tarvik_generate_module: ${module} could not be written: ${said}")
    endif()
    file(STRINGS "${trial}/${name}" order REGEX "^! Compile order[^:]*: " LIMIT_COUNT 1)
    file(REMOVE_RECURSE "${trial}")
    string(REGEX REPLACE "^! Compile order[^:]*: " "" order "${order}")
    string(STRIP "${order}" order)
    separate_arguments(files UNIX_COMMAND "${order}")
    set(paths)
    foreach(file IN LISTS files)
        if(file STREQUAL name)
            list(APPEND paths "${output}")
        else()
            list(APPEND paths "${folder}/${file}")
        endif()
    endforeach()
    set(${result} "${paths}" PARENT_SCOPE)
endfunction()


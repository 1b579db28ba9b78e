# The Windows build's help file: resources/TARV_HLP.TXT with the paragraphs that speak of the
# Wine prefix (paths, the registry, the output file's permissions, the display) told as
# Windows has them. tarvik_windows_help(<output file>).

# In text, the part from the line that begins with `first` up to the one that begins with
# `next` (not included) becomes `replacement`; a part that is not there stops the configure.
function(tarvik_replace_help_part text first next replacement)
    string(FIND "${${text}}" "${first}" begin)
    if(begin EQUAL -1)
        message(FATAL_ERROR "TARV_HLP.TXT: no part begins with \"${first}\"")
    endif()
    string(SUBSTRING "${${text}}" ${begin} -1 rest)
    string(FIND "${rest}" "${next}" length)
    if(length EQUAL -1)
        message(FATAL_ERROR "TARV_HLP.TXT: no \"${next}\" after \"${first}\"")
    endif()
    string(SUBSTRING "${${text}}" 0 ${begin} head)
    string(SUBSTRING "${rest}" ${length} -1 tail)
    set(${text} "${head}${replacement}${tail}" PARENT_SCOPE)
endfunction()

function(tarvik_windows_help output)
    set(source ${PROJECT_SOURCE_DIR}/resources/TARV_HLP.TXT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(READ ${source} help)
    tarvik_replace_help_part(help "  A path may be a Linux path" "  Options begin with" [=[
  A path is a Windows path (C:\lib\shapes.tlb), or one relative to the
  current directory.
]=])
    tarvik_replace_help_part(help "Registry:" "Names:" [=[
Registry:
  Registered classes and type libraries are read from the system registry
  (HKEY_CLASSES_ROOT). A library that another imports (stdole2.tlb) is found
  by the system's type-library services.
  An Automation object named by its ProgID is created and its type
  information taken from it; a server that does not hand out the object
  within 30 seconds ends the run with a message.
]=])
    tarvik_replace_help_part(help "Output file:" "Exit status:" [=[
Output file:
  The module is written to a new file beside the output file, which takes
  the output file's place (its attributes, and a symbolic link to it) only
  when the run ends: a failed run, or one stopped with Ctrl+C, leaves the
  earlier file as it was. A read-only output file is refused. The output
  file may not be a file that the run reads (the type library or the
  component file), also through a link.
]=])
    tarvik_replace_help_part(help "Without arguments the wizard" "this help is shown." [=[
Without arguments the wizard starts when a desktop is available; otherwise
]=])
    # Windows readers of the file expect its lines to end in CR LF.
    string(REPLACE "\n" "\r\n" help "${help}")
    file(WRITE ${output} "${help}")
endfunction()

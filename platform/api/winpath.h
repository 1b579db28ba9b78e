// Windows paths (as the registry holds them or as a user types them) mapped to the files of
// the Wine prefix that the registry comes from.
#pragma once

#include <string>

// Whether the text is a Windows path with a drive letter, such as C:\lib\x.tlb or c:/lib.
bool IsWindowsPath(const std::string& path);

// The Linux file that a Windows path names: the drive through the dosdevices of the run's
// prefix, RunEnvironment::winePrefix (dosdevices/c: -> ../drive_c), then each component
// matched without regard to case, as Wine does. A leading %SystemRoot%, %windir%,
// %ProgramFiles% or %CommonProgramFiles% is expanded first. A trailing "\N" resource number
// that is not itself a file is kept as "\N" after the resolved file, so that lib.dll\2 still
// names resource 2. Components that match nothing are kept as written. Anything that is not a
// Windows path (a Linux path), and a path longer than Windows allows (32767 characters), is
// given back unchanged.
std::string ResolveWindowsPath(const std::string& path);

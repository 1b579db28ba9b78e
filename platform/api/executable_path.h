// The folder of the running executable, where its help file lies.
#pragma once

#include <filesystem>

// Empty when it cannot be found out.
std::filesystem::path ExecutableDirectory();

// The process's exit status: a script can tell each kind of failure from success.
#pragma once

namespace tarvik {

enum ExitStatus : int {
    kExitSuccess = 0,     // module written, or help or banner shown
    kExitUsage = 1,       // the command line is not valid
    kExitSource = 2,      // the type information could not be found, read or loaded
    kExitGeneration = 3,  // the generation pass stopped; its text, ending with a note, is kept
    kExitOutput = 4,      // the output file could not be opened, written or closed
    kExitHelpMissing = 5, // the help file could not be found
    kExitInternal = 6,    // out of memory or another unexpected failure
};

} // namespace tarvik

// The stream a module is written to. A regular file (or a path not there yet) is written to
// a new temporary file in the target's folder, which replaces the target only when the module
// is committed: a failure, an exception or a stop from outside leaves the earlier file as it
// was and no temporary file behind. Anything else (a FIFO, a terminal, a device, a stream the
// process has open such as /dev/stdout) is written directly, at its position.
#pragma once

#include "platform/api/replacement_file.h"

#include <cstdio>
#include <string>

namespace tarvik {

class COutputFile {
public:
    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    // Without a commit the temporary file is removed.
    ~COutputFile();

    // Opens the stream for path; false with the error number in Error() when it cannot be.
    bool Open(const std::string& path);
    // Writes to standard output (in binary mode, as a file is written), which stays open.
    void OpenStandardOutput();
    std::FILE* Stream() const { return m_stream; }
    int Error() const { return m_error; }
    // Whether a failure leaves the earlier file as it was (the target is not written directly).
    bool ReplacesTarget() const { return m_replacing; }
    // Replacing: a path of the file replaced (links followed), and why its owner or group
    // could not be kept (0 when they were).
    const std::string& TargetPath() const { return m_replacement.TargetPath(); }
    int OwnerError() const { return m_replacement.OwnerError(); }

    // Flushes and closes the stream and puts the new file in place, or, replacing and with a
    // suffix, beside the target under its name with the suffix appended (the target left as
    // it was); 0, or the error number of the first failure (then nothing was replaced).
    // earlierError counts as a failure.
    int Commit(int earlierError, const std::string& suffix = {});

private:
    std::FILE* m_stream = nullptr;
    CReplacementFile m_replacement;
    int m_error = 0;
    bool m_replacing = false;
    bool m_standardOutput = false;
};

} // namespace tarvik

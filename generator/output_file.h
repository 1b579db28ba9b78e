// The stream a module is written to. A regular file (or a path not there yet) is written to
// a new temporary file in the target's folder, which replaces the target only when the module
// is committed: a failure, an exception or a stop from outside leaves the earlier file as it
// was and no temporary file behind. Anything else (a FIFO, a terminal, a device, a stream the
// process has open such as /dev/stdout) is written directly, at its position.
#pragma once

#include "platform/api/replacement_file.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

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

// Files that are replaced together or not at all: each is written to a temporary file
// beside its target; only when every one of them is complete are the targets replaced, and a
// failure (or no commit) removes every temporary file and leaves every earlier file. Only
// regular files (or paths not there yet) can be members.
class COutputFileSet {
public:
    COutputFileSet() = default;
    COutputFileSet(const COutputFileSet&) = delete;
    COutputFileSet& operator=(const COutputFileSet&) = delete;

    // Opens one more member; false with the error number in Error() when it cannot be.
    bool Open(const std::string& path);
    std::FILE* Stream(std::size_t member) const { return m_members[member]->Stream(); }
    std::size_t Size() const { return m_members.size(); }
    int Error() const { return m_error; }

    // Completes every member and then replaces the targets; 0, or the error number of the
    // first failure (earlierError counts as one). A failure before the first replacement
    // leaves every target as it was.
    int Commit(int earlierError);

private:
    std::vector<std::unique_ptr<CReplacementFile>> m_members;
    std::vector<std::string> m_targets;
    int m_error = 0;
};

} // namespace tarvik

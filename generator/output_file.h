// The stream a module is written to. A regular file (or a path not there yet) is written to
// a new temporary file in the target's folder, which replaces the target only when the module
// is committed: a failure, an exception or a signal leaves the earlier file as it was and no
// temporary file behind. Anything else (a FIFO, a terminal, /dev/stdout) is written directly.
#pragma once

#include <csignal>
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
    std::FILE* Stream() const { return m_stream; }
    int Error() const { return m_error; }
    // Whether a failure leaves the earlier file as it was (the target is not written directly).
    bool ReplacesTarget() const { return m_replacing; }

    // Flushes and closes the stream and puts the new file in place; 0, or the error number
    // of the first failure (then nothing was replaced). earlierError counts as a failure.
    int Commit(int earlierError);

private:
    bool OpenTemporary(const std::string& target, mode_t mode);
    void Discard();

    std::FILE* m_stream = nullptr;
    std::string m_target;   // links resolved: the file that the rename replaces
    std::string m_tempPath; // empty when writing directly
    int m_error = 0;
    bool m_replacing = false;
};

// While it lives, a closed reader (SIGPIPE) and a file-size limit (SIGXFSZ) make writes fail
// instead of ending the process.
class CWriteSignalsIgnored {
public:
    CWriteSignalsIgnored();
    CWriteSignalsIgnored(const CWriteSignalsIgnored&) = delete;
    CWriteSignalsIgnored& operator=(const CWriteSignalsIgnored&) = delete;
    ~CWriteSignalsIgnored();

private:
    struct sigaction m_pipe {};
    struct sigaction m_fileSize {};
};

} // namespace tarvik

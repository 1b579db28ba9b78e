// What writing a file safely needs from the system: how a path is to be written, and a new
// temporary file beside the target that replaces the target in one step when it is committed.
// Errors are error numbers (errno values), whatever the system's own codes are.
#pragma once

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace tarvik {

// How a path is written: through a replacement (a regular file, or a path not there yet),
// directly (a FIFO, a terminal, a device), or not at all (a file the user may not write).
enum class OutputWay { ThroughReplacement, Directly, Refused };

struct OutputPlan {
    OutputWay way = OutputWay::Refused;
    std::string target; // through a replacement: the file it replaces, links followed
    int error = 0;      // refused: why
};

OutputPlan PlanOutput(const std::string& path);

// Opens path for writing directly, in binary mode; null with errno set when it cannot be.
std::FILE* OpenDirectly(const std::string& path);

// A temporary file in the target's folder, written in binary mode, with the target's
// permissions or attributes (a new file's when there is no target). While it exists a stop
// from outside (a signal, Ctrl+C) removes it before the process ends, with a note on standard
// error. Without a successful Replace the temporary file is removed.
class CReplacementFile {
public:
    CReplacementFile() = default;
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;
    ~CReplacementFile() { Remove(); }

    // 0, or the error number when the temporary file cannot be made.
    int Create(const std::string& target);
    std::FILE* Stream() const { return m_stream; }

    // Puts the written file (its stream flushed by the caller) on disk, closes the stream and
    // replaces the target by it; 0, or the error number of the first failure (then the target
    // is as it was). An earlierError only closes and removes the temporary file and is given
    // back.
    int Replace(int earlierError) {
        int error = Finish(earlierError);
        if (error == 0)
            error = Install();
        Remove();
        return error;
    }
    // Replace in two steps, so that a set of files is replaced only when each is complete:
    // Finish puts the written file on disk and closes it, keeping it beside the target (a
    // failure or an earlierError removes it and is given back); Install then replaces the
    // target by it (0, or the error number with the target as it was).
    int Finish(int earlierError);
    int Install();

    void Remove();

private:
    std::FILE* m_stream = nullptr;
    std::string m_target;
    std::string m_tempPath; // empty when there is no temporary file
#ifndef _WIN32
    int m_descriptor = -1;  // the temporary file's, under m_stream
    int m_pendingSlot = -1; // its place in the record the stop signals' handler reads
#endif
};

// While it lives, a closed reader (SIGPIPE) and a file-size limit (SIGXFSZ) make writes fail
// instead of ending the process. Windows has no such signals: there it does nothing.
class CWriteSignalsIgnored {
public:
    CWriteSignalsIgnored();
    CWriteSignalsIgnored(const CWriteSignalsIgnored&) = delete;
    CWriteSignalsIgnored& operator=(const CWriteSignalsIgnored&) = delete;
    ~CWriteSignalsIgnored();

private:
#ifndef _WIN32
    struct sigaction m_pipe {};
    struct sigaction m_fileSize {};
#endif
};

} // namespace tarvik

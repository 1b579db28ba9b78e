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
// directly (a FIFO, a terminal, a device, a stream the process has open), or not at all (a
// file the user may not write).
enum class OutputWay { ThroughReplacement, Directly, Refused };

struct OutputPlan {
    OutputWay way = OutputWay::Refused;
    std::string target; // the file written or replaced
    int error = 0;      // refused: why
    // Directly: the process's own open descriptor that the path names (/dev/stdout,
    // /dev/fd/N), written at its position; -1 when the path is opened.
    int descriptor = -1;
};

OutputPlan PlanOutput(const std::string& path);

// Opens the plan's target (or its descriptor) for writing directly, in binary mode, without
// truncating a descriptor's file; null with errno set when it cannot be.
std::FILE* OpenDirectly(const OutputPlan& plan);

// A temporary file in the target's folder, written in binary mode, with the target's
// permissions or attributes (a new file's when there is no target) and, where the system
// allows, its owner and group. While it exists a stop from outside (a signal that ends the
// process, Ctrl+C) removes it before the process ends, with a note on standard error; on
// Linux the temporary files that a killed run left beside the same target are removed when
// the next one is made. Without a successful Replace the temporary file is removed.
class CReplacementFile {
public:
    CReplacementFile() = default;
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;
    ~CReplacementFile() { Remove(); }

    // 0, or the error number when the temporary file cannot be made.
    int Create(const std::string& target);
    std::FILE* Stream() const { return m_stream; }
    // After Create: 0, or the error number that kept the target's owner or group from the
    // temporary file.
    int OwnerError() const { return m_ownerError; }
    // After Create: a path of the file replaced, links followed, for messages.
    const std::string& TargetPath() const { return m_shownPath; }

    // Puts the written file (its stream flushed by the caller) on disk, closes the stream and
    // puts it in place of the target, or of the file named like the target with suffix
    // appended; 0, or the error number of the first failure (then that file is as it was).
    // An earlierError only closes and removes the temporary file and is given back.
    int Replace(int earlierError, const std::string& suffix = {}) {
        int error = Finish(earlierError);
        if (error == 0)
            error = Install(suffix);
        Remove();
        return error;
    }
    // Replace in two steps, so that a set of files is replaced only when each is complete:
    // Finish puts the written file on disk and closes it, keeping it beside the target (a
    // failure or an earlierError removes it and is given back); Install then puts it in place
    // of the target, or of the target's name with suffix appended (0, or the error number with
    // that file as it was).
    int Finish(int earlierError);
    int Install(const std::string& suffix = {});

    void Remove();

private:
    std::FILE* m_stream = nullptr;
    int m_ownerError = 0;
    std::string m_shownPath;
#ifdef _WIN32
    std::string m_target;
    std::string m_tempPath; // empty when there is no temporary file
#else
    int m_folder = -1;      // the target's folder, which the names below are in
    std::string m_name;     // the target's name in it, links followed
    std::string m_tempName; // empty when there is no temporary file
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

/*
 * Opens output streams and completes them, either writing directly or through a temporary file
 * that later takes the target's place. PlanOutput chooses the way: COutputFile accepts both, while
 * COutputFileSet accepts replacements alone. Commit needs an earlier successful Open, and it
 * carries the first error through the later steps so that a later success cannot hide it.
 */
#include "generator/output_file.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tarvik {

// Closes a stream opened directly and not yet committed. A replacement's stream belongs to
// m_replacement, and standard output stays open.
COutputFile::~COutputFile() {
    if (m_stream && !m_replacing && !m_standardOutput)
        std::fclose(m_stream);
}

void COutputFile::OpenStandardOutput() {
#ifdef _WIN32
    // The module's lines end in "\r\n" already; text mode would double the "\r".
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    m_stream = stdout;
    m_standardOutput = true;
}

bool COutputFile::Open(const std::string& path) {
    const OutputPlan plan = PlanOutput(path);
    switch (plan.way) {
    case OutputWay::Refused:
        m_error = plan.error;
        return false;
    case OutputWay::Directly:
        m_stream = OpenDirectly(plan);
        m_error = m_stream ? 0 : errno;
        return m_stream != nullptr;
    case OutputWay::ThroughReplacement:
        break;
    }
    m_error = m_replacement.Create(plan.target);
    if (m_error != 0)
        return false;
    m_stream = m_replacement.Stream();
    m_replacing = true;
    return true;
}

int COutputFile::Commit(int earlierError, const std::string& suffix) {
    int error = earlierError;
    // Flushed even after an earlier error. EIO stands in when errno is 0, since a zero here would
    // read as success.
    if (std::fflush(m_stream) != 0 && error == 0)
        error = errno ? errno : EIO;
    // Catches a write that failed earlier, which a successful flush would not reveal.
    if (std::ferror(m_stream) && error == 0)
        error = EIO;
    if (m_replacing) {
        m_stream = nullptr;
        return m_replacement.Replace(error, suffix);
    }
    if (!m_standardOutput && std::fclose(m_stream) != 0 && error == 0)
        error = errno ? errno : EIO;
    m_stream = nullptr;
    return error;
}

bool COutputFileSet::Open(const std::string& path) {
    const OutputPlan plan = PlanOutput(path);
    if (plan.way != OutputWay::ThroughReplacement) {
        // A stream or a device cannot be replaced together with the others.
        m_error = plan.way == OutputWay::Refused ? plan.error : EINVAL;
        return false;
    }
    // Two members of one target would replace each other.
    for (const std::string& target : m_targets) {
        if (target == plan.target) {
            m_error = EEXIST;
            return false;
        }
    }
    auto member = std::make_unique<CReplacementFile>();
    m_error = member->Create(plan.target);
    if (m_error != 0)
        return false;
    m_members.push_back(std::move(member));
    // Recorded after Create has succeeded, so a failed member does not block a later Open of the
    // same target.
    m_targets.push_back(plan.target);
    return true;
}

int COutputFileSet::Commit(int earlierError) {
    int error = earlierError;
    for (const std::unique_ptr<CReplacementFile>& member : m_members) {
        std::FILE* stream = member->Stream();
        if (error == 0 && std::fflush(stream) != 0)
            error = errno ? errno : EIO;
        if (error == 0 && std::ferror(stream))
            error = EIO;
    }
    // A separate loop, so every stream has been checked before any member is finished, and all are
    // finished before the first Install. Finish is called on each member even after an error, but
    // the first error is kept.
    for (const std::unique_ptr<CReplacementFile>& member : m_members) {
        if (const int finished = member->Finish(error); error == 0)
            error = finished;
    }
    if (error != 0) {
        m_members.clear(); // removes every temporary file
        return error;
    }
    // A replacement that fails stops the rest, whose temporary files go.
    for (const std::unique_ptr<CReplacementFile>& member : m_members) {
        error = member->Install();
        if (error != 0)
            break;
    }
    m_members.clear();
    return error;
}

} // namespace tarvik

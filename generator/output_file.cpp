#include "generator/output_file.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tarvik {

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
    if (std::fflush(m_stream) != 0 && error == 0)
        error = errno ? errno : EIO;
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

} // namespace tarvik

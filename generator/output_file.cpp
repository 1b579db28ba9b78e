#include "generator/output_file.h"

#include <cerrno>

namespace tarvik {

COutputFile::~COutputFile() {
    if (m_stream && !m_replacing)
        std::fclose(m_stream);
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
    if (std::fclose(m_stream) != 0 && error == 0)
        error = errno ? errno : EIO;
    m_stream = nullptr;
    return error;
}

} // namespace tarvik

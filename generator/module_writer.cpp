/*
 * Picks the date text: the fixed one first, then m_date, then today's.
 */
#include "generator/module_writer.h"

#include "generator/fortran_text.h"

namespace tarvik {

std::string CModuleWriter::DateText() const {
    if (m_fixedDate)
        return "xx/xx/xx";
    return m_date.empty() ? LocalDateText() : m_date;
}

} // namespace tarvik

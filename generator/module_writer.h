// What the driver (generator/module_file.h) asks of the generator of a dialect: it writes
// the whole module of a filled symbol table to the sink it is given. GenerateModule gives 1
// for the whole module and 0 when the pass stopped (the file then ends with the failure
// note); a failed write, too, ends the pass.
#pragma once

#include "platform/api/oleauto.h"
#include "symtab/symtab.h"
#include "templates/template_writer.h"

#include <string>
#include <utility>

namespace tarvik {

class CModuleWriter : public CTemplateWriter {
public:
    // In test mode the date line reads "xx/xx/xx".
    void SetFixedDate(bool fixed) { m_fixedDate = fixed; }
    // The date line's date, mm/dd/yy, when not empty (a build's own date); else today's.
    void SetDate(std::string date) { m_date = std::move(date); }
    // The platform of the type library: record layouts follow its pointer size.
    void SetSysKind(SYSKIND sysKind) { m_sysKind = sysKind; }
    SYSKIND GetSysKind() const { return m_sysKind; }
    // The table of the whole library when the one to write holds a selection of its
    // components: a dialect that names each item as in the whole library's module takes its
    // names from there. Not owned; null for none.
    void SetWholeLibrary(const CSymbolTable* whole) { m_wholeLibrary = whole; }

    virtual int GenerateModule(const std::string& moduleName, const std::string& fileBaseName,
                               const std::string& headerText, CSymbolTable& table,
                               BOOL generateProcedures) = 0;

protected:
    // The date the date line shows.
    std::string DateText() const;

    BOOL m_fixedDate = 0;
    std::string m_date;
    SYSKIND m_sysKind = SYS_WIN32;
    const CSymbolTable* m_wholeLibrary = nullptr;
};

} // namespace tarvik

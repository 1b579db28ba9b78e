// The parsed command line: options, then one typeinfo-name, which must come last.
#pragma once

#include "app/user_interface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TypeLibDamage;

namespace tarvik {

class CTarvikApp;
class CUserInterface;
struct ComponentEntry;

// Gives true when text is major[.minor] with digits only (an empty part counts as valid).
// major and minor are set from the parts whether or not the text is valid.
bool ParseVersion(std::string_view text, std::int32_t& major, std::int32_t& minor);

// One line of a component file: a name and the type kind it must have.
struct ComponentFilterEntry {
    static constexpr std::int32_t kAnyKind = -1;
    static constexpr std::int32_t kNoKind = 8; // a kind word that names no kind

    std::string m_name;
    std::int32_t m_kind = kAnyKind;
};

// Reads one line of a component file (line ends included or not).
ComponentFilterEntry ParseComponentLine(std::string_view line);
// The kind word of a type kind as a component file writes it (Enum, Module, Interface,
// Dispinterface, CoClass); empty for another kind.
std::string KindWord(std::int32_t typeKind);

class CTarvikCommandLineInfo {
public:
    enum Kind : std::int32_t { kKindCom = 0, kKindAuto = 1, kKindDll = 2 };

    virtual ~CTarvikCommandLineInfo() = default;

    // Called once per argument, in order; text starts after the leading "/" or "-" of an
    // option.
    virtual void ParseParam(const char* text, bool isOption, bool isLast);

    // Splits the process's arguments (argv[0] is the program) as the platform would and
    // passes each one to ParseParam. "--help" works as /? and "--version" as /WHAT; any
    // other option with two dashes is read as with one. An argument that begins with "/"
    // and whose name holds a "/" or a "." is a Linux path, not an option. "-o" and
    // "--output" take the next argument as their value. After a usage error, the help line
    // says the closest right option where one is near.
    void ParseCommandLine(int argc, const char* const* argv);

    // Resolves the typeinfo-name, fills the dictionary and the catalogues of app and gives
    // the output path. Failures are recorded in the error members.
    virtual void RunCommandLine(CTarvikApp& app, std::string& outputPath);
    virtual void LoadTypeLibraryComponents(CTarvikApp& app, const std::string& path,
                                           std::int32_t loadKind);

    // The text ReportCommandLineError shows for the recorded error.
    std::string CommandLineErrorText() const;
    void ReportCommandLineError(CUserInterface& ui) const;

    // Whether some entry of the component filter list names entry.
    bool IsComponentListed(const ComponentEntry& entry) const;

    void RecordError(std::uint32_t messageId, std::string insert = {});
    // The error for a type library file that could not be read, with the reason why (where
    // the reader found it damaged, when it did); a Windows path without the Wine prefix, and
    // an IDL source, say so instead.
    void RecordFileError(const CTarvikApp& app, std::uint32_t messageId, const std::string& path,
                         const std::optional<TypeLibDamage>& damage);

    std::string m_typeInfoName;
    std::string m_module;
    std::string m_source;
    std::string m_components;
    std::string m_fortran; // the /FORTRAN value as given; empty when the option was not
    std::string m_messageInsert;
    std::string m_messageNote; // follows the message: why a file could not be read
    std::string m_messageHelp; // a usage error's second line: the closest right option
    std::uint32_t m_lcid = 0;
    std::int32_t m_versionMajor = 0;
    std::int32_t m_versionMinor = 0;
    std::uint32_t m_messageId = 0;
    std::int32_t m_classIdFlag = 0;
    std::int32_t m_splitFlag = 0;
    std::int32_t m_progIdFlag = 0;
    std::int32_t m_errorFlag = 0;
    std::int32_t m_helpFlag = 0;
    std::int32_t m_whatFlag = 0;
    std::int32_t m_testFlag = 0;
    std::int32_t m_kind = kKindCom;
    std::vector<ComponentFilterEntry> m_componentFilter;
    bool m_listFlag = false; // --list: print the components instead of writing a module
    Verbosity m_verbosity = Verbosity::Normal;

private:
    void ParseOption(std::string_view text);
    // The pieces a component file is read in, each with the number of its line in the file.
    struct ComponentFileLines {
        std::vector<std::string> pieces;
        std::vector<std::size_t> lineNumbers;
    };

    void ParseOutputValue(const char* value, bool isLast);
    void EndArgument(bool isLast);
    void ApplyComponentFile(CTarvikApp& app);
    bool ReadComponentFile(CTarvikApp& app, ComponentFileLines& lines);
    void WarnOfUnmatchedLines(CTarvikApp& app, const ComponentFileLines& lines) const;
    std::string ClassTypeLibPath(const CTarvikApp& app, const std::string& typedName);
};

} // namespace tarvik

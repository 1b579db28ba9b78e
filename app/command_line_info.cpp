/*
 * Turns the process's arguments into the members of CTarvikCommandLineInfo and words the message
 * for a usage error. ParseCommandLine sorts the arguments: options and plain names go through
 * ParseParam, an output file given apart goes to ParseOutputValue, and both end in EndArgument,
 * which checks that a typeinfo-name was given. Both return at once when m_errorFlag is set, so the
 * first usage error stands and later arguments change nothing. CommandLineErrorText then joins the
 * recorded id, insert, note and help into one text.
 */
#include "app/command_line_info.h"

#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "app/usage_help.h"
#include "app/user_interface.h"
#include "resources/string_table.h"

#include <optional>

namespace tarvik {

namespace {

// True for empty text as well, so a caller that needs a digit must test for emptiness itself, as
// ReadLocale does.
bool AllDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool AllHexDigits(std::string_view s) {
    return s.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A decimal number or "0x" and hexadecimal digits; nothing for any other text.
std::optional<std::uint32_t> ReadLocale(std::string_view value) {
    if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        // "0x" alone has no digits and is refused here, because AllHexDigits accepts empty text.
        if (value.size() == 2 || !AllHexDigits(value.substr(2)))
            return std::nullopt;
        return ReadHex(value);
    }
    if (value.empty() || !AllDigits(value))
        return std::nullopt;
    return static_cast<std::uint32_t>(ReadDecimal(value));
}

// An option's name never holds "/" or ".", a path starting at the root usually does.
bool LooksLikeRootedPath(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '/')
        return false;
    std::string_view name = arg.substr(1);
    // Only the name is tested, since a value may well hold a path: "/SOURCE:out/a.f90" is cut to
    // "SOURCE" and stays an option, while "/home/a.tlb" has no separator, is kept whole and counts
    // as a path. "/tmp" holds neither character after its slash and so is still read as an option.
    std::size_t sep = name.find(':');
    if (sep == std::string_view::npos)
        sep = name.find('=');
    name = name.substr(0, sep);
    return name.find_first_of("/.") != std::string_view::npos;
}

constexpr std::string_view kHintEnding = " (/?)";

// "/?" is a shell pattern on Linux (it names any one-letter entry of the root folder), so
// the hint there names the long option.
#ifdef _WIN32
constexpr StringId kHelpHint = IDS_HELP_HINT;
#else
constexpr StringId kHelpHint = IDS_SHELL_HELP_HINT;
#endif

// Whether an argument would be read as an option.
bool IsOptionArgument(std::string_view arg) {
    // The path test can only spare arguments that begin with "/"; one that begins with "-" is an
    // option whatever follows.
    return !arg.empty() && (arg[0] == '/' || arg[0] == '-') && !LooksLikeRootedPath(arg);
}

constexpr std::string_view kOutputWithValue = "--output=";

// "-o" and "--output" take the next argument as their value.
bool TakesNextArgument(std::string_view arg) {
    // Compares the whole argument, so "-o:a.f90" does not match and reaches ParseOption with its
    // value attached.
    return EqualsNoCase(arg, "-o") || EqualsNoCase(arg, "--output");
}

} // namespace

bool ParseVersion(std::string_view text, std::int32_t& major, std::int32_t& minor) {
    std::string_view majorPart = text;
    std::string_view minorPart = "0";
    // Splits at the first dot: "2.1" gives 2 and 1, "3" gives 3 and 0. In "1.2.3" the minor part
    // is "2.3", whose dot fails the digit test.
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        majorPart = text.substr(0, dot);
        minorPart = text.substr(dot + 1);
    }
    major = ReadDecimal(majorPart);
    minor = ReadDecimal(minorPart);
    return AllDigits(majorPart) && AllDigits(minorPart);
}

void CTarvikCommandLineInfo::RecordError(std::uint32_t messageId, std::string insert) {
    m_errorFlag = 1;
    m_messageId = messageId;
    // An empty insert leaves an earlier one in place instead of clearing it.
    if (!insert.empty())
        m_messageInsert = std::move(insert);
}

void CTarvikCommandLineInfo::ParseParam(const char* text, bool isOption, bool isLast) {
    if (m_errorFlag)
        return;
    if (isOption) {
        ParseOption(text);
    } else {
        if (!isLast)
            RecordError(IDS_TYPEINFO_NOT_LAST);
        m_typeInfoName = text;
    }
    EndArgument(isLast);
}

void CTarvikCommandLineInfo::EndArgument(bool isLast) {
    // A name before the last argument is already an error, so a line that ends in an option always
    // fails here. "/?" alone therefore sets both m_helpFlag and this error. With no arguments at
    // all nothing is called and no error is recorded.
    if (isLast && !m_errorFlag && m_typeInfoName.empty())
        RecordError(IDS_TYPEINFO_MISSING);
}

// The value of "-o FILE" and "--output FILE", given as an argument of its own.
void CTarvikCommandLineInfo::ParseOutputValue(const char* value, bool isLast) {
    if (m_errorFlag)
        return;
    // The value is not checked for looking like an option: in "-o --list a.tlb" the output file is
    // "--list".
    m_source = value;
    EndArgument(isLast);
}

void CTarvikCommandLineInfo::ParseOption(std::string_view text) {
    const OptionText option = SplitOption(text);
    const std::string_view name = option.name;
    const std::string_view value = option.value;
    const bool hasValue = option.hasValue;

    if (EqualsNoCase(name, "CLSID") || EqualsNoCase(name, "PROGID")) {
        const bool classId = EqualsNoCase(name, "CLSID");
        (classId ? m_classIdFlag : m_progIdFlag) = 1;
        // The class is named by the typeinfo-name, not by a value of the option, so the help line
        // offers the same text with a space in between.
        if (hasValue) {
            RecordError(classId ? IDS_CLSID_TAKES_NO_VALUE : IDS_PROGID_TAKES_NO_VALUE);
            if (!value.empty())
                m_messageHelp = DidYouMean((classId ? "/CLSID " : "/PROGID ") + std::string(value));
        }
    } else if (EqualsNoCase(name, "KIND")) {
        if (hasValue && EqualsNoCase(value, "COM"))
            m_kind = kKindCom;
        else if (hasValue && EqualsNoCase(value, "AUTO"))
            m_kind = kKindAuto;
        else if (hasValue && EqualsNoCase(value, "DLL"))
            m_kind = kKindDll;
        else
            RecordError(IDS_BAD_KIND_VALUE);
        // ParseParam lets no option through after an error, so a set flag here means that this
        // value was just refused.
        if (hasValue && m_errorFlag)
            m_messageHelp = BadValueHelp(option);
    } else if (EqualsNoCase(name, "FORTRAN")) {
        if (hasValue && DialectNamed(value)) {
            m_fortran = std::string(value);
        } else {
            RecordError(IDS_BAD_FORTRAN_VALUE);
            if (hasValue)
                m_messageHelp = BadValueHelp(option);
        }
    } else if (EqualsNoCase(name, "OUTPUT") || EqualsNoCase(name, "O")) {
        m_source = value;
        // Reached by "/O" and "/OUTPUT" without a value, and by "-o" or "--output" as the last
        // argument, where no next argument is left to take.
        if (!hasValue)
            RecordError(IDS_OUTPUT_NEEDS_VALUE);
    } else if (EqualsNoCase(name, "LIST")) {
        m_listFlag = true;
    } else if (EqualsNoCase(name, "Q")) {
        // Q and V write the same member, so the later of the two wins.
        m_verbosity = Verbosity::Quiet;
    } else if (EqualsNoCase(name, "V")) {
        m_verbosity = Verbosity::Verbose;
    } else if (EqualsNoCase(name, "COMPONENTS")) {
        m_components = value;
        if (!hasValue)
            RecordError(IDS_COMPONENTS_NEEDS_VALUE);
    } else if (EqualsNoCase(name, "MODULE")) {
        m_module = value;
        if (!hasValue)
            RecordError(IDS_MODULE_NEEDS_VALUE);
    } else if (EqualsNoCase(name, "SOURCE")) {
        m_source = value;
        if (!hasValue)
            RecordError(IDS_SOURCE_NEEDS_VALUE);
    } else if (EqualsNoCase(name, "LCID")) {
        if (!hasValue) {
            RecordError(IDS_LCID_NEEDS_VALUE);
        } else if (const auto lcid = ReadLocale(value)) {
            m_lcid = *lcid;
        } else {
            RecordError(IDS_INVALID_LCID);
            m_messageHelp = ValueGiven(value);
        }
    } else if (EqualsNoCase(name, "VERSION")) {
        if (!hasValue) {
            RecordError(IDS_VERSION_NEEDS_VALUE);
        } else if (!ParseVersion(value, m_versionMajor, m_versionMinor)) {
            RecordError(IDS_INVALID_VERSION);
            m_messageHelp = ValueGiven(value);
        }
    } else if (EqualsNoCase(name, "TEST")) {
        m_testFlag = 1;
    } else if (EqualsNoCase(name, "SPLIT")) {
        m_splitFlag = 1;
    } else if (EqualsNoCase(name, "WHAT")) {
        m_whatFlag = 1;
    } else if (name == "?" || EqualsNoCase(name, "H") || EqualsNoCase(name, "HELP")) {
        m_helpFlag = 1;
    } else {
        RecordError(IDS_INVALID_OPTION, std::string(name));
        m_messageHelp = UnknownOptionHelp(option);
    }
}

void CTarvikCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool isLast = i == argc - 1;
        if (!IsOptionArgument(arg)) {
            ParseParam(argv[i], false, isLast);
            continue;
        }
        if (TakesNextArgument(arg) && !isLast) {
            // Steps over the value so that the loop does not read it again as a name; whether it
            // is last is then judged by the value's own position.
            ++i;
            ParseOutputValue(argv[i], i == argc - 1);
            continue;
        }
        // "--output=FILE" as other programs read it: the file is all after the "=".
        if (StartsWithNoCase(arg, kOutputWithValue)) {
            ParseOutputValue(argv[i] + kOutputWithValue.size(), isLast);
            continue;
        }
        std::string text(arg.substr(1));
        if (arg.starts_with("--")) {
            // The first dash is already gone, so "--kind" becomes "kind". Only the bare
            // "--version" turns into WHAT; "-version" and "--version:1.2" remain the VERSION
            // option.
            text.erase(0, 1);
            if (EqualsNoCase(text, "version"))
                text = "WHAT";
        }
        // Keeps the help below tied to the argument that caused the error. In "--kind auto a.tlb"
        // the error arises at "kind", and "auto" is then ignored by ParseParam.
        const bool earlierError = m_errorFlag != 0;
        ParseParam(text.c_str(), true, isLast);
        // "--kind auto": the value was meant for the option before it.
        if (!earlierError && m_errorFlag && m_messageHelp.empty() && !isLast &&
            !IsOptionArgument(argv[i + 1]))
            m_messageHelp = MissingValueHelp(SplitOption(text), argv[i + 1], i + 1 == argc - 1);
    }
}

std::string CTarvikCommandLineInfo::CommandLineErrorText() const {
    std::string text = LoadStringResource(m_messageId);
    // An empty insert still fills a %1, so that no bare "%1" is ever shown.
    if (text.find("%1") != std::string::npos)
        text = FormatMessageText(text, {m_messageInsert});
    else if (!m_messageInsert.empty())
        text = m_messageInsert + text;
    text += m_messageNote;
    // Tested after the note is appended, so m_messageHelp and the hint appear only when the whole
    // text ends this way. "Bad value (/?)" becomes "Bad value", then the help line if there is
    // one, then the hint on its own line.
    if (text.ends_with(kHintEnding)) {
        text.erase(text.size() - kHintEnding.size());
        if (!m_messageHelp.empty())
            text += '\n' + m_messageHelp;
        text += '\n';
        text += LoadStringResource(kHelpHint);
    }
    return text;
}

void CTarvikCommandLineInfo::ReportCommandLineError(CUserInterface& ui) const {
    ui.ShowMessage(CommandLineErrorText());
}

} // namespace tarvik

#include "app/command_line_info.h"

#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "app/user_interface.h"
#include "resources/string_table.h"

#include <algorithm>
#include <optional>
#include <span>

namespace tarvik {

namespace {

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

// An option's text split at its first ":", else at its first "=".
struct OptionText {
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
    char separator = ':';
};

OptionText SplitOption(std::string_view text) {
    OptionText option{text, {}, false, ':'};
    std::size_t sep = text.find(':');
    if (sep == std::string_view::npos)
        sep = text.find('=');
    if (sep != std::string_view::npos) {
        option = {text.substr(0, sep), text.substr(sep + 1), true, text[sep]};
    }
    return option;
}

constexpr std::string_view kKindValues[] = {"COM", "AUTO", "DLL"};
constexpr std::string_view kFortranValues[] = {"90", "2003"};

// The options as a help line writes them, for the closest right one to a wrong one.
struct OptionSpelling {
    std::string_view name; // as ParseOption compares it
    std::string_view shown;
    bool takesValue;
    std::span<const std::string_view> values; // a value of a few; empty: any value
};

constexpr OptionSpelling kOptionSpellings[] = {
    {"CLSID", "/CLSID", false, {}},
    {"PROGID", "/PROGID", false, {}},
    {"KIND", "/KIND", true, kKindValues},
    {"FORTRAN", "/FORTRAN", true, kFortranValues},
    {"COMPONENTS", "/COMPONENTS", true, {}},
    {"MODULE", "/MODULE", true, {}},
    {"SOURCE", "/SOURCE", true, {}},
    {"LCID", "/LCID", true, {}},
    {"VERSION", "/VERSION", true, {}},
    {"TEST", "/TEST", false, {}},
    {"WHAT", "/WHAT", false, {}},
    {"HELP", "/HELP", false, {}},
    {"OUTPUT", "--output", true, {}},
    {"LIST", "--list", false, {}},
};

// Names longer than this are never near an option.
constexpr std::size_t kLongestNearName = 32;

// The number of one-character edits from a to b, case-blind.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = EqualsNoCase(a.substr(i - 1, 1), b.substr(j - 1, 1));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && EqualsNoCase(text.substr(0, start.size()), start);
}

// A typo of an option: at most two edits and fewer than half its letters, or the start of
// an option's name of at least three letters.
const OptionSpelling* ClosestOption(std::string_view name) {
    if (name.size() > kLongestNearName)
        return nullptr;
    const OptionSpelling* closest = nullptr;
    std::size_t best = 3;
    for (const OptionSpelling& option : kOptionSpellings) {
        const std::size_t distance = EditDistance(name, option.name);
        if (distance < best && distance * 2 < name.size()) {
            best = distance;
            closest = &option;
        }
    }
    if (closest || name.size() < 3)
        return closest;
    for (const OptionSpelling& option : kOptionSpellings)
        if (StartsWithNoCase(option.name, name))
            return &option;
    return nullptr;
}

// The right value nearest to value: one edit away, or one that starts the other.
std::optional<std::string_view> ClosestValue(std::string_view value,
                                             std::span<const std::string_view> values) {
    if (value.empty() || value.size() > kLongestNearName)
        return std::nullopt;
    for (std::string_view right : values)
        if (EditDistance(value, right) <= 1 || StartsWithNoCase(value, right) ||
            StartsWithNoCase(right, value))
            return right;
    return std::nullopt;
}

const OptionSpelling* OptionNamed(std::string_view name) {
    for (const OptionSpelling& option : kOptionSpellings)
        if (EqualsNoCase(name, option.name))
            return &option;
    return nullptr;
}

// The option written with its value, as the suggestion shows it.
std::string WithValue(const OptionSpelling& option, std::string_view value) {
    const char separator = option.shown.starts_with("--") ? '=' : ':';
    return std::string(option.shown) + separator + std::string(value);
}

std::string DidYouMean(const std::string& right) {
    return FormatMessageText(LoadStringResource(IDS_DID_YOU_MEAN), {right});
}

std::string ValueGiven(std::string_view value) {
    return FormatMessageText(LoadStringResource(IDS_VALUE_GIVEN), {value});
}

// The help line of an option written wrong: the option meant, with its value.
std::string UnknownOptionHelp(const OptionText& option) {
    // "/MODULE=A:B" is split at the ":", which comes first: the value meant is "A:B".
    if (const std::size_t equals = option.name.find('='); equals != std::string_view::npos)
        if (const OptionSpelling* named = OptionNamed(option.name.substr(0, equals));
            named && named->takesValue && option.hasValue)
            return DidYouMean(WithValue(*named, std::string(option.name.substr(equals + 1)) +
                                                    option.separator + std::string(option.value)));
    const OptionSpelling* closest = ClosestOption(option.name);
    if (!closest)
        return {};
    if (closest->takesValue && option.hasValue)
        return DidYouMean(WithValue(*closest, option.value));
    return DidYouMean(std::string(closest->shown));
}

// The help line of a value that is not one of a few: the one meant, else the value given.
std::string BadValueHelp(std::string_view name, const OptionText& option) {
    const OptionSpelling* spelling = OptionNamed(name);
    if (spelling && !spelling->values.empty())
        if (const auto right = ClosestValue(option.value, spelling->values))
            return DidYouMean(WithValue(*spelling, *right));
    return ValueGiven(option.value);
}

// Whether an argument would be read as an option.
bool IsOptionArgument(std::string_view arg) {
    return !arg.empty() && (arg[0] == '/' || arg[0] == '-') && !LooksLikeRootedPath(arg);
}

constexpr std::string_view kOutputWithValue = "--output=";

// "-o" and "--output" take the next argument as their value.
bool TakesNextArgument(std::string_view arg) {
    return EqualsNoCase(arg, "-o") || EqualsNoCase(arg, "--output");
}

} // namespace

bool ParseVersion(std::string_view text, std::int32_t& major, std::int32_t& minor) {
    std::string_view majorPart = text;
    std::string_view minorPart = "0";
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
    if (isLast && !m_errorFlag && m_typeInfoName.empty())
        RecordError(IDS_TYPEINFO_MISSING);
}

// The value of "-o FILE" and "--output FILE", given as an argument of its own.
void CTarvikCommandLineInfo::ParseOutputValue(const char* value, bool isLast) {
    if (m_errorFlag)
        return;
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
        if (hasValue && m_errorFlag)
            m_messageHelp = BadValueHelp(name, option);
    } else if (EqualsNoCase(name, "FORTRAN")) {
        if (hasValue && DialectNamed(value)) {
            m_fortran = std::string(value);
        } else {
            RecordError(IDS_BAD_FORTRAN_VALUE);
            if (hasValue)
                m_messageHelp = BadValueHelp(name, option);
        }
    } else if (EqualsNoCase(name, "OUTPUT") || EqualsNoCase(name, "O")) {
        m_source = value;
        if (!hasValue)
            RecordError(IDS_OUTPUT_NEEDS_VALUE);
    } else if (EqualsNoCase(name, "LIST")) {
        m_listFlag = true;
    } else if (EqualsNoCase(name, "Q")) {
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
    } else if (EqualsNoCase(name, "WHAT")) {
        m_whatFlag = 1;
    } else if (name == "?" || EqualsNoCase(name, "H") || EqualsNoCase(name, "HELP")) {
        m_helpFlag = 1;
    } else {
        RecordError(IDS_INVALID_OPTION, std::string(name));
        m_messageHelp = UnknownOptionHelp(option);
    }
}

// An option that needs a value, written without one and followed by what looks like its
// value ("--kind auto"): the help line shows them joined.
void CTarvikCommandLineInfo::SuggestValueFrom(std::string_view optionText, std::string_view next,
                                              bool nextIsLast) {
    const OptionText option = SplitOption(optionText);
    const OptionSpelling* spelling = OptionNamed(option.name);
    if (option.hasValue || !spelling || !spelling->takesValue || next.empty() ||
        IsOptionArgument(next))
        return;
    if (!spelling->values.empty()) {
        for (std::string_view right : spelling->values)
            if (EqualsNoCase(next, right))
                m_messageHelp = DidYouMean(WithValue(*spelling, right));
    } else if (!nextIsLast) {
        m_messageHelp = DidYouMean(WithValue(*spelling, next));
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
            text.erase(0, 1);
            if (EqualsNoCase(text, "version"))
                text = "WHAT";
        }
        const bool earlierError = m_errorFlag != 0;
        ParseParam(text.c_str(), true, isLast);
        if (!earlierError && m_errorFlag && m_messageHelp.empty() && !isLast)
            SuggestValueFrom(text, argv[i + 1], i + 1 == argc - 1);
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

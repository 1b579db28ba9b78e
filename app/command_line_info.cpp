#include "app/command_line_info.h"

#include "app/tarvik_app.h"
#include "app/text_util.h"
#include "app/user_interface.h"
#include "resources/string_table.h"

#include <optional>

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
    if (isLast && !m_errorFlag && m_typeInfoName.empty())
        RecordError(IDS_TYPEINFO_MISSING);
}

void CTarvikCommandLineInfo::ParseOption(std::string_view text) {
    std::string_view name = text;
    std::string_view value;
    std::size_t sep = text.find(':');
    if (sep == std::string_view::npos)
        sep = text.find('=');
    const bool hasValue = sep != std::string_view::npos;
    if (hasValue) {
        name = text.substr(0, sep);
        value = text.substr(sep + 1);
    }

    if (EqualsNoCase(name, "CLSID")) {
        m_classIdFlag = 1;
        if (hasValue)
            RecordError(IDS_CLSID_TAKES_NO_VALUE);
    } else if (EqualsNoCase(name, "PROGID")) {
        m_progIdFlag = 1;
        if (hasValue)
            RecordError(IDS_PROGID_TAKES_NO_VALUE);
    } else if (EqualsNoCase(name, "KIND")) {
        if (hasValue && EqualsNoCase(value, "COM"))
            m_kind = kKindCom;
        else if (hasValue && EqualsNoCase(value, "AUTO"))
            m_kind = kKindAuto;
        else if (hasValue && EqualsNoCase(value, "DLL"))
            m_kind = kKindDll;
        else
            RecordError(IDS_BAD_KIND_VALUE);
    } else if (EqualsNoCase(name, "FORTRAN")) {
        if (hasValue && DialectNamed(value))
            m_fortran = std::string(value);
        else
            RecordError(IDS_BAD_FORTRAN_VALUE);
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
        if (!hasValue)
            RecordError(IDS_LCID_NEEDS_VALUE);
        else if (const auto lcid = ReadLocale(value))
            m_lcid = *lcid;
        else
            RecordError(IDS_INVALID_LCID);
    } else if (EqualsNoCase(name, "VERSION")) {
        if (!hasValue)
            RecordError(IDS_VERSION_NEEDS_VALUE);
        else if (!ParseVersion(value, m_versionMajor, m_versionMinor))
            RecordError(IDS_INVALID_VERSION);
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
    }
}

void CTarvikCommandLineInfo::ParseCommandLine(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const bool isLast = i == argc - 1;
        const bool isOption =
            !arg.empty() && (arg[0] == '/' || arg[0] == '-') && !LooksLikeRootedPath(arg);
        if (!isOption) {
            ParseParam(argv[i], false, isLast);
            continue;
        }
        std::string text(arg.substr(1));
        if (arg.starts_with("--")) {
            text.erase(0, 1);
            if (EqualsNoCase(text, "version"))
                text = "WHAT";
        }
        ParseParam(text.c_str(), true, isLast);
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
        text += '\n';
        text += LoadStringResource(IDS_HELP_HINT);
    }
    return text;
}

void CTarvikCommandLineInfo::ReportCommandLineError(CUserInterface& ui) const {
    ui.ShowMessage(CommandLineErrorText());
}

} // namespace tarvik

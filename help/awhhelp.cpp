#include "awhhelp.h"

#include "pathtext.h"
#include "utf8.h"


namespace hg::help {

namespace {

constexpr unsigned MB_ICONERROR = 16;

// One code point of zero-terminated UTF-16, or U+FFFD for a lone surrogate.
char32_t NextCodePoint(const char16_t*& p)
{
    const char32_t c = *p++;
    if (c >= 0xD800 && c <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

} // namespace

std::string Utf16ToCp932Lossy(const char16_t* text)
{
    std::string utf8;
    while (*text)
        base::AppendUtf8(utf8, NextCodePoint(text));
    return base::cp932::FromUtf8Lossy(utf8);
}

std::string_view ExtractFileExt(std::string_view path) noexcept
{
    const std::size_t at = base::pathtext::LastDelimiter(path, base::pathtext::ExtensionDelimiters());
    if (at == std::string_view::npos || path[at] != '.')
        return {};
    return path.substr(at);
}

std::string ChangeFileExt(std::string_view path, std::string_view ext)
{
    const std::size_t at = base::pathtext::LastDelimiter(path, base::pathtext::ExtensionDelimiters());
    const std::size_t keep = at != std::string_view::npos && path[at] == '.' ? at : path.size();
    std::string result(path.substr(0, keep));
    result += ext;
    return result;
}

THTMLHelp::THTMLHelp(IHelpApplication& application, IHelpViewer& viewer)
    : FApplication(application), FViewer(viewer), FAutoInstall(true)
{
}

THTMLHelp::~THTMLHelp()
{
    // The application may go on without us: leave it no handler that points here.
    if (const THandler* installed = FApplication.OnHelp().target<THandler>(); installed && installed->self == this)
        FApplication.SetOnHelp(nullptr);
}

void THTMLHelp::Loaded(bool designing)
{
    if (FAutoInstall && !designing)
        FApplication.SetOnHelp(THandler{this});
}

bool THTMLHelp::HelpHandler(std::uint16_t command, std::int32_t data, bool& callHelp)
{
    std::string helpFile = FApplication.CurrentHelpFile();
    if (helpFile.empty())
        helpFile = ChangeFileExt(FApplication.ExeName(), ".chm");
    if (!base::cp932::EqualsIgnoreAsciiCase(ExtractFileExt(helpFile), ".chm"))
        return false; // not ours: the application's own help handling goes on

    callHelp = false;
    // A context number is the 32 bits as they are, never sign-extended.
    const auto context = static_cast<std::uint32_t>(data);
    switch (command) {
    case HELP_CONTEXT:
        Report(FViewer.ShowContext(helpFile, context));
        break;
    case HELP_CONTENTS:
    case HELP_FINDER:
        Report(FViewer.ShowTopic(helpFile));
        break;
    case HELP_CONTEXTPOPUP:
        // A context without a topic shows its entry of the popup texts; neither failure is
        // reported.
        if (!FViewer.ShowContext(helpFile, context).shown)
            (void)FViewer.ShowPopup(helpFile + "::/cshelp.txt", context, {FPopupX, FPopupY},
                                    FApplication.ActiveFormWindow());
        break;
    case HELP_SETPOPUP_POS:
        FPopupX = static_cast<std::int32_t>(context & 0xFFFFu);
        FPopupY = static_cast<std::int32_t>(context >> 16);
        break;
    default:
        break;
    }
    return false;
}

void THTMLHelp::Report(const THelpResult& result)
{
    if (!result.shown && !result.error.empty())
        FApplication.MessageBox(result.error, FApplication.Title(), MB_ICONERROR);
}

} // namespace hg::help

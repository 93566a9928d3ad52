#include "winhelpviewer.h"

#include "awhhelp.h"
#include "cp932.h"
#include "helpviewer.h"

#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>

namespace hg::help {

namespace {

// The wide entry: paths are UTF-8 and reach the viewer as UTF-16, whatever the ANSI code page.
using THtmlHelpWFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// The HTML Help API's commands.
constexpr UINT HH_DISPLAY_TOPIC = 0;
constexpr UINT HH_DISPLAY_TEXT_POPUP = 14;
constexpr UINT HH_HELP_CONTEXT = 15;
constexpr UINT HH_GET_LAST_ERROR = 20;
constexpr UINT HH_INITIALIZE = 28;

// The API's records, field for field (htmlhelp.h): HH_POPUP is 52 bytes on a 32-bit build and
// 72 on a 64-bit one, as the API's own record is there.
struct HH_POPUP {
    int cbStruct;
    HINSTANCE hinst;         // resource module for idString; null: idString is a text-file entry
    UINT idString;           // entry of the popup text file, when pszText is null
    LPCWSTR pszText;         // the text itself, or null
    POINT pt;                // top centre of the popup, screen pixels
    COLORREF clrForeground;  // 0xFFFFFFFF: the viewer's default colour
    COLORREF clrBackground;
    RECT rcMargins;          // -1: margin ignored
    LPCWSTR pszFont;         // "face, size, charset, BOLD ITALIC UNDERLINE", or null
};
static_assert(sizeof(void*) != 4 || sizeof(HH_POPUP) == 52, "HH_POPUP must match the viewer's record");
static_assert(sizeof(void*) != 8 || sizeof(HH_POPUP) == 72, "HH_POPUP must match the viewer's record");

struct HH_LAST_ERROR {
    int cbStruct;
    HRESULT hr;
    BSTR description; // the caller's to release with SysFreeString, or null
};

static_assert(sizeof(OLECHAR) == sizeof(char16_t));

} // namespace

THtmlHelpWin::~THtmlHelpWin()
{
    if (module_)
        FreeLibrary(static_cast<HMODULE>(module_));
}

bool THtmlHelpWin::Start()
{
    if (!htmlHelpW_) {
        if (!module_)
            module_ = LoadLibraryA(moduleName_);
        if (!module_)
            return false;
        const FARPROC proc = GetProcAddress(static_cast<HMODULE>(module_), "HtmlHelpW");
        if (!proc)
            return false;
        static_assert(sizeof proc == sizeof htmlHelpW_);
        std::memcpy(&htmlHelpW_, &proc, sizeof proc);
    }
    // The one-time initialisation, tried again before every request until it writes a cookie.
    if (cookie_ == 0xFFFFFFFFu) {
        DWORD cookie = 0xFFFFFFFFu;
        Call(0, nullptr, HH_INITIALIZE, reinterpret_cast<std::uintptr_t>(&cookie));
        cookie_ = static_cast<std::uint32_t>(cookie);
    }
    return true;
}

TWindowHandle THtmlHelpWin::Call(TWindowHandle caller, const char* file, unsigned command, std::uintptr_t data)
{
    THtmlHelpWFn htmlHelp;
    std::memcpy(&htmlHelp, &htmlHelpW_, sizeof htmlHelp);
    std::wstring wide;
    if (file && *file) {
        const int length = int(std::strlen(file));
        const int n = MultiByteToWideChar(CP_UTF8, 0, file, length, nullptr, 0);
        wide.resize(std::size_t(n > 0 ? n : 0));
        if (n > 0)
            MultiByteToWideChar(CP_UTF8, 0, file, length, wide.data(), n);
    }
    return reinterpret_cast<TWindowHandle>(htmlHelp(reinterpret_cast<HWND>(caller), file ? wide.c_str() : nullptr, command,
                                                    static_cast<DWORD_PTR>(data)));
}

THelpResult THtmlHelpWin::Unavailable()
{
    return THelpResult::Failed(HG_SJIS("ヘルプ ビューアー (hhctrl.ocx) を読み込めません"));
}

THelpResult THtmlHelpWin::LastError(TWindowHandle caller)
{
    HH_LAST_ERROR lastError;
    std::memset(&lastError, 0, sizeof lastError);
    lastError.cbStruct = static_cast<int>(sizeof lastError);
    Call(caller, nullptr, HH_GET_LAST_ERROR, reinterpret_cast<std::uintptr_t>(&lastError));
    std::string reason;
    if (FAILED(lastError.hr) && lastError.description != nullptr)
        reason = Utf16ToCp932Lossy(reinterpret_cast<const char16_t*>(lastError.description));
    // Whatever the viewer handed out is ours to release, used or not.
    if (lastError.description != nullptr)
        ::SysFreeString(lastError.description);
    return THelpResult::Failed(std::move(reason));
}

THelpResult THtmlHelpWin::ShowTopic(const std::string& file)
{
    if (!Start())
        return Unavailable();
    const auto desktop = reinterpret_cast<TWindowHandle>(::GetDesktopWindow());
    if (Call(desktop, file.c_str(), HH_DISPLAY_TOPIC, 0) != 0)
        return THelpResult::Shown();
    return LastError(desktop);
}

THelpResult THtmlHelpWin::ShowContext(const std::string& file, std::uint32_t context)
{
    if (!Start())
        return Unavailable();
    const auto desktop = reinterpret_cast<TWindowHandle>(::GetDesktopWindow());
    if (Call(desktop, file.c_str(), HH_HELP_CONTEXT, context) != 0)
        return THelpResult::Shown();
    return LastError(desktop);
}

THelpResult THtmlHelpWin::ShowPopup(const std::string& source, std::uint32_t id, THelpPoint at, TWindowHandle owner)
{
    if (!Start())
        return THelpResult::Failed({});
    HH_POPUP popup;
    std::memset(&popup, 0, sizeof popup);
    popup.cbStruct = static_cast<int>(sizeof popup);
    popup.hinst = nullptr;
    popup.idString = id;
    popup.pszText = nullptr;
    popup.pt = {at.x, at.y};
    popup.clrForeground = 0xFFFFFFFFu;
    popup.clrBackground = 0xFFFFFFFFu;
    popup.rcMargins = {-1, -1, -1, -1};
    popup.pszFont = nullptr;
    if (Call(owner, source.c_str(), HH_DISPLAY_TEXT_POPUP, reinterpret_cast<std::uintptr_t>(&popup)) != 0)
        return THelpResult::Shown();
    return THelpResult::Failed({});
}

std::unique_ptr<IHelpViewer> CreateHtmlHelpViewer() { return std::make_unique<THtmlHelpWin>(); }

} // namespace hg::help

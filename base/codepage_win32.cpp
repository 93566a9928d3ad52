// The system's conversions on Windows: MultiByteToWideChar and WideCharToMultiByte.
#include "codepage.h"
#include "wide_win32.h"

#include <stdexcept>

namespace hg::base::detail {

namespace {

UINT SystemCodePage(int codePage) { return codePage == kCodePageUtf8 ? CP_UTF8 : UINT(codePage); }

bool Known(int codePage)
{
    CPINFO info;
    return codePage > 0 && codePage <= 65535 && GetCPInfo(SystemCodePage(codePage), &info);
}

} // namespace

TSystemConverter::TSystemConverter(int fromCodePage, int toCodePage) : from_(fromCodePage), to_(toCodePage)
{
    for (int codePage : {fromCodePage, toCodePage})
        if (!Known(codePage))
            throw std::invalid_argument("code page " + std::to_string(codePage) + " is not known to this system");
}

TSystemConverter::~TSystemConverter() = default;

bool TSystemConverter::TryAppend(std::string& out, std::string_view in)
{
    if (in.empty())
        return true;
    if (in.size() > 0x7FFFFFFF / 4)
        return false;
    const UINT from = SystemCodePage(from_), to = SystemCodePage(to_);
    const int inLength = int(in.size());
    const int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), inLength, nullptr, 0);
    if (wide <= 0)
        return false;
    std::wstring w(std::size_t(wide), L'\0');
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), inLength, w.data(), wide);
    // No "best fit": a character the code page lacks fails instead of becoming a look-alike
    // (é is no e). The flag and the default-character report are refused for UTF-8.
    const bool toUtf8 = to == CP_UTF8;
    const DWORD flags = toUtf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    const int bytes = WideCharToMultiByte(to, flags, w.data(), wide, nullptr, 0, nullptr, toUtf8 ? nullptr : &usedDefault);
    if (bytes <= 0 || usedDefault)
        return false;
    const std::size_t start = out.size();
    out.resize(start + std::size_t(bytes));
    WideCharToMultiByte(to, flags, w.data(), wide, out.data() + start, bytes, nullptr, nullptr);
    return true;
}

} // namespace hg::base::detail

// The system's folders on Windows, with the "W" calls on UTF-8 paths (wide_win32.h).
#include "folder.h"

#include "wide_win32.h"

#include <direct.h>
#include <cstdlib>
#include <io.h>

namespace hg::base {

bool HasInstalledCopies() noexcept { return false; }

bool CanWriteFolder(const std::string& folder) noexcept
{
    std::wstring wide;
    if (!win32::Widen(folder.empty() ? "." : folder, wide))
        return false;
    return ::_waccess(wide.c_str(), 2) == 0; // 2: write
}

std::string CurrentFolder()
{
    wchar_t* here = ::_wgetcwd(nullptr, 0);
    if (!here)
        return {};
    std::string folder = win32::Narrow(here);
    std::free(here);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}

} // namespace hg::base

// The system's folders on POSIX.
#include "folder.h"

#include <climits>
#include <unistd.h>

namespace hg::base {

bool HasInstalledCopies() noexcept { return true; }

bool CanWriteFolder(const std::string& folder) noexcept
{
    // access checks with the real user and group IDs, not the effective ones.
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    std::string folder(buffer);
    // "/" already ends in the separator, so nothing is added.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace hg::base

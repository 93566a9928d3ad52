// What the data lookup (names/datafiles.h) needs of the system's folders: whether the platform
// has installed copies at all, whether the user may write into a folder, and the current folder.
// folder_posix.cpp and folder_win32.cpp hold each platform's calls.
#pragma once

#include <string>

namespace hg::base {

// Whether a copy of the tool may count as installed here (a package's folders, the XDG data
// folders): on POSIX. On Windows every copy keeps its files beside its executable.
bool HasInstalledCopies() noexcept;

// Whether the user may create files in `folder` ("" is the current folder). As root every folder
// counts as writable.
bool CanWriteFolder(const std::string& folder) noexcept;

// The current folder with its final separator, or "" when the system cannot tell (it was removed).
std::string CurrentFolder();

} // namespace hg::base

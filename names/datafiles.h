// Where the tool finds its data files (the name tables, the help file) and where a bare
// destination name goes. No Qt: the window, korokoro and cdstool share it.
//
// A copy of the tool is either portable or installed:
//   - installed: the executable's folder lies under /usr/, or the user cannot write to it
//     (a package: /usr/lib/hanagumo);
//   - portable: any other copy (an unpacked folder, the build's bin/, a copy on a stick).
// A portable copy keeps everything beside its executable: the tables and the help file are read
// from there, and a bare destination name is completed with that folder. An installed copy
// looks for each data file first in $XDG_DATA_HOME/hanagumo (default ~/.local/share/hanagumo),
// then beside the executable, then in the hanagumo folder of each $XDG_DATA_DIRS entry (default
// /usr/local/share:/usr/share), and completes a bare destination name with the current folder.
// On Windows every copy reads its data files from beside its executable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hg::names {

// What the lookup reads of the process; tests give their own.
struct TDataEnvironment {
    std::string exeDir;      // the executable's folder with its final separator
    bool installed = false;  // IsInstalledCopy(exeDir)
    std::string home;        // $HOME
    std::string xdgDataHome; // $XDG_DATA_HOME as set, possibly empty
    std::string xdgDataDirs; // $XDG_DATA_DIRS as set, possibly empty

    // This process's variables, for the copy whose executable lies in `exeDir`.
    static TDataEnvironment OfProcess(std::string exeDir);
};

// The rule of the header comment on a folder that the user can (`writable`) or cannot write to.
bool IsInstalledFolder(std::string_view exeDir, bool writable) noexcept;
// The same rule on the real folder (as root every folder counts as writable).
bool IsInstalledCopy(const std::string& exeDir);

// The folders searched for data files, in order, each with its final separator.
std::vector<std::string> DataFolders(const TDataEnvironment& env);
// The first of DataFolders() that holds a file `name`; when none does, the path beside the
// executable, so that a failure to read names the place where a portable copy keeps it.
std::string FindDataFile(const TDataEnvironment& env, std::string_view name);

struct TNameTablePaths {
    std::string sei; // "SEI.cds"
    std::string mei; // "MEI.cds"
};
// Each table on its own: a changed SEI.cds in the user's folder goes with the shipped MEI.cds.
TNameTablePaths FindNameTables(const TDataEnvironment& env);

// The folder, with its final separator, that completes a bare destination name: the
// executable's folder in a portable copy, the current folder in an installed one (the home
// folder when the current folder is gone).
std::string BareNameFolder(const std::string& exeDir);

// The running executable's folder with its final separator ("" when it cannot be told).
std::string ProcessExeDir();

} // namespace hg::names

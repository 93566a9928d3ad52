/*
 * Works out where data files are searched from a snapshot of the process's variables taken by
 * OfProcess, so DataFolders, FindDataFile and FindNameTables depend only on that snapshot. The
 * installed-or-portable decision is fixed once in it, while IsInstalledCopy and BareNameFolder
 * probe the real folder on each call.
 */
#include "datafiles.h"

#include "file.h"
#include "folder.h"
#include "pathtext.h"
#include "process.h"

#include <cstdlib>

namespace hg::names {

namespace {

constexpr std::string_view kDataSubfolder = "hanagumo/";

std::string Variable(const char* name)
{
    // An unset variable and an empty one both read as "", which the XDG rules treat alike.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithSeparator(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// XDG: a relative path in these variables is to be ignored.
bool IsAbsolute(std::string_view path) noexcept { return !path.empty() && path.front() == '/'; }

bool IsRegularFile(const std::string& path) { return base::InspectPath(path).kind == base::TPathKind::Regular; }

} // namespace

TDataEnvironment TDataEnvironment::OfProcess(std::string exeDir)
{
    TDataEnvironment env;
    env.installed = IsInstalledCopy(exeDir);
    env.exeDir = std::move(exeDir);
    env.home = Variable("HOME");
    env.xdgDataHome = Variable("XDG_DATA_HOME");
    env.xdgDataDirs = Variable("XDG_DATA_DIRS");
    return env;
}

bool IsInstalledFolder(std::string_view exeDir, bool writable) noexcept
{
    // Under /usr/ a copy counts as installed even when its folder is writable.
    return base::HasInstalledCopies() && (exeDir.starts_with("/usr/") || !writable);
}

bool IsInstalledCopy(const std::string& exeDir)
{
    // HasInstalledCopies is tested first, so a build without installed copies never probes the
    // folder for write access.
    return base::HasInstalledCopies() && IsInstalledFolder(exeDir, base::CanWriteFolder(exeDir));
}

std::vector<std::string> DataFolders(const TDataEnvironment& env)
{
    if (!env.installed)
        return {env.exeDir};
    std::vector<std::string> folders;
    if (IsAbsolute(env.xdgDataHome))
        folders.push_back(WithSeparator(env.xdgDataHome) + std::string(kDataSubfolder));
    else if (IsAbsolute(env.home))
        folders.push_back(WithSeparator(env.home) + ".local/share/" + std::string(kDataSubfolder));
    folders.push_back(env.exeDir);
    // Entries are split at ':' and each gets hanagumo/ appended, so the default gives
    // /usr/local/share/hanagumo/ and /usr/share/hanagumo/.
    const std::string dirs = env.xdgDataDirs.empty() ? "/usr/local/share/:/usr/share/" : env.xdgDataDirs;
    std::size_t start = 0;
    // With `<=`, a trailing ':' yields one last empty entry, which IsAbsolute drops; `start`
    // passes the end only after the last entry.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string entry = dirs.substr(start, end - start);
        if (IsAbsolute(entry))
            folders.push_back(WithSeparator(entry) + std::string(kDataSubfolder));
        start = end + 1;
    }
    return folders;
}

std::string FindDataFile(const TDataEnvironment& env, std::string_view name)
{
    for (const std::string& folder : DataFolders(env)) {
        const std::string path = folder + std::string(name);
        if (IsRegularFile(path))
            return path;
    }
    return env.exeDir + std::string(name);
}

TNameTablePaths FindNameTables(const TDataEnvironment& env)
{
    return {FindDataFile(env, "SEI.cds"), FindDataFile(env, "MEI.cds")};
}

std::string BareNameFolder(const std::string& exeDir)
{
    if (!IsInstalledCopy(exeDir))
        return exeDir;
    // A current folder that cannot be read falls back to $HOME, and without an absolute $HOME to
    // the executable's folder.
    if (std::string here = base::CurrentFolder(); !here.empty())
        return here;
    const std::string home = Variable("HOME");
    return IsAbsolute(home) ? WithSeparator(home) : exeDir;
}

std::string ProcessExeDir() { return std::string(base::pathtext::SplitPath(base::ExecutablePath(nullptr)).directory); }

} // namespace hg::names

#include "datafiles.h"

#include "file.h"
#include "pathtext.h"
#include "process.h"

#include <cstdlib>
#include <sys/stat.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <io.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace hg::names {

namespace {

constexpr std::string_view kDataSubfolder = "hanagumo/";

std::string Variable(const char* name)
{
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
#ifdef _WIN32
    (void)exeDir;
    (void)writable;
    return false;
#else
    return exeDir.starts_with("/usr/") || !writable;
#endif
}

bool IsInstalledCopy(const std::string& exeDir)
{
#ifdef _WIN32
    return IsInstalledFolder(exeDir, true);
#else
    return IsInstalledFolder(exeDir, ::access(exeDir.empty() ? "." : exeDir.c_str(), W_OK) == 0);
#endif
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
    const std::string dirs = env.xdgDataDirs.empty() ? "/usr/local/share/:/usr/share/" : env.xdgDataDirs;
    std::size_t start = 0;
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
#ifdef _WIN32
    return exeDir;
#else
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer))
        return WithSeparator(buffer);
    const std::string home = Variable("HOME");
    return IsAbsolute(home) ? WithSeparator(home) : exeDir;
#endif
}

std::string ProcessExeDir() { return std::string(base::pathtext::SplitPath(base::ExecutablePath(nullptr)).directory); }

} // namespace hg::names

// The file system on Windows: the C run-time's descriptors and the "W" calls. A path arrives as
// UTF-8 and becomes UTF-16 here, at the call, so that any name works whatever the system's ANSI
// code page is. A path that is no UTF-8 names no file (EINVAL).
#include "file.h"

#include "wide_win32.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <share.h>
#include <sys/stat.h>

namespace hg::base {

namespace {

using win32::Widen;

// The file attributes, or INVALID_FILE_ATTRIBUTES. Not _stat: the C run-time's stat refuses a
// folder named with its final "\\", which is how a destination's folder comes out of SplitPath.
DWORD Attributes(const std::string& path)
{
    std::wstring wide;
    if (!Widen(path, wide)) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_FILE_ATTRIBUTES;
    }
    return ::GetFileAttributesW(wide.c_str());
}

// The full path, or empty.
std::wstring FullPath(const std::string& path)
{
    std::wstring wide;
    if (!Widen(path, wide) || wide.empty())
        return {};
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n == 0)
            return {};
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

TFileContents Failed(TReadStatus status, int error = 0)
{
    TFileContents result;
    result.status = status;
    result.error = error;
    return result;
}

// Everything the open stream gives, at most `maxBytes`.
TFileContents ReadStream(std::FILE* file, std::uint64_t maxBytes)
{
    TFileContents result;
    char piece[65536];
    std::size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) {
        if (result.bytes.size() + n > maxBytes) {
            result = Failed(TReadStatus::TooLarge);
            result.size = maxBytes + 1;
            return result;
        }
        result.bytes.insert(result.bytes.end(), piece, piece + n);
    }
    if (std::ferror(file))
        return Failed(TReadStatus::ReadFailed);
    result.size = result.bytes.size();
    return result;
}

} // namespace

namespace {

// Whether the process may use paths longer than MAX_PATH without the "\\?\" prefix. On
// Windows 10 1607 and later that takes both the executable's manifest (longPathAware) and the
// system's setting (LongPathsEnabled), which ntdll reports together; earlier versions have no
// long paths. Wine has no such switch: its wide calls take long paths always.
bool LongPathsEnabled() noexcept
{
    static const bool enabled = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (!ntdll)
            return false;
        if (const FARPROC query = ::GetProcAddress(ntdll, "RtlAreLongPathsEnabled")) {
            using QueryFn = BOOLEAN(WINAPI*)();
            QueryFn areEnabled;
            static_assert(sizeof areEnabled == sizeof query);
            std::memcpy(&areEnabled, &query, sizeof query);
            return areEnabled() != 0;
        }
        return ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }();
    return enabled;
}

} // namespace

// MAX_PATH less its terminating zero, or the longest path the system takes at all (32,767 units
// with the terminating zero) where long paths are on.
std::size_t MaxPathBytes() noexcept { return LongPathsEnabled() ? 32766 : 259; }

bool PathTooLong(std::string_view path) noexcept
{
    if (path.size() <= MaxPathBytes())
        return false; // never more UTF-16 units than bytes
    if (path.size() > 0x7FFFFFFF)
        return true;
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    return units <= 0 || std::size_t(units) > MaxPathBytes();
}

TFileContents ReadWholeFile(const std::string& path, std::uint64_t maxBytes, bool regularOnly)
{
    std::wstring wide;
    if (!Widen(path, wide))
        return Failed(TReadStatus::CannotOpen, EINVAL);
    struct _stat64 st {};
    if (::_wstat64(wide.c_str(), &st) != 0)
        return Failed(TReadStatus::CannotOpen, errno);
    if ((st.st_mode & _S_IFMT) == _S_IFDIR)
        return Failed(TReadStatus::Folder);
    const bool regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    if (!regular && regularOnly)
        return Failed(TReadStatus::NotRegular);
    TFileContents result;
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (regular && result.size > maxBytes) {
        result.status = TReadStatus::TooLarge;
        return result;
    }
    std::FILE* file = ::_wfopen(wide.c_str(), L"rb");
    if (!file)
        return Failed(TReadStatus::CannotOpen, errno);
    if (!regular) {
        result = ReadStream(file, maxBytes);
        std::fclose(file);
        return result;
    }
    try {
        result.bytes.resize(static_cast<std::size_t>(result.size));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return Failed(TReadStatus::NoMemory);
    }
    const std::size_t got = result.bytes.empty() ? 0 : std::fread(result.bytes.data(), 1, result.bytes.size(), file);
    const bool failed = got != result.bytes.size() || std::ferror(file);
    std::fclose(file);
    if (failed)
        return Failed(TReadStatus::ReadFailed);
    return result;
}

int OpenOutputDescriptor(const std::string& path, bool create, bool exclusive, bool truncate) noexcept
{
    int flags = _O_WRONLY | _O_BINARY;
    if (create)
        flags |= _O_CREAT;
    if (exclusive)
        flags |= _O_EXCL;
    if (truncate)
        flags |= _O_TRUNC;
    // Others may read the file while a run writes it, but not write to it.
    std::wstring wide;
    if (!Widen(path, wide))
        return -EINVAL;
    int fd = -1;
    if (::_wsopen_s(&fd, wide.c_str(), flags, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0 || fd < 0) {
        const int err = errno;
        return -(err == EACCES && DirectoryExists(path) ? EISDIR : err); // Windows says "access denied"
    }
    return fd;
}

TStream SetNonBlockingStream(int fd) noexcept
{
    (void)fd; // descriptors of the C runtime are always blocking
    return {};
}

bool WaitWritable(int fd, int milliseconds) noexcept
{
    (void)fd;
    (void)milliseconds;
    return true;
}

std::int64_t SeekToEnd(int fd) noexcept
{
    const __int64 end = ::_lseeki64(fd, 0, SEEK_END);
    return end < 0 ? -std::int64_t(errno) : std::int64_t(end);
}

int CloseDescriptor(int fd) noexcept { return ::_close(fd) != 0 ? errno : 0; }

bool HasVanished(int fd) noexcept
{
    (void)fd; // an open file cannot lose its name here
    return false;
}

bool SameFile(const std::string& a, const std::string& b) noexcept
{
    // No inode numbers to compare cheaply: the full paths, letter case ignored.
    try {
        if (Attributes(a) == INVALID_FILE_ATTRIBUTES)
            return false;
        const std::wstring fullA = FullPath(a), fullB = FullPath(b);
        return !fullA.empty() && !fullB.empty() && fullA.size() < 0x7FFFFFFF && fullB.size() < 0x7FFFFFFF &&
               ::CompareStringOrdinal(fullA.data(), int(fullA.size()), fullB.data(), int(fullB.size()), TRUE) == CSTR_EQUAL;
    } catch (...) {
        return false;
    }
}

bool FileExists(const std::string& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TPathInfo InspectPath(const std::string& path) noexcept
{
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {TPathKind::Missing, win32::ErrnoFromLastError(::GetLastError())};
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return {TPathKind::Folder, 0};
    return {attributes & FILE_ATTRIBUTE_DEVICE ? TPathKind::Other : TPathKind::Regular, 0};
}

bool IsRegularFile(int fd) noexcept
{
    return ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd))) == FILE_TYPE_DISK;
}

std::int64_t WritePosition(int fd) noexcept
{
    const __int64 at = ::_lseeki64(fd, 0, SEEK_CUR);
    return at < 0 ? -std::int64_t(errno) : std::int64_t(at);
}

int ByteAt(const std::string& path, std::uint64_t offset) noexcept
{
    std::wstring wide;
    int fd = -1;
    try {
        if (!Widen(path, wide) || ::_wsopen_s(&fd, wide.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD) != 0 || fd < 0)
            return -1;
    } catch (...) {
        return -1;
    }
    unsigned char byte = 0;
    const bool read = ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0 && ::_read(fd, &byte, 1) == 1;
    ::_close(fd);
    return read ? byte : -1;
}

std::string DescriptorPath(int fd)
{
    (void)fd; // a write-only descriptor cannot be opened again for reading here
    return {};
}

namespace detail {

std::FILE* CreateFileStream(const std::string& path) noexcept
{
    std::wstring wide;
    if (!Widen(path, wide)) {
        errno = EINVAL;
        return nullptr;
    }
    return ::_wfopen(wide.c_str(), L"wb");
}

std::int64_t WriteSome(int fd, const char* data, std::size_t size) noexcept
{
    return ::_write(fd, data, static_cast<unsigned>(size));
}

bool Truncate(int fd, std::uint64_t length) noexcept { return ::_chsize_s(fd, static_cast<__int64>(length)) == 0; }

} // namespace detail

} // namespace hg::base

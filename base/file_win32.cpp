// The file system on Windows: the C run-time's descriptors, paths in code page 932 (the "A"
// calls). A later change to wide paths changes this file alone.
#include "file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <share.h>
#include <sys/stat.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace hg::base {

namespace {

// The file attributes, or INVALID_FILE_ATTRIBUTES. Not _stat: the C run-time's stat refuses a
// folder named with its final "\\", which is how a destination's folder comes out of SplitPath.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }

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

std::size_t MaxPathBytes() noexcept { return 259; } // MAX_PATH less its terminating zero

TFileContents ReadWholeFile(const std::string& path, std::uint64_t maxBytes, bool regularOnly)
{
    struct _stat64 st {};
    if (::_stat64(path.c_str(), &st) != 0)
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
    std::FILE* file = std::fopen(path.c_str(), "rb");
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

int WriteWholeFile(const std::string& path, std::string_view bytes) noexcept
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return errno ? errno : EIO;
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return 0;
    return writeError ? writeError : errno ? errno : EIO;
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
    int fd = -1;
    if (::_sopen_s(&fd, path.c_str(), flags, _SH_DENYWR, _S_IREAD | _S_IWRITE) != 0 || fd < 0) {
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
    char fullA[MAX_PATH], fullB[MAX_PATH];
    return Attributes(a) != INVALID_FILE_ATTRIBUTES && ::GetFullPathNameA(a.c_str(), MAX_PATH, fullA, nullptr) &&
           ::GetFullPathNameA(b.c_str(), MAX_PATH, fullB, nullptr) && ::lstrcmpiA(fullA, fullB) == 0;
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

namespace detail {

std::int64_t WriteSome(int fd, const char* data, std::size_t size) noexcept
{
    return ::_write(fd, data, static_cast<unsigned>(size));
}

bool Truncate(int fd, std::uint64_t length) noexcept { return ::_chsize_s(fd, static_cast<__int64>(length)) == 0; }

} // namespace detail

} // namespace hg::base

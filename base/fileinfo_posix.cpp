// What a path or an open descriptor is, on POSIX.
#include "file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hg::base {

// The limit is counted in bytes, as PATH_MAX is.
bool PathTooLong(std::string_view path) noexcept { return path.size() > MaxPathBytes(); }

TPathInfo InspectPath(const std::string& path) noexcept
{
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {TPathKind::Missing, errno};
    if (S_ISDIR(st.st_mode))
        return {TPathKind::Folder, 0};
    return {S_ISREG(st.st_mode) ? TPathKind::Regular : TPathKind::Other, 0};
}

bool IsRegularFile(int fd) noexcept
{
    struct ::stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t WritePosition(int fd) noexcept
{
    struct ::stat st {};
    if (::fstat(fd, &st) != 0)
        return -std::int64_t(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    // With O_APPEND every write lands at the end, so the file size, not the seek offset, is where
    // the next write goes.
    if (flags >= 0 && (flags & O_APPEND))
        return std::int64_t(st.st_size);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -std::int64_t(errno) : std::int64_t(at);
}

int ByteAt(const std::string& path, std::uint64_t offset) noexcept
{
    // O_NONBLOCK keeps a FIFO from stalling the open. Any failure gives -1; otherwise the result
    // is the byte's value, 0 to 255.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    unsigned char byte = 0;
    const bool read = ::pread(fd, &byte, 1, static_cast<off_t>(offset)) == 1;
    ::close(fd);
    return read ? byte : -1;
}

// Names the same open file through /dev/fd without needing its real path.
std::string DescriptorPath(int fd) { return "/dev/fd/" + std::to_string(fd); }

} // namespace hg::base

// The file system on POSIX.
#include "file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hg::base {

namespace {

// Closes the descriptor on every return path after a successful open.
struct TFdCloser {
    int fd;
    ~TFdCloser() { ::close(fd); }
};

TFileContents Failed(TReadStatus status, int error = 0)
{
    TFileContents result;
    result.status = status;
    result.error = error;
    return result;
}

// A FIFO or a device, read to its end in pieces. Opening a FIFO waits for its writer.
TFileContents ReadStream(const std::string& path, std::uint64_t maxBytes)
{
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Failed(TReadStatus::CannotOpen, errno);
    const TFdCloser closer{fd};
    TFileContents result;
    char piece[65536];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(TReadStatus::ReadFailed, errno);
        if (n == 0)
            break;
        // A stream's length is unknown in advance, so the limit is checked per piece. With
        // maxBytes 100000, two pieces of 65536 reach 131072 and stop here.
        if (result.bytes.size() + std::size_t(n) > maxBytes) {
            result = Failed(TReadStatus::TooLarge);
            // maxBytes + 1 marks the size only as over the limit, because the true length is
            // unknown.
            result.size = maxBytes + 1;
            return result;
        }
        result.bytes.insert(result.bytes.end(), piece, piece + n);
    }
    result.size = result.bytes.size();
    return result;
}

} // namespace

std::size_t MaxPathBytes() noexcept { return PATH_MAX - 1; }

TFileContents ReadWholeFile(const std::string& path, std::uint64_t maxBytes, bool regularOnly)
{
    // Only a non-regular, non-folder path with regularOnly false takes the blocking stream read. A
    // failed stat falls through to the open below, which reports the failure.
    if (struct stat st {}; !regularOnly && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return ReadStream(path, maxBytes);
    // O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Failed(TReadStatus::CannotOpen, errno);
    const TFdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Failed(TReadStatus::CannotStat, errno);
    if (S_ISDIR(st.st_mode))
        return Failed(TReadStatus::Folder);
    if (!S_ISREG(st.st_mode))
        return Failed(TReadStatus::NotRegular);
    TFileContents result;
    // Only st_size bytes are read, so any growth after fstat is not picked up.
    result.size = static_cast<std::uint64_t>(st.st_size);
    if (result.size > maxBytes) {
        result.status = TReadStatus::TooLarge;
        return result;
    }
    try {
        result.bytes.resize(static_cast<std::size_t>(result.size));
    } catch (const std::bad_alloc&) {
        return Failed(TReadStatus::NoMemory);
    }
    std::size_t got = 0;
    while (got < result.bytes.size()) {
        const ssize_t n = ::read(fd, result.bytes.data() + got, result.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failed(TReadStatus::ReadFailed, errno);
        // End of file before st_size bytes were read means the file shrank during the read.
        if (n == 0)
            return Failed(TReadStatus::Shrunk);
        got += static_cast<std::size_t>(n);
    }
    return result;
}

// Returns the new descriptor, or the negated errno (such as -ENOENT). A descriptor that was opened
// before a later failure is closed.
int OpenOutputDescriptor(const std::string& path, bool create, bool exclusive, bool truncate) noexcept
{
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO instead of
    // waiting. The flag is cleared below so that writes block.
    int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    if (create)
        flags |= O_CREAT;
    if (exclusive)
        flags |= O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        return -errno;
    struct ::stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    // A regular file with no write bit for anyone is refused, even where open succeeded, as it
    // does for root.
    if (!err && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        err = EACCES;
    // Only regular files are cut to zero; a FIFO or device is left as it is.
    if (!err && truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        err = errno;
    if (!err) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
            err = errno;
    }
    if (err) {
        ::close(fd);
        return -err;
    }
    return fd;
}

TStream SetNonBlockingStream(int fd) noexcept
{
    struct ::stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode)))
        return {};
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0)
        return {};
    // A FIFO reports PIPE_BUF, the largest write POSIX keeps whole; sockets and devices report 0.
    return {true, S_ISFIFO(st.st_mode) ? std::size_t(PIPE_BUF) : 0};
}

bool WaitWritable(int fd, int milliseconds) noexcept
{
    pollfd p{fd, POLLOUT, 0};
    // A timeout (0) and an error (-1) both give false; negative milliseconds waits without limit.
    return ::poll(&p, 1, milliseconds) > 0;
}

std::int64_t SeekToEnd(int fd) noexcept
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -std::int64_t(errno) : std::int64_t(end);
}

int CloseDescriptor(int fd) noexcept { return ::close(fd) != 0 ? errno : 0; }

bool HasVanished(int fd) noexcept
{
    struct ::stat st {};
    // A link count of zero on an open regular file means its last name was removed while it stayed
    // open.
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
}

bool SameFile(const std::string& a, const std::string& b) noexcept
{
    struct ::stat x {}, y {};
    // Matching device and inode mean two spellings of one file, or two hard links, compare equal.
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool FileExists(const std::string& path)
{
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace detail {

std::FILE* CreateFileStream(const std::string& path) noexcept { return std::fopen(path.c_str(), "wb"); }

std::int64_t WriteSome(int fd, const char* data, std::size_t size) noexcept { return ::write(fd, data, size); }

bool Truncate(int fd, std::uint64_t length) noexcept { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

} // namespace detail

} // namespace hg::base

// Files: reading one whole, and the output descriptor every output of the tool writes through.
// Paths are path bytes as pathtext.h describes them: the file system's bytes on POSIX, UTF-8 on
// Windows, where file_win32.cpp turns them into UTF-16 for the "W" calls. Every call into the
// file system is in file_posix.cpp, fileinfo_posix.cpp or file_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hg::base {

// The longest path that the tool opens: in bytes on POSIX, in UTF-16 units on Windows (MAX_PATH
// less its terminating zero, or 32,766 where the system takes long paths), which is bytes for an
// ASCII path.
std::size_t MaxPathBytes() noexcept;
// Whether `path` is longer than MaxPathBytes() in the platform's measure: a Japanese name on
// Windows takes three bytes of UTF-8 a character but one unit of the limit.
bool PathTooLong(std::string_view path) noexcept;

// ---------------------------------------------------------------------------------------------
// Reading a whole file

enum class TReadStatus {
    Ok,
    CannotOpen,     // error: the system's reason
    CannotStat,     // error: the system's reason
    Folder,         // a folder, not a file
    NotRegular,     // a FIFO, a device, a socket (when only regular files are taken)
    TooLarge,       // size: the file's size (or more than the limit, for a stream)
    NoMemory,
    ReadFailed,     // error: the system's reason, or 0 when it gave none
    Shrunk,         // the file became shorter while it was read
};

struct TFileContents {
    TReadStatus status = TReadStatus::Ok;
    int error = 0;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> bytes;
    explicit operator bool() const noexcept { return status == TReadStatus::Ok; }
};

// Reads all of `path`, at most `maxBytes`. With `regularOnly` anything but a regular file is
// refused, and opening never blocks (a FIFO without a writer); otherwise a FIFO or a device is
// read up to its end, a FIFO once its writer has come.
TFileContents ReadWholeFile(const std::string& path, std::uint64_t maxBytes, bool regularOnly = true);

// Writes `bytes` as the whole content of `path`, made or emptied first. Returns 0, or the
// system's error number (EIO when it gives none).
int WriteWholeFile(const std::string& path, std::string_view bytes) noexcept;

// ---------------------------------------------------------------------------------------------
// The output descriptor

// Opens `path` for writing as every output of the tool does, and returns the descriptor or
// -errno. It never blocks (a FIFO without a reader fails at once with ENXIO), refuses a file that
// has no write permission bit for anybody, root included (EACCES), and empties a file
// (`truncate`) only once it is known to be writable. `create` makes a missing file; `exclusive`
// refuses an existing one (EEXIST). On Windows others may read the file while it is open but
// not write to it.
int OpenOutputDescriptor(const std::string& path, bool create, bool exclusive, bool truncate) noexcept;

// Writes all of `bytes` to the open descriptor `fd`. Returns 0, or the system's error number when
// the system refuses bytes (ENOSPC when it takes none without saying why). After a failure the
// file is cut back to the end of the last line (ending in `lineEnd`) that reached it, so that it
// ends on a whole line: `fileLength` is the file's length before this write and is advanced by
// what was written. With `fileLength` null nothing is cut (a pipe, a terminal).
int WriteKeepingWholeLines(int fd, std::string_view bytes, std::string_view lineEnd, std::uint64_t* fileLength) noexcept;

// Writing to a destination whose reader may stop reading (a FIFO, a pipe, a socket, a terminal):
// such a descriptor is made non-blocking, so that a write takes what fits and returns, and the
// writer waits in short slices between which it can do other work.
//
// Sets `fd` non-blocking if it is a FIFO, a pipe, a socket or a character device. A regular file
// stays as it is, and so does everything on Windows.
struct TStream {
    bool nonBlocking = false;  // it was made non-blocking
    std::size_t wholeWrite = 0; // a write of at most this many bytes is taken whole or not at all (a pipe's PIPE_BUF); 0: none
};
TStream SetNonBlockingStream(int fd) noexcept;
// Waits at most `milliseconds` until `fd` takes bytes again; false when it still does not.
bool WaitWritable(int fd, int milliseconds) noexcept;
// One write of at most `size` bytes (retried on EINTR): the bytes taken, or -errno (-EAGAIN when
// a non-blocking descriptor takes nothing for now).
std::int64_t WriteOnce(int fd, const char* data, std::size_t size) noexcept;
// Cuts the open file to `length` bytes; false when the system refuses.
bool CutFile(int fd, std::uint64_t length) noexcept;

// The end of the open file, where appending starts, or -errno (-ESPIPE for a pipe or a
// terminal, which have none).
std::int64_t SeekToEnd(int fd) noexcept;
// Closes `fd`; 0, or the system's error number.
int CloseDescriptor(int fd) noexcept;

// A regular file that lost its last name (deleted, or its folder removed) while open: all that
// is written to it is lost when it is closed.
bool HasVanished(int fd) noexcept;
// Whether two paths lead to the same existing file, by identity (links count).
bool SameFile(const std::string& a, const std::string& b) noexcept;
// Whether `path` leads to one of `toolFiles` (the tool's tables, its help file, itself), whatever
// name or link leads there.
bool IsToolFile(const std::string& path, const std::vector<std::string>& toolFiles) noexcept;

bool FileExists(const std::string& path);      // a file; a directory does not count
bool DirectoryExists(const std::string& path);

// The system's reason for an I/O failure, in Japanese (code page 932).
std::string IoErrorReason(int errorNumber);

// What a path leads to. `error` is the system's reason (an errno value) for Missing.
enum class TPathKind { Missing, Regular, Folder, Other };
struct TPathInfo {
    TPathKind kind = TPathKind::Missing;
    int error = 0;
};
TPathInfo InspectPath(const std::string& path) noexcept;

// Whether the open descriptor is a regular file (not a pipe, a terminal or a device).
bool IsRegularFile(int fd) noexcept;
// Where the next write to the regular file `fd` lands: its end when it was opened for appending
// (korokoro >> file), else its position; -errno when the system cannot tell.
std::int64_t WritePosition(int fd) noexcept;
// The byte at `offset` of the file `path`, or -1 when it cannot be read.
int ByteAt(const std::string& path, std::uint64_t offset) noexcept;
// A path that opens the file behind the descriptor `fd` once more ("/dev/fd/N"), or empty where
// the system has none (Windows).
std::string DescriptorPath(int fd);

namespace detail {
// Opens `path` as a binary stream to write, made or emptied; null with errno set.
std::FILE* CreateFileStream(const std::string& path) noexcept;
// One write(2): the bytes taken, or -1 with errno set.
std::int64_t WriteSome(int fd, const char* data, std::size_t size) noexcept;
// Cuts the open file to `length` bytes; false when the system refuses.
bool Truncate(int fd, std::uint64_t length) noexcept;
} // namespace detail

} // namespace hg::base

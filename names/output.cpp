#include "output.h"

#include "cp932.h"
#include "datafiles.h"
#include "errors.h"
#include "pathtext.h"
#include "run.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Others may read the file while a run writes it, but not write to it.
inline int HgOpen(const char* path, int flags, int mode)
{
    int fd = -1;
    return ::_sopen_s(&fd, path, flags, _SH_DENYWR, mode) == 0 ? fd : -1;
}
#define HG_OPEN HgOpen
#define HG_WRITE ::_write
#define HG_CLOSE ::_close
#define HG_LSEEK ::_lseeki64
#define HG_FTRUNCATE ::_chsize_s
#else
#include <unistd.h>
#define HG_OPEN ::open
#define HG_WRITE ::write
#define HG_CLOSE ::close
#define HG_LSEEK ::lseek
#define HG_FTRUNCATE ::ftruncate
#endif

namespace hg {

namespace {

constexpr std::string_view kCrLf = "\r\n";

#ifdef _WIN32
// The file attributes, or INVALID_FILE_ATTRIBUTES. Not _stat: the C run-time's stat refuses a
// folder named with its final "\\", which is how a destination's folder comes out of SplitPath.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }
#endif

// One of the tool's own files (its tables, its help file, itself), whatever name or link leads
// to it.
bool IsToolFile(const std::string& path, const IRunWindow& window)
{
    for (const std::string& own : window.ToolFiles())
        if (SameFile(path, own))
            return true;
    return false;
}

} // namespace

void AppendNameLine(std::string& out, int layout, std::string_view kanji, std::string_view reading)
{
    switch (layout) {
    case TabSeparated:
        out.append(kanji).append(1, '\t').append(reading);
        break;
    case KanjiOnly:
        out.append(kanji);
        break;
    case ReadingOnly:
        out.append(reading);
        break;
    case CommaQuoted:
    default: // the group always has one of its four items selected
        out.append(1, '\'').append(kanji).append("','").append(reading).append(1, '\'');
        break;
    }
    out.append(kCrLf);
}

std::size_t MaxPathBytes() noexcept
{
#ifdef _WIN32
    return 259; // MAX_PATH less its terminating zero
#else
    return PATH_MAX - 1;
#endif
}

std::string IoErrorReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return HG_SJIS("ファイルまたはディレクトリが見つかりません");
    case EACCES:
    case EPERM: return HG_SJIS("アクセスが拒否されました");
    case EISDIR: return HG_SJIS("同じ名前のディレクトリがあります");
    case ENOTDIR: return HG_SJIS("パスの途中にディレクトリでないものがあります");
    case ENOSPC: return HG_SJIS("ディスクの空き領域が不足しています");
#ifdef EDQUOT
    case EDQUOT: return HG_SJIS("ディスクの使用量の上限を超えました");
#endif
    case EFBIG: return HG_SJIS("ファイルが大きすぎます");
    case EROFS: return HG_SJIS("読み取り専用のファイルシステムです");
    case ENAMETOOLONG: return HG_SJIS("パスが長すぎます");
    case EIO: return HG_SJIS("入出力エラーが発生しました");
    case EMFILE:
    case ENFILE: return HG_SJIS("開いているファイルが多すぎます");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return HG_SJIS("ファイルは使用中です");
    case EINVAL: return HG_SJIS("ファイル名が正しくありません");
    case ENXIO: return HG_SJIS("読み出す相手のいない FIFO かソケットで、すぐには開けません");
    default: return HG_SJIS("システムエラー (コード ") + std::to_string(errorNumber) + ")";
    }
}

bool SameFile(const std::string& a, const std::string& b) noexcept
{
#ifdef _WIN32
    // No inode numbers to compare cheaply: the full paths, letter case ignored.
    char fullA[MAX_PATH], fullB[MAX_PATH];
    return ::GetFileAttributesA(a.c_str()) != INVALID_FILE_ATTRIBUTES &&
           ::GetFullPathNameA(a.c_str(), MAX_PATH, fullA, nullptr) &&
           ::GetFullPathNameA(b.c_str(), MAX_PATH, fullB, nullptr) && ::lstrcmpiA(fullA, fullB) == 0;
#else
    struct ::stat x {}, y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

int OpenOutputDescriptor(const std::string& path, bool create, bool exclusive, bool truncate) noexcept
{
#ifdef _WIN32
    int flags = _O_WRONLY | _O_BINARY;
    if (create)
        flags |= _O_CREAT;
    if (exclusive)
        flags |= _O_EXCL;
    if (truncate)
        flags |= _O_TRUNC;
    const int fd = HG_OPEN(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        const int err = errno;
        return -(err == EACCES && DirectoryExists(path) ? EISDIR : err); // Windows says "access denied"
    }
    return fd;
#else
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
    if (!err && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        err = EACCES;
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
#endif
}

bool HasVanished(int fd) noexcept
{
#ifdef _WIN32
    (void)fd; // an open file cannot lose its name here
    return false;
#else
    struct ::stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
#endif
}

#ifdef _WIN32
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
#else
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
#endif

TOutputFile::TOutputFile() = default;

TOutputFile::~TOutputFile()
{
    if (fd_ >= 0)
        HG_CLOSE(fd_);
}

TOpenOutcome TOutputFile::OpenDestination(IRunWindow& window)
{
    std::string destination = window.Destination();
    if (destination == NoOutputMarker())
        return TOpenOutcome::NoFile;
    if (destination.size() > MaxPathBytes()) {
        path_ = destination;
        Fail("を開けません", ENAMETOOLONG);
    }

    if (FileExists(destination)) {
        if (IsToolFile(destination, window)) {
            window.ShowMessage(ToolFileMessage());
            return TOpenOutcome::Abandoned;
        }
        switch (window.AskOverwrite()) {
        case 6:
            Open(destination, TMode::Overwrite);
            return TOpenOutcome::Opened;
        case 7:
            Open(destination, TMode::Append);
            return TOpenOutcome::Opened;
        default:
            return TOpenOutcome::Abandoned;
        }
    }

    if (cp932::SplitPath(destination).directory.empty()) {
        destination = BareNameFolder(window.ExeDir()) + destination; // portable or installed copy
        window.SetDestination(destination);
    }
    const cp932::PathParts parts = cp932::SplitPath(destination);
    if (!DirectoryExists(std::string(parts.directory))) {
        window.ShowMessage(HG_SJIS("「出力先」の指定されたディレクトリは存在しません。"));
        return TOpenOutcome::Abandoned;
    }
    if (parts.fileName.empty()) {
        window.ShowMessage(HG_SJIS("「出力先」のファイル名が入力されていません。"));
        return TOpenOutcome::Abandoned;
    }
    if (IsToolFile(destination, window)) { // a bare name completed into the tool's own folder
        window.ShowMessage(ToolFileMessage());
        return TOpenOutcome::Abandoned;
    }
    Open(destination, TMode::Create);
    return TOpenOutcome::Opened;
}

void TOutputFile::Fail(const char* utf8What, int errorNumber) { Fail(utf8What, IoErrorReason(errorNumber)); }

void TOutputFile::Fail(const char* utf8What, const std::string& cp932Reason)
{
    throw EHanagumoError(HG_SJIS("ファイル '"), path_, "' " + cp932::FromUtf8(utf8What) + ": " + cp932Reason);
}

const std::string& ToolFileMessage()
{
    return HG_SJIS("「出力先」にはころころ帳のデータファイルやヘルプファイルを指定できません。");
}

void TOutputFile::Open(const std::string& path, TMode mode)
{
    if (fd_ >= 0)
        Close();
    path_ = path;
    failed_ = false;
    if (path.size() > MaxPathBytes())
        Fail("を開けません", ENAMETOOLONG);
    const char* const failure = mode == TMode::Append ? "に追加できません" : "を作成できません";
    // A file that came into being meanwhile is emptied as well.
    const int fd = OpenOutputDescriptor(path, mode != TMode::Append, false, mode != TMode::Append);
    if (fd < 0)
        Fail(failure, -fd);
    const auto end = HG_LSEEK(fd, 0, SEEK_END);
    if (end < 0 && errno != ESPIPE) {
        const int seekError = errno;
        HG_CLOSE(fd);
        Fail("の末尾へ移動できません", seekError);
    }
    fd_ = fd;
    flushedBytes_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    buffer_.clear();
    buffer_.reserve(kBufferSize);
}

void TOutputFile::WriteNameLine(int layout, std::string_view kanji, std::string_view reading)
{
    const std::size_t length = kanji.size() + reading.size() + 5; // the longest layout's extra bytes
    if (buffer_.size() + length > kBufferSize)
        Flush();
    AppendNameLine(buffer_, layout, kanji, reading);
}

int WriteKeepingWholeLines(int fd, std::string_view bytes, std::string_view lineEnd, std::uint64_t* fileLength) noexcept
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        const auto n = HG_WRITE(fd, bytes.data() + written, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            if (fileLength) {
                // Keep only whole lines: cut the file after the last line end that reached it.
                const std::string_view reached(bytes.data(), written);
                const std::size_t lastLineEnd = reached.rfind(lineEnd);
                std::uint64_t keep =
                    *fileLength + (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + lineEnd.size());
                // Best effort: the write's own failure is what is reported.
                if (keep < *fileLength + written && HG_FTRUNCATE(fd, static_cast<std::int64_t>(keep)) != 0)
                    keep = *fileLength + written;
                *fileLength = keep;
            }
            return err;
        }
        written += static_cast<std::size_t>(n);
    }
    if (fileLength)
        *fileLength += written;
    return 0;
}

int TOutputFile::WriteBuffer() noexcept
{
    if (failed_ || fd_ < 0)
        return 0;
    const int err = WriteKeepingWholeLines(fd_, buffer_, kCrLf, &flushedBytes_);
    failed_ = err != 0;
    buffer_.clear();
    return err;
}

void TOutputFile::Flush()
{
    if (const int err = WriteBuffer())
        Fail("に書き込めません", err);
}

void TOutputFile::Close()
{
    if (fd_ < 0)
        return;
    const int writeError = WriteBuffer();
    // A file deleted (or whose folder was removed) while it is written takes every write, and
    // all of it is lost when closed: that is a failure, not a finished run.
    const bool vanished = HasVanished(fd_);
    const int fd = fd_;
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    const int closeError = HG_CLOSE(fd) != 0 ? errno : 0;
    if (writeError)
        Fail("に書き込めません", writeError);
    if (closeError)
        Fail("を閉じられません", closeError);
    if (vanished)
        Fail("を閉じられません", HG_SJIS("出力中にファイルが削除されたため、書き込んだ名前は残っていません"));
}

} // namespace hg

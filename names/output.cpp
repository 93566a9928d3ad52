#include "output.h"

#include "cp932.h"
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
constexpr int kBinary = _O_BINARY;
#else
#include <unistd.h>
#define HG_OPEN ::open
#define HG_WRITE ::write
#define HG_CLOSE ::close
#define HG_LSEEK ::lseek
#define HG_FTRUNCATE ::ftruncate
#define HG_STAT ::stat
using hg_stat_t = struct ::stat;
constexpr int kBinary = 0;
#endif

namespace hg {

namespace {

constexpr std::string_view kCrLf = "\r\n";

#ifdef _WIN32
// The file attributes, or INVALID_FILE_ATTRIBUTES. Not _stat: the C run-time's stat refuses a
// folder named with its final "\\", which is how a destination's folder comes out of SplitPath.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesA(path.c_str()); }
#endif

#ifdef _WIN32
// The running executable and an open help file are locked against writing there; the tables
// are not open once loaded, but Windows has no inode numbers to compare cheaply: by full path.
bool IsToolFile(const std::string& path, const IRunWindow& window)
{
    char full[MAX_PATH];
    if (!::GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr))
        return false;
    for (const std::string& own : window.ToolFiles()) {
        char ownFull[MAX_PATH];
        if (::GetFullPathNameA(own.c_str(), MAX_PATH, ownFull, nullptr) && ::lstrcmpiA(full, ownFull) == 0)
            return true;
    }
    return false;
}
#else
bool StatPath(const std::string& path, hg_stat_t& st) { return HG_STAT(path.c_str(), &st) == 0; }

// One of the tool's own files (its tables, its help file, itself): the same file by identity,
// whatever name or link leads to it.
bool IsToolFile(const std::string& path, const IRunWindow& window)
{
    hg_stat_t target{};
    if (!StatPath(path, target))
        return false;
    for (const std::string& own : window.ToolFiles()) {
        hg_stat_t st{};
        if (StatPath(own, st) && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}
#endif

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
    hg_stat_t st{};
    return StatPath(path, st) && (st.st_mode & S_IFMT) != S_IFDIR;
}

bool DirectoryExists(const std::string& path)
{
    hg_stat_t st{};
    return StatPath(path, st) && (st.st_mode & S_IFMT) == S_IFDIR;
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
        destination = window.ExeDir() + destination;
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

#ifdef _WIN32
    int flags = O_WRONLY | kBinary;
    if (mode != TMode::Append)
        flags |= O_CREAT | O_TRUNC; // a file that came into being meanwhile is emptied
    const int fd = HG_OPEN(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        int err = errno;
        if (err == EACCES && DirectoryExists(path))
            err = EISDIR; // Windows refuses a folder as "access denied"
        Fail(failure, err);
    }
#else
    // Never block: a FIFO nobody reads (or a socket) fails at once instead of freezing the
    // window. Nothing is emptied before the file is known to be writable.
    int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    if (mode != TMode::Append)
        flags |= O_CREAT;
    const int fd = HG_OPEN(path.c_str(), flags, 0666);
    if (fd < 0)
        Fail(failure, errno);
    struct ::stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    // A file without any write permission is read-only for everybody, root included.
    if (!err && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        err = EACCES;
    if (!err && mode != TMode::Append && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        err = errno;
    if (!err) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
            err = errno;
    }
    if (err) {
        HG_CLOSE(fd);
        Fail(failure, err);
    }
#endif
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

int TOutputFile::WriteBuffer() noexcept
{
    if (failed_ || fd_ < 0)
        return 0;
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(buffer_.size() - written, 1u << 30));
        const auto n = HG_WRITE(fd_, buffer_.data() + written, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            failed_ = true;
            // Keep only whole lines: cut the file after the last CR LF that reached it.
            const std::string_view reached(buffer_.data(), written);
            const std::size_t lastLineEnd = reached.rfind(kCrLf);
            const std::uint64_t keep =
                flushedBytes_ + (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + kCrLf.size());
            if (keep < flushedBytes_ + written)
                (void)HG_FTRUNCATE(fd_, static_cast<std::int64_t>(keep));
            buffer_.clear();
            return err;
        }
        written += static_cast<std::size_t>(n);
    }
    flushedBytes_ += written;
    buffer_.clear();
    return 0;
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
    bool vanished = false;
#ifndef _WIN32
    // On POSIX a file deleted (or whose folder was removed) while it is written takes every
    // write, and all of it is lost when closed: that is a failure, not a finished run.
    struct ::stat st {};
    vanished = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
#endif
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

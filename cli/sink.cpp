#include "sink.h"

#include "cp932.h"
#include "failure.h"
#include "output.h"
#include "tablenames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#define HG_CLI_WRITE ::_write
#define HG_CLI_CLOSE ::_close
#define HG_CLI_LSEEK ::_lseeki64
#else
#include <clocale>
#include <langinfo.h>
#include <unistd.h>
#define HG_CLI_WRITE ::write
#define HG_CLI_CLOSE ::close
#define HG_CLI_LSEEK ::lseek
#endif

namespace hg::cli {

namespace {

void WriteAll(int fd, std::string_view bytes) noexcept
{
    (void)WriteKeepingWholeLines(fd, bytes, "\n", nullptr);
}

} // namespace

void Say(const TEnvironment& env, int fd, const std::string& utf8)
{
    if (env.terminalEncoding == TEncoding::Cp932) {
        const auto converted = cp932::TryFromUtf8(utf8);
        WriteAll(fd, converted ? *converted : utf8);
    } else {
        WriteAll(fd, utf8);
    }
}

// ---------------------------------------------------------------------------------------
// The output sink

TSink::TSink(const TEnvironment& env, const TOptions& o) : env_(env)
{
    if (!o.output) {
        fd_ = env.out;
        name_ = "標準出力";
        OpenStdout();
    } else {
        name_ = "ファイル '" + PathText(*o.output) + "'";
        Open(*o.output, o);
    }
    buffer_.reset(new char[kBufferSize + kSlack]);
}

TSink::~TSink()
{
    if (owned_)
        HG_CLI_CLOSE(fd_);
}

void TSink::Put(std::string_view bytes)
{
    if (bytes.size() > Room())
        Flush();
    std::memcpy(At(), bytes.data(), bytes.size());
    used_ += bytes.size();
}

    void TSink::Flush()
    {
        const int err = WriteKeepingWholeLines(fd_, std::string_view(buffer_.get(), used_), eol_,
                                               truncatable_ ? &length_ : nullptr);
        used_ = 0;
        if (err == 0)
            return;
#ifdef EPIPE
        if (err == EPIPE)
            throw TFailure{ExitOk, {}}; // the reader has gone: nothing more to do
#endif
        Fail(name_ + " に書き込めません: " + Utf8(IoErrorReason(err)));
    }

void TSink::Close()
{
    Flush();
    if (owned_) {
        owned_ = false;
        const bool vanished = HasVanished(fd_);
        if (HG_CLI_CLOSE(fd_) != 0)
            Fail(name_ + " を閉じられません: " + Utf8(IoErrorReason(errno)));
        if (vanished)
            Fail(name_ + " を閉じられません: 書き込み中にファイルが削除されたため、書いた名前は残っていません");
    }
}

    void TSink::OpenStdout()
    {
#ifdef _WIN32
        // korokoro > file and >> file: the position tells what the file held before.
        if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_))) == FILE_TYPE_DISK) {
            const auto at = HG_CLI_LSEEK(fd_, 0, SEEK_CUR);
            if (at >= 0) {
                truncatable_ = true;
                length_ = startLength_ = static_cast<std::uint64_t>(at);
            }
        }
#else
        // A regular file (korokoro > file) is cut back to whole lines on a failure, from where
        // this run began writing.
        struct stat st {};
        if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            const int flags = fcntl(fd_, F_GETFL);
            const off_t at = (flags >= 0 && (flags & O_APPEND)) ? st.st_size : HG_CLI_LSEEK(fd_, 0, SEEK_CUR);
            if (at >= 0) {
                truncatable_ = true;
                length_ = startLength_ = static_cast<std::uint64_t>(at);
            }
        }
#endif
    }

void TSink::Open(const std::string& path, const TOptions& o)
{
    // The tables are never written, whatever name or link leads to them.
    const std::string dir = o.tablesDir ? *o.tablesDir : env_.exeDir;
    for (const char* table : {kSurnameTableFile, kGivenNameTableFile})
        if (SameFile(path, dir + table) || SameFile(path, env_.exeDir + table))
            Fail(name_ + " は名前の表ファイルです。表ファイルには書き込めません");
    // Never blocks on a FIFO without a reader; a file without write permission is refused,
    // also for root; --force empties a file only once it is known to be writable.
    const int fd = OpenOutputDescriptor(path, true, !o.append && !o.force, o.force);
    if (fd < 0) {
        if (-fd == EEXIST)
            Fail(name_ + " は既にあります。上書きするには --force、追加するには --append を指定してください");
        Fail(name_ + " を開けません: " + Utf8(IoErrorReason(-fd)));
    }
    fd_ = fd;
    owned_ = true;
    const auto end = HG_CLI_LSEEK(fd, 0, SEEK_END);
    truncatable_ = end >= 0;
    length_ = startLength_ = end >= 0 ? static_cast<std::uint64_t>(end) : 0;
}

// ---------------------------------------------------------------------------------------
// The progress bar

void TProgress::Update(std::int64_t done)
{
    if (!enabled_)
        return;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = static_cast<double>(done) / seconds;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
    const int width = 24;
    const int filled = static_cast<int>(static_cast<double>(width) * static_cast<double>(done) / static_cast<double>(total_));
    char line[200];
    std::snprintf(line, sizeof line, "\r[%s%s] %3d%%  %lld / %lld 名  %.1f 万名/秒  残り %d:%02d ",
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(width - filled), '.').c_str(),
                  static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_)),
                  static_cast<long long>(done), static_cast<long long>(total_), rate / 10000.0,
                  static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    Say(env_, env_.err, line);
}

void TProgress::Finish()
{
    if (shown_)
        Say(env_, env_.err, "\r" + std::string(79, ' ') + "\r");
    shown_ = false;
}

// ---------------------------------------------------------------------------------------
// The process

TEnvironment ProcessEnvironment(const char* argv0)
{
    TEnvironment env;
#ifdef _WIN32
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string exe = n > 0 ? std::string(path, n) : std::string(argv0 ? argv0 : "");
    env.exeDir = std::string(cp932::SplitPathWindows(exe).directory);
    env.outIsTerminal = _isatty(1) != 0;
    env.errIsTerminal = _isatty(2) != 0;
    env.terminalEncoding = GetConsoleOutputCP() == CP_UTF8 ? TEncoding::Utf8 : TEncoding::Cp932;
    _setmode(1, _O_BINARY);
#else
    std::string exe;
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        exe.assign(path, static_cast<std::size_t>(n));
    else if (argv0)
        exe = argv0;
    const std::size_t slash = exe.rfind('/');
    env.exeDir = slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
    env.outIsTerminal = ::isatty(1) != 0;
    env.errIsTerminal = ::isatty(2) != 0;
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::string upper;
    for (char c : codeset)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool shiftJis = upper.find("SJIS") != std::string::npos || upper.find("SHIFT") != std::string::npos ||
                          upper.find("932") != std::string::npos;
    env.terminalEncoding = shiftJis ? TEncoding::Cp932 : TEncoding::Utf8;
    std::setlocale(LC_CTYPE, "C");
#endif
    return env;
}

} // namespace hg::cli

#include "sink.h"

#include "cp932.h"
#include "failure.h"
#include "file.h"
#include "output.h"
#include "pathtext.h"
#include "process.h"
#include "tablenames.h"
#include "tables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace hg::cli {

namespace {

constexpr int kVanished = -1; // TSink::error_: the output file lost its last name

int WriteAll(int fd, std::string_view bytes) noexcept { return base::WriteKeepingWholeLines(fd, bytes, "\n", nullptr); }

std::string InEncoding(const TEnvironment& env, const std::string& utf8)
{
    if (env.terminalEncoding == TEncoding::Cp932)
        if (const auto converted = base::cp932::TryFromUtf8(utf8))
            return *converted;
    return utf8;
}

} // namespace

void Say(const TEnvironment& env, int fd, const std::string& utf8) { (void)SayChecked(env, fd, utf8); }

int SayChecked(const TEnvironment& env, int fd, const std::string& utf8)
{
    // A Windows console takes Unicode: the message reads right in any console code page.
    if (base::IsConsole(fd))
        return base::WriteConsoleText(fd, utf8);
    return WriteAll(fd, InEncoding(env, utf8));
}

// ---------------------------------------------------------------------------------------
// Stop signals

void InstallStopSignals() noexcept { base::InstallStopSignals(); }

int StopSignal() noexcept { return base::StopSignal(); }

// ---------------------------------------------------------------------------------------
// The output sink

TSink::TSink(const TEnvironment& env, const TOptions& o, std::string eol) : env_(env), eol_(std::move(eol))
{
    for (auto& buffer : buffers_)
        buffer.reset(new char[kBufferSize + kSlack]);
    fill_ = buffers_[filling_].get();
    lastCheck_ = std::chrono::steady_clock::now();
    if (!o.output) {
        fd_ = env.out;
        name_ = "標準出力";
        OpenStdout();
    } else {
        name_ = "ファイル「" + PathText(*o.output) + "」";
        Open(*o.output, o);
    }
}

TSink::~TSink()
{
    if (writer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    if (owned_)
        base::CloseDescriptor(fd_);
}

void TSink::Put(std::string_view bytes)
{
    if (bytes.size() > Room())
        Flush();
    std::memcpy(At(), bytes.data(), bytes.size());
    used_ += bytes.size();
}

void TSink::WriteBuffer(const char* bytes, std::size_t size)
{
    if (error_ != 0)
        return; // nothing more after a failure: the file ends on the last whole line
    if (const int err = base::WriteKeepingWholeLines(fd_, std::string_view(bytes, size), eol_, truncatable_ ? &length_ : nullptr))
        error_ = err;
    const auto now = std::chrono::steady_clock::now();
    if (error_ == 0 && owned_ && now - lastCheck_ >= std::chrono::milliseconds(500)) {
        lastCheck_ = now;
        if (base::HasVanished(fd_))
            error_ = kVanished; // whatever is written now is lost: stop
    }
}

void TSink::WriterLoop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ > 0 || quit_; });
        if (pending_ == 0)
            return;
        const int index = oldest_;
        lock.unlock();
        WriteBuffer(buffers_[index].get(), sizes_[index]);
        lock.lock();
        oldest_ = (oldest_ + 1) % kBufferCount;
        --pending_;
        changed_.notify_all();
    }
}

void TSink::WaitIdle(std::unique_lock<std::mutex>& lock)
{
    changed_.wait(lock, [this] { return pending_ == 0; });
}

void TSink::Report(int error)
{
#ifdef EPIPE
    if (error == EPIPE)
        throw TFailure{ExitOk, {}}; // the reader has gone: nothing more to do
#endif
    if (error == kVanished)
        Fail(name_ + "は書き込み中に削除されました。書いた名前は残っていません");
    Fail(name_ + "に書き込めません: " + Utf8(base::IoErrorReason(error)));
}

void TSink::Flush()
{
    if (!writer_.joinable())
        writer_ = std::thread([this] { WriterLoop(); });
    std::unique_lock<std::mutex> lock(mutex_);
    if (error_ != 0)
        Report(error_);
    sizes_[filling_] = used_;
    ++pending_;
    changed_.notify_all();
    // The next buffer in turn is free once all but the one just handed over are written.
    changed_.wait(lock, [this] { return pending_ < kBufferCount; });
    filling_ = (filling_ + 1) % kBufferCount;
    fill_ = buffers_[filling_].get();
    used_ = 0;
}

void TSink::Close()
{
    if (writer_.joinable()) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            WaitIdle(lock);
            quit_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    WriteBuffer(fill_, used_); // the last part on this thread: no thread for short runs
    used_ = 0;
    if (error_ != 0 && error_ != kVanished)
        Report(error_);
    if (owned_) {
        owned_ = false;
        const bool vanished = error_ == kVanished || base::HasVanished(fd_);
        if (const int err = base::CloseDescriptor(fd_))
            Fail(name_ + "を閉じられません: " + Utf8(base::IoErrorReason(err)));
        if (vanished)
            Report(kVanished);
    }
}

void TSink::OpenStdout()
{
    // A regular file (korokoro > file, >> file) is cut back to whole lines on a failure, from
    // where this run began writing.
    if (!base::IsRegularFile(fd_))
        return;
    const std::int64_t at = base::WritePosition(fd_);
    if (at < 0)
        return;
    truncatable_ = true;
    length_ = startLength_ = static_cast<std::uint64_t>(at);
    StartNewLineIfNeeded(base::DescriptorPath(fd_)); // korokoro >> file
}

// Appending after a last line without its line end would join two lines: start a new one.
void TSink::StartNewLineIfNeeded(const std::string& readablePath)
{
    if (startLength_ == 0 || readablePath.empty())
        return;
    const int last = base::ByteAt(readablePath, startLength_ - 1);
    if (last >= 0 && last != '\n') // -1: cannot tell; the file stays as it is
        Put(eol_);
}

void TSink::Open(const std::string& path, const TOptions& o)
{
    // The tables are never written, whatever name or link leads to them.
    const names::TNameTablePaths tables = TablePaths(o, env_);
    for (const char* table : {names::kSurnameTableFile, names::kGivenNameTableFile})
        if (base::SameFile(path, tables.sei) || base::SameFile(path, tables.mei) ||
            base::SameFile(path, base::pathtext::Join(env_.exeDir, table)))
            Fail(name_ + "は名前の表ファイルです。表ファイルには書き込めません");
    // Never blocks on a FIFO without a reader; a file without write permission is refused,
    // also for root; --force empties a file only once it is known to be writable.
    int fd = base::OpenOutputDescriptor(path, true, !o.append && !o.force, o.force);
    if (fd == -EEXIST) {
        // A device such as /dev/null, or a FIFO, is no file whose content could be lost.
        const base::TPathKind kind = base::InspectPath(path).kind;
        const bool regular = kind == base::TPathKind::Missing || kind == base::TPathKind::Regular;
        const int other = regular ? -EEXIST : base::OpenOutputDescriptor(path, false, false, false);
        if (other >= 0 && base::IsRegularFile(other)) {
            base::CloseDescriptor(other); // replaced by a file meanwhile
            fd = -EEXIST;
        } else {
            fd = other;
        }
        if (fd == -EEXIST)
            Fail(name_ + "は既にあります。上書きするには --force、追加するには --append を指定してください");
    }
    if (fd < 0)
        Fail(name_ + "を開けません: " + Utf8(base::IoErrorReason(-fd)));
    fd_ = fd;
    owned_ = true;
    if (base::IsRegularFile(fd)) {
        const std::int64_t end = base::SeekToEnd(fd);
        truncatable_ = end >= 0;
        length_ = startLength_ = end >= 0 ? static_cast<std::uint64_t>(end) : 0;
        StartNewLineIfNeeded(path);
    }
}

// ---------------------------------------------------------------------------------------
// The progress bar

int DisplayWidth(std::string_view utf8)
{
    int width = 0;
    for (char c : utf8) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80)
            width += 1;
        else if (b >= 0xC0)
            width += 2; // a lead byte: our texts hold only wide characters beyond ASCII
    }
    return width;
}

std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds, int columns)
{
    const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
    char percent[16], counts[64], speed[32], remaining[32];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(100.0 * share));
    std::snprintf(counts, sizeof counts, "%lld / %lld 名", static_cast<long long>(done), static_cast<long long>(total));
    std::snprintf(speed, sizeof speed, "%.1f 万名/秒", rate / 10000.0);
    std::snprintf(remaining, sizeof remaining, "残り %d:%02d", static_cast<int>(left) / 60, static_cast<int>(left) % 60);
    const int room = columns - 1;
    // The most that fits: all parts, then without the rate, then without the counts.
    for (const std::string& text : {std::string(percent) + "  " + counts + "  " + speed + "  " + remaining,
                                    std::string(percent) + "  " + counts + "  " + remaining,
                                    std::string(percent) + "  " + remaining, std::string(percent)}) {
        const int free = room - DisplayWidth(text);
        if (free < 0)
            continue;
        const int bar = std::min(40, free - 3); // "[" bar "] "
        if (bar < 10)
            return text;
        const int filled = static_cast<int>(static_cast<double>(bar) * share);
        return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(bar - filled), '.') +
               "] " + text;
    }
    return {};
}

namespace {

// The terminal's width on `fd`, 80 when it cannot be told.
int TerminalColumns(int fd)
{
    const int columns = base::TerminalColumns(fd);
    return columns > 0 ? columns : 80;
}

} // namespace

void TProgress::Update(std::int64_t done)
{
    if (!enabled_)
        return;
    const auto now = TClock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
        return;
    last_ = now;
    const int columns = TerminalColumns(env_.err);
    const std::string line = ProgressLine(done, total_, std::chrono::duration<double>(now - start_).count(), columns);
    // Blanks up to the last column but one wipe what a longer line left.
    const int pad = std::max(0, std::max(columns, shownColumns_) - 1 - DisplayWidth(line));
    Say(env_, env_.err, "\r" + line + std::string(static_cast<std::size_t>(std::min(pad, columns - 1)), ' ') + "\r");
    shownColumns_ = columns;
}

void TProgress::Finish()
{
    if (shownColumns_ == 0)
        return;
    const int columns = TerminalColumns(env_.err);
    Say(env_, env_.err, "\r" + std::string(static_cast<std::size_t>(std::max(columns - 1, 0)), ' ') + "\r");
    shownColumns_ = 0;
}

// ---------------------------------------------------------------------------------------
// The process

namespace {

TEncoding EncodingOf(int codePage) { return codePage == base::kCodePage932 ? TEncoding::Cp932 : TEncoding::Utf8; }

} // namespace

TEnvironment ProcessEnvironment(const char* argv0)
{
    TEnvironment env;
    const std::string exe = base::ExecutablePath(argv0);
    const std::string_view dir = base::pathtext::SplitPath(exe).directory;
    env.exeDir = dir.empty() ? base::pathtext::Join(".", "") : std::string(dir);
    env.outIsTerminal = base::IsTerminal(1);
    env.errIsTerminal = base::IsTerminal(2);
    env.terminalEncoding = EncodingOf(base::TerminalTextCodePage());
    env.localeEncoding = EncodingOf(base::LocaleTextCodePage());
    base::SetBinaryMode(1);
    return env;
}

} // namespace hg::cli

// Where korokoro's bytes go: the output sink (standard output or a file) with its writer thread,
// the progress bar on standard error, messages, the stop signals, and what the process's
// environment is. Everything that differs between the systems lives in sink.cpp.
#pragma once

#include "korokoro.h"
#include "options.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace hg::cli {

// A message of ours (UTF-8) to `fd`, in the messages' encoding; a failure goes unreported.
void Say(const TEnvironment& env, int fd, const std::string& utf8);
// The same for a text the user asked for (help, version): 0, or the system's error number.
int SayChecked(const TEnvironment& env, int fd, const std::string& utf8);

// SIGINT, SIGTERM and SIGHUP (where the system has them) end a run at a line boundary: from
// now on they only note themselves, except those ignored when the process started, which stay
// ignored. A second one of the same kind ends the process at once.
void InstallStopSignals() noexcept;
// The first stop signal received, 0 when none.
int StopSignal() noexcept;

// The bytes of a run go through a ring of buffers: korokoro fills one while a writer thread
// writes the ones handed over before, in order. With one buffer always waiting, the writer goes
// from one write to the next without waiting for the filling thread to wake, so writing never
// stalls while names are made faster than they are written. Buffers hold whole lines only.
class TSink {
public:
    static constexpr std::size_t kBufferSize = 1u << 20;
    static constexpr int kBufferCount = 3; // one written, one waiting, one filled
    static constexpr std::size_t kSlack = 4096; // room for one line beyond kBufferSize

    // Opens -o FILE (refusing an existing regular file unless --append or --force) or takes
    // standard output. `eol` ends the lines; appending to a file whose last line lacks its end
    // starts with one.
    TSink(const TEnvironment& env, const TOptions& o, std::string eol);
    ~TSink();
    TSink(const TSink&) = delete;
    TSink& operator=(const TSink&) = delete;

    // Nothing before this run's bytes: a new or emptied file, a pipe, a terminal. A header or
    // byte-order mark is written only then.
    bool Empty() const { return startLength_ == 0; }
    char* At() { return fill_ + used_; }
    void Advance(char* at) { used_ = static_cast<std::size_t>(at - fill_); }
    std::size_t Room() const { return kBufferSize - used_; } // and kSlack beyond
    void Put(std::string_view bytes);
    // Hands the filled buffer to the writer. Throws TFailure for an earlier failed write (exit
    // status 0 when the reader of a pipe has gone) or an output file deleted meanwhile.
    void Flush();
    // Writes the rest, waits for the writer and closes the file.
    void Close();

private:
    void OpenStdout();
    void Open(const std::string& path, const TOptions& o);
    void StartNewLineIfNeeded(const std::string& readablePath);
    void WriterLoop();
    void WriteBuffer(const char* bytes, std::size_t size); // records the first failure in error_
    void WaitIdle(std::unique_lock<std::mutex>& lock);
    [[noreturn]] void Report(int error);

    const TEnvironment& env_;
    int fd_ = -1;
    bool owned_ = false;
    bool truncatable_ = false;
    std::uint64_t length_ = 0, startLength_ = 0;
    std::string name_;
    std::string eol_;
    std::unique_ptr<char[]> buffers_[kBufferCount];
    int filling_ = 0; // the buffer being filled; handed over in turn, 0, 1, 2, 0, ...
    char* fill_ = nullptr;
    std::size_t used_ = 0;

    // Shared with the writer thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t sizes_[kBufferCount] = {};
    int oldest_ = 0;  // the first buffer handed over and not yet written
    int pending_ = 0; // how many are handed over and not yet written: oldest_, oldest_ + 1, ...
    bool quit_ = false;
    int error_ = 0; // the first failure: an errno value or kVanished
    std::chrono::steady_clock::time_point lastCheck_;
    std::thread writer_;
};

// One line of the progress bar for a terminal `columns` wide: at most columns - 1 columns (the
// last column would wrap), shortened step by step on narrow terminals.
std::string ProgressLine(std::int64_t done, std::int64_t total, double seconds, int columns);
// Columns a text of ours takes: ASCII one, every other character two.
int DisplayWidth(std::string_view utf8);

// The bar on standard error: names done, rate, time left. Drawn only after the first second, a
// few times a second, to the terminal's width of the moment; erased at the end.
class TProgress {
public:
    TProgress(const TEnvironment& env, bool enabled, std::int64_t total)
        : env_(env), enabled_(enabled), total_(total), start_(TClock::now()), last_(start_)
    {
    }
    ~TProgress() { Finish(); }
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    void Update(std::int64_t done);
    void Finish();

private:
    using TClock = std::chrono::steady_clock;
    const TEnvironment& env_;
    bool enabled_;
    std::int64_t total_;
    TClock::time_point start_, last_;
    int shownColumns_ = 0; // the width the last line was drawn for; 0: nothing shown
};

} // namespace hg::cli

// Where korokoro's bytes go: the output sink (standard output or a file), the progress bar on
// standard error, messages, and what the process's environment is. Everything that differs
// between the systems lives in sink.cpp.
#pragma once

#include "korokoro.h"
#include "options.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hg::cli {

// A message or text of ours (UTF-8) to `fd`, in the messages' encoding.
void Say(const TEnvironment& env, int fd, const std::string& utf8);

class TSink {
public:
    static constexpr std::size_t kBufferSize = 1u << 20;
    static constexpr std::size_t kSlack = 4096; // room for one line beyond kBufferSize

    TSink(const TEnvironment& env, const TOptions& o);
    ~TSink();
    TSink(const TSink&) = delete;
    TSink& operator=(const TSink&) = delete;

    // Nothing before this run's bytes: a new or emptied file, a pipe, a terminal. A header or
    // byte-order mark is written only then.
    bool Empty() const { return startLength_ == 0; }
    char* At() { return buffer_.get() + used_; }
    void Advance(char* at) { used_ = static_cast<std::size_t>(at - buffer_.get()); }
    std::size_t Room() const { return kBufferSize - used_; } // and kSlack beyond
    void Put(std::string_view bytes);
    void Flush();
    void Close();
    void SetLineEnd(std::string eol) { eol_ = std::move(eol); }

private:
    void OpenStdout();
    void Open(const std::string& path, const TOptions& o);

    const TEnvironment& env_;
    int fd_ = -1;
    bool owned_ = false;
    bool truncatable_ = false;
    std::uint64_t length_ = 0, startLength_ = 0;
    std::string name_;
    std::string eol_ = "\n";
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The bar on standard error: names done, rate, time left. Drawn only after the first second.
class TProgress {
public:
    TProgress(const TEnvironment& env, bool enabled, std::int64_t total)
        : env_(env), enabled_(enabled), total_(total), start_(Clock::now()), last_(start_)
    {
    }
    void Update(std::int64_t done);
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    const TEnvironment& env_;
    bool enabled_;
    std::int64_t total_;
    Clock::time_point start_, last_;
    bool shown_ = false;
};

} // namespace hg::cli

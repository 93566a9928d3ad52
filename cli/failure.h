// How korokoro's parts end a command with a message, and how they show bytes in one.
#pragma once

#include "cp932.h"

#include <string>
#include <string_view>
#include <utility>

namespace hg::cli {

// A failure that ends the command with `status`; the message is UTF-8 (empty: say nothing).
struct TFailure {
    int status;
    std::string message;
};

[[noreturn]] inline void Fail(std::string message, int status = 1) { throw TFailure{status, std::move(message)}; }

inline std::string Utf8(std::string_view cp932) { return base::cp932::ToUtf8Lossy(cp932); }

// A path as the system gave it, for a message (UTF-8 on Windows, the file system's bytes on
// POSIX; see pathtext.h).
inline std::string PathText(const std::string& native) { return native; }

} // namespace hg::cli

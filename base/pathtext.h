// Paths are not text of the tool. A path is held as a byte string in the form the tool hands to
// the file system:
//  - POSIX: the file system's own bytes (UTF-8 as a rule, whatever characters a name has, code
//    page 932 or not), never passed through code page 932;
//  - Windows: UTF-8. It becomes UTF-16 only at the system call, in file_win32.cpp (the "W"
//    calls), so that any folder name works whatever the system's ANSI code page is; the command
//    line (process.h) and the window hand their paths over as UTF-8 as well.
// Either way no ASCII byte stands inside a character, so "\\", "/", ":" and "." in a path are
// always what they look like (code page 932 text needs cp932::SplitPathWindows for that).
// Paths go from the destination field or the command line to the file system and back to the
// screen in this form; only a message that has to be code page 932 text gets a lossy copy.
#pragma once

#include "cp932.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace hg::base::pathtext {

// A code page 932 text (a constant, a caption) as path bytes.
std::string FromCp932(std::string_view cp932);
// A path in code page 932 for a code page 932 message: a character code page 932 lacks becomes
// "?".
std::string ToCp932Lossy(std::string_view path);

// A path typed or chosen as Unicode text (UTF-8, from the window) as path bytes, and back for
// showing it: a byte that is no UTF-8 (a POSIX name in another encoding) shows as U+FFFD.
std::string FromUnicode(std::string_view utf8);
std::string ToUnicodeLossy(std::string_view path);

// Index of the last byte of `path` that is one of `delimiters`, or npos.
std::size_t LastDelimiter(std::string_view path, std::string_view delimiters) noexcept;

// What ends a file name's extension when looking back from its end: the dot itself, and every
// separator of folders and drives ("/" as well on POSIX).
std::string_view ExtensionDelimiters() noexcept;

// The folder part (up to and including the last separator; empty if none) and the name after
// it. Windows: "\\" and ":" separate; POSIX: "/".
cp932::TPathParts SplitPath(std::string_view path) noexcept;

// `name` in the folder `dir`: the platform's separator goes between them unless `dir` is empty
// or already ends in one (Windows: "\\", "/" or ":"; POSIX: "/").
std::string Join(std::string_view dir, std::string_view name);

} // namespace hg::base::pathtext

// A constant written as a UTF-8 literal, as path bytes: UTF-8 on every platform.
#define HG_PATHTEXT(literal)                                                                   \
    ([]() -> const std::string& {                                                              \
        static const std::string bytes(literal);                                               \
        return bytes;                                                                          \
    }())

// Paths are not text of the tool. A path is held as the bytes the file system takes: UTF-8 on
// POSIX (whatever characters the name has, code page 932 or not), code page 932 on Windows.
// Paths go from the destination field to open() and back to the screen in that form; only a
// message that has to be code page 932 text (the command line, logs) gets a lossy copy.
#pragma once

#include "cp932.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace hg::base::pathtext {

// A code page 932 text (a constant, a caption) as path bytes.
std::string FromCp932(std::string_view cp932);
// A path in code page 932 for a code page 932 message: a character code page 932 lacks becomes
// "?". Unchanged on Windows.
std::string ToCp932Lossy(std::string_view path);

// Index of the last byte of `path` that is one of `delimiters` and stands as a character of its
// own, or npos. Windows: a trail byte of a double-byte character is no delimiter; POSIX: UTF-8
// never puts an ASCII byte inside a character, so every byte counts.
std::size_t LastDelimiter(std::string_view path, std::string_view delimiters) noexcept;

// What ends a file name's extension when looking back from its end: the dot itself, and every
// separator of folders and drives ("/" as well on POSIX).
std::string_view ExtensionDelimiters() noexcept;

} // namespace hg::base::pathtext

// A constant written as a UTF-8 literal, as path bytes of this platform; converted once.
#ifdef _WIN32
#define HG_PATHTEXT(literal) HG_SJIS(literal)
#else
#define HG_PATHTEXT(literal)                                                                   \
    ([]() -> const std::string& {                                                              \
        static const std::string bytes(literal);                                               \
        return bytes;                                                                          \
    }())
#endif

// Code page 932 (Shift_JIS).
//
// Every text of the tool is a byte string in code page 932: table values, captions, messages
// and output lines stay in it from end to end. Conversion to UTF-8 happens only where text
// leaves the tool's own world (drawing, the terminal, UTF-8 table dumps).
//
// A character takes part in code page 932 only when its bytes read back as the same character:
// U+2015 is 0x815C, and U+2014, which glibc would write as 0x815C too, has no form here, as on
// Windows.
#pragma once

#include "codepage.h"
#include "utf8.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hg::base::cp932 {

// A byte that starts a double-byte character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsLeadByte(unsigned char c) noexcept
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The Try forms return nothing when the input holds a sequence that the other side cannot
// represent; the plain forms throw std::invalid_argument then.
std::optional<std::string> TryFromUtf8(std::string_view utf8);
std::optional<std::string> TryToUtf8(std::string_view cp932);
std::string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::string_view cp932);
// Never fails: a character that code page 932 lacks (or a byte that is no UTF-8) becomes "?".
std::string FromUtf8Lossy(std::string_view utf8);
// Never fails: a byte that is no valid code page 932 becomes U+FFFD.
std::string ToUtf8Lossy(std::string_view cp932);

// UTF-8 to code page 932 (or another code page, for tables written in one) for many texts in a
// row, with one converter for all of them. The read-back rule of TCodeConverter holds for every
// code page.
class TEncoder {
public:
    // Throws std::invalid_argument for a code page the system does not know.
    explicit TEncoder(int codePage = kCodePage932);
    // Appends `utf8` to `out`; a character that the code page lacks (or a byte that is no
    // UTF-8) becomes "?". Returns how many characters were replaced.
    std::size_t AppendLossy(std::string& out, std::string_view utf8);
    bool TryAppend(std::string& out, std::string_view utf8) { return converter_.TryAppend(out, utf8); }

private:
    TCodeConverter converter_;
};

// Index of the last byte of `text` that is one of `delimiters` and stands as a character of
// its own (not the second byte of a double-byte character), or npos.
std::size_t LastDelimiter(std::string_view text, std::string_view delimiters) noexcept;

struct TPathParts {
    std::string_view directory; // up to and including the last separator; empty if none
    std::string_view fileName;  // what follows it; the whole text if there is none
};

// A Windows path written in code page 932: "\" and ":" separate, a 0x5C that is the trail byte
// of a double-byte character (表 = 95 5C, ソ = 83 5C) does not. The tool's own paths are UTF-8
// on Windows and split by pathtext::SplitPath; this rule is for code page 932 text that names a
// file (a path from a code page 932 file or program).
TPathParts SplitPathWindows(std::string_view path) noexcept;
// POSIX: "/" separates (it can never be a trail byte).
TPathParts SplitPathPosix(std::string_view path) noexcept;

// ASCII letters folded, double-byte characters compared as they are (a trail byte in the
// ASCII letter range is never folded).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept;

} // namespace hg::base::cp932

// A code page 932 constant written as a UTF-8 literal in the source; converted once, on first use.
#define HG_SJIS(literal)                                                                       \
    ([]() -> const std::string& {                                                              \
        static const std::string converted = ::hg::base::cp932::FromUtf8(literal);             \
        return converted;                                                                      \
    }())

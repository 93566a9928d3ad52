// UTF-8 and UTF-16: checks, the encoder and the code-point walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hg::base {

bool IsAscii(std::string_view s) noexcept;
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns the offset of the first bad byte, or npos.
std::size_t FindBadUtf8(std::string_view s) noexcept;
inline bool IsUtf8(std::string_view s) noexcept { return FindBadUtf8(s) == std::string_view::npos; }

// Bytes of the UTF-8 sequence that a byte starts, by the byte alone: 1 for ASCII and for a byte
// that starts none.
std::size_t Utf8SequenceLength(unsigned char lead) noexcept;

// Appends one code point (below 0x110000, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);
// The code points of well-formed UTF-8.
std::u32string Utf8CodePoints(std::string_view utf8);
// UTF-16LE to UTF-8, up to the first U+0000; an unpaired surrogate becomes U+FFFD.
void AppendUtf16LeAsUtf8(std::string& out, std::string_view bytes);

} // namespace hg::base

// Text helpers of the table reader: UTF-8 checks, UTF-16, and conversion to code page 932.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hg::cds::detail {

bool IsAscii(std::string_view s) noexcept;
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns the offset of the first bad byte, or npos.
std::size_t FindBadUtf8(std::string_view s) noexcept;
inline bool IsUtf8(std::string_view s) noexcept { return FindBadUtf8(s) == std::string_view::npos; }
void AppendUtf8(std::string& out, std::uint32_t codePoint);
// UTF-16LE to UTF-8, up to the first U+0000; an unpaired surrogate becomes U+FFFD.
void AppendUtf16LeAsUtf8(std::string& out, std::string_view bytes);

// Decimal text with an optional sign, within [min, max]; nothing for anything else.
std::optional<std::int64_t> ParseInt(std::string_view s, std::int64_t min, std::int64_t max);

// Converts well-formed UTF-8 to code page 932 (or the code page given); one converter serves a
// whole read.
class Cp932Encoder {
public:
    explicit Cp932Encoder(int codePage = 932);
    ~Cp932Encoder();
    Cp932Encoder(const Cp932Encoder&) = delete;
    Cp932Encoder& operator=(const Cp932Encoder&) = delete;

    // Appends `utf8` to `out`; a character that the code page lacks becomes "?".
    // Returns how many characters were replaced.
    std::size_t Append(std::string& out, std::string_view utf8);

private:
    void* handle_ = nullptr; // iconv_t
    int codePage_ = 932;
};

} // namespace hg::cds::detail

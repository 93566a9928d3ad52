/*
 * Text helpers: checking for ASCII or well-formed UTF-8, writing code points as UTF-8, turning
 * UTF-16LE into UTF-8, converting UTF-8 to a code page, and parsing bounded decimal numbers.
 * Cp932Encoder opens one converter when it is built (an iconv handle on POSIX; on Windows it only
 * keeps the code page) and holds it for its whole life. Each Append reports how many characters
 * became "?".
 */
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace hg::cds::detail {

bool IsAscii(std::string_view s) noexcept
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t FindBadUtf8(std::string_view s) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the length, and lo and hi narrow the second byte so that overlong
        // forms, surrogates and values above U+10FFFF fail. Example: ED A0 80 would be U+D800, but
        // A0 is above hi = 9F, so the offset of ED is returned.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        // The length test comes first, so a sequence cut off by the end is reported at its lead
        // byte without reading past the data.
        if (n - i < len || p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        i += len;
    }
    return std::string_view::npos;
}

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    // There is no range check, so callers must pass valid scalar values. Example: U+00E9 gives C0
    // | 3 = C3, then 80 | 29 = A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16LeAsUtf8(std::string& out, std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // An odd last byte is not a whole unit and is dropped.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = p[2 * i] | (std::uint32_t(p[2 * i + 1]) << 8);
        if (u == 0)
            break;
        // A high surrogate joins the next unit only when that unit is a low one. Example: D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = p[2 * i + 2] | (std::uint32_t(p[2 * i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        AppendUtf8(out, u);
    }
}

namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (input is well-formed).
std::size_t SequenceLength(unsigned char lead) noexcept
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

} // namespace

#ifndef _WIN32

Cp932Encoder::Cp932Encoder(int codePage) : codePage_(codePage)
{
    // When iconv has no converter for the code page, handle_ stays null and Append copies ASCII
    // and replaces everything else.
    const iconv_t cd = iconv_open(("CP" + std::to_string(codePage_)).c_str(), "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1))
        handle_ = cd;
}

Cp932Encoder::~Cp932Encoder()
{
    if (handle_)
        iconv_close(static_cast<iconv_t>(handle_));
}

std::size_t Cp932Encoder::Append(std::string& out, std::string_view utf8)
{
    const std::size_t start = out.size();
    // Code page 932 never takes more bytes than UTF-8 for the same character, and "?" takes one.
    out.resize(start + utf8.size());
    char* dst = out.data() + start;
    std::size_t dstLeft = utf8.size();
    char* src = const_cast<char*>(utf8.data());
    std::size_t srcLeft = utf8.size();
    std::size_t replaced = 0;
    const auto cd = static_cast<iconv_t>(handle_);
    while (srcLeft > 0) {
        // iconv stops at the first character it cannot take and leaves src on it. The loop
        // replaces that one character and hands the rest back to iconv.
        if (cd && iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1))
            break;
        // A character code page 932 lacks (or no converter at all): "?" in its place.
        const std::size_t skip = std::min(SequenceLength(static_cast<unsigned char>(*src)), srcLeft);
        if (!cd && skip == 1) {
            *dst++ = *src; // ASCII needs no converter
        } else {
            *dst++ = '?';
            ++replaced;
        }
        --dstLeft;
        src += skip;
        srcLeft -= skip;
    }
    // Gives back the room not used, for example when a three-byte UTF-8 character became two
    // bytes.
    out.resize(out.size() - dstLeft);
    return replaced;
}

#else

Cp932Encoder::Cp932Encoder(int codePage) : codePage_(codePage) {}
Cp932Encoder::~Cp932Encoder() = default;

std::size_t Cp932Encoder::Append(std::string& out, std::string_view utf8)
{
    // One character at a time, so that each one code page 932 lacks is counted.
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        if (len == 1) {
            out += utf8[i++];
            continue;
        }
        wchar_t wide[2];
        // A character above U+FFFF takes two UTF-16 units, hence room for two. Invalid UTF-8
        // yields 0 units and becomes "?".
        const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + i, int(len), wide, 2);
        char bytes[4];
        BOOL usedDefault = FALSE;
        // WC_NO_BEST_FIT_CHARS stops a missing character from turning into a look-alike, so
        // usedDefault reports it.
        const int n = units > 0 ? WideCharToMultiByte(UINT(codePage_), WC_NO_BEST_FIT_CHARS, wide, units, bytes, sizeof bytes, "?",
                                                      &usedDefault)
                                : 0;
        if (n <= 0 || usedDefault) {
            out += '?';
            ++replaced;
        } else {
            out.append(bytes, std::size_t(n));
        }
        i += len;
    }
    return replaced;
}

#endif

std::optional<std::int64_t> ParseInt(std::string_view s, std::int64_t min, std::int64_t max)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    // A lone sign, like an empty string, is not a number.
    if (i == s.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // Stopping once v passes max + 1 keeps v small. max + 1 itself is let through for the
        // negative bound: with [-128, 127], "-128" reaches 128 here and is negated to -128.
        if (v > max + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v < min || v > max)
        return std::nullopt;
    return v;
}

} // namespace hg::cds::detail

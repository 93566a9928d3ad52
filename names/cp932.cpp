/*
 * Converts text between UTF-8 and code page 932, and handles 932 byte strings without splitting
 * double-byte characters. Each conversion goes through one Convert, built on iconv or on the
 * Windows wide-character calls, which gives the whole result or nothing. The Try functions pass
 * that on, FromUtf8 turns nothing into an exception, and the Lossy ones work piece by piece so
 * that one bad character costs only itself. The path, comparison and delimiter helpers test
 * IsLeadByte at each position and step over the trail byte, since a trail byte can equal an ASCII
 * byte such as '\'.
 */
#include "cp932.h"

#include "text.h" // the table library's UTF-8 encoder

#include <cerrno>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace hg::cp932 {

namespace {

#ifndef _WIN32
// Converts the whole input or nothing; `lossy` replaces what cannot be converted by U+FFFD
// (only used towards UTF-8).
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in, bool lossy)
{
    // A descriptor of all ones means iconv cannot convert between these two encodings; the caller
    // then gets nothing, and a Lossy wrapper an empty string.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    // Three output bytes per input byte plus some slack: a 10-byte input starts with 46 bytes, and
    // E2BIG below doubles the buffer whenever that is too little.
    out.resize(in.size() * 3 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    bool ok = true;
    // iconv stops at the first byte it cannot take or when the buffer is full; each pass resumes
    // from where `src` and `dst` were left.
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            // `dst` points into the old buffer, so the written length is saved before the resize
            // and the pointer is rebuilt from it.
            const size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        if (!lossy) {
            ok = false;
            break;
        }
        // EILSEQ or EINVAL: skip one byte (a whole double-byte pair when it looks like one).
        const unsigned char c = static_cast<unsigned char>(*src);
        // A lead byte with no byte after it is skipped alone, so `srcLeft` never goes below zero.
        const size_t skip = (IsLeadByte(c) && srcLeft >= 2) ? 2 : 1;
        src += skip;
        srcLeft -= skip;
        static constexpr char kReplacement[] = "\xEF\xBF\xBD";
        // The replacement needs three bytes; the buffer doubles first when fewer are left.
        if (dstLeft < 3) {
            const size_t used = out.size() - dstLeft;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        for (char r : std::string_view(kReplacement, 3))
            *dst++ = r;
        dstLeft -= 3;
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}
#else
std::optional<std::string> Convert(UINT toCp, UINT fromCp, std::string_view in, bool lossy)
{
    // MultiByteToWideChar fails on a zero length, which the check below would report as no
    // conversion.
    if (in.empty())
        return std::string();
    if (lossy) {
        // As the iconv path does, one U+FFFD for each character that does not convert (the
        // system's own replacement would be its default character, "・" for code page 932).
        if (auto whole = Convert(toCp, fromCp, in, false))
            return whole;
        std::string out;
        // Retries each character alone, two bytes for a lead byte that has a follower, so only the
        // characters that fail become the replacement.
        for (std::size_t i = 0; i < in.size();) {
            const std::size_t length = IsLeadByte(static_cast<unsigned char>(in[i])) && i + 1 < in.size() ? 2 : 1;
            const auto piece = Convert(toCp, fromCp, in.substr(i, length), false);
            out += piece ? *piece : std::string("\xEF\xBF\xBD");
            i += length;
        }
        return out;
    }
    const DWORD flags = MB_ERR_INVALID_CHARS;
    int wide = MultiByteToWideChar(fromCp, flags, in.data(), int(in.size()), nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    std::wstring w(size_t(wide), L'\0');
    MultiByteToWideChar(fromCp, flags, in.data(), int(in.size()), w.data(), wide);
    BOOL usedDefault = FALSE;
    // No "best fit": a character the code page lacks fails, as with iconv, instead of becoming a
    // look-alike (é is no e).
    const DWORD toFlags = toCp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // For UTF-8 the flags must be 0 and the default-character pointer null, so the no-best-fit
    // flag and `usedDefault` apply only to other code pages.
    int bytes = WideCharToMultiByte(toCp, toFlags, w.data(), wide, nullptr, 0, nullptr,
                                    toCp == CP_UTF8 ? nullptr : &usedDefault);
    if (bytes <= 0 || usedDefault)
        return std::nullopt;
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(toCp, toFlags, w.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}
#endif

} // namespace

#ifndef _WIN32
std::optional<std::string> TryFromUtf8(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, false); }
std::optional<std::string> TryToUtf8(std::string_view text) { return Convert("UTF-8", "CP932", text, false); }
// With iconv the lossy path gives nothing only when the descriptor cannot be opened, and that
// becomes an empty string.
std::string ToUtf8Lossy(std::string_view text) { return Convert("UTF-8", "CP932", text, true).value_or(std::string()); }
#else
std::optional<std::string> TryFromUtf8(std::string_view utf8) { return Convert(932, CP_UTF8, utf8, false); }
std::optional<std::string> TryToUtf8(std::string_view text) { return Convert(CP_UTF8, 932, text, false); }
std::string ToUtf8Lossy(std::string_view text) { return Convert(CP_UTF8, 932, text, true).value_or(std::string()); }
#endif

std::string FromUtf8(std::string_view utf8)
{
    if (auto converted = TryFromUtf8(utf8))
        return *std::move(converted);
    // Callers that must not lose characters get an exception instead of a substituted text.
    throw std::invalid_argument("text not representable in code page 932");
}

std::string FromUtf8Lossy(std::string_view utf8)
{
    if (auto whole = TryFromUtf8(utf8))
        return *std::move(whole);
    // Character by character, so that one the code page lacks costs only itself.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte alone: "é" starts with 0xC3, so two bytes go to the
        // code page and, lacking there, become one '?'. A stray continuation byte counts as one.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text is retried byte by byte.
        if (i + length > utf8.size())
            length = 1;
        out += TryFromUtf8(utf8.substr(i, length)).value_or("?");
        i += length;
    }
    return out;
}

std::u32string Utf8CodePoints(std::string_view utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The length is read from the lead byte and the low six bits of each following byte are
        // shifted in: "é" (C3 A9) gives 0x03 << 6 | 0x29 = 0xE9.
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

std::size_t LastDelimiter(std::string_view text, std::string_view delimiters) noexcept
{
    std::size_t found = std::string_view::npos;
    // Scans forward and keeps the last hit, since a backward scan cannot tell a trail byte from a
    // single-byte character.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c)) {
            ++i; // its trail byte is part of the same character
            continue;
        }
        if (delimiters.find(static_cast<char>(c)) != std::string_view::npos)
            found = i;
    }
    return found;
}

namespace {
PathParts SplitAt(std::string_view path, std::size_t sep) noexcept
{
    // No separator: the whole path is the name and the directory is empty.
    if (sep == std::string_view::npos)
        return {std::string_view(), path};
    return {path.substr(0, sep + 1), path.substr(sep + 1)};
}
} // namespace

// ':' counts as a separator, so the drive-relative C:b.txt splits into C: and b.txt.
PathParts SplitPathWindows(std::string_view path) noexcept { return SplitAt(path, LastDelimiter(path, "\\:")); }
PathParts SplitPathPosix(std::string_view path) noexcept { return SplitAt(path, path.rfind('/')); }

PathParts SplitPath(std::string_view path) noexcept
{
#ifdef _WIN32
    return SplitPathWindows(path);
#else
    return SplitPathPosix(path);
#endif
}

void AppendUtf8(std::string& out, char32_t c) { cds::detail::AppendUtf8(out, static_cast<std::uint32_t>(c)); }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // Different lengths cannot match; equal lengths let the loop read `b[i]` wherever it reads
    // `a[i]`.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (IsLeadByte(x)) {
            // Both bytes of a double-byte character must match exactly.
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        // Only a to z are folded, so other bytes and every double-byte character compare exactly.
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace hg::cp932

/*
 * Code page 932 helpers on top of TCodeConverter: strict and lossy conversions both ways, and byte
 * scans that step over double-byte characters. The free conversion functions use one thread-local
 * encoder and decoder per thread, so no two threads share a converter's scratch buffer or system
 * handle. The Try forms return nullopt where the plain forms throw. The lossy forms retry piece by
 * piece only after the whole text has failed. Path splitting and case folding walk the bytes from
 * the start, so a trail byte such as 0x5C is never taken for a separator or a letter.
 */
#include "cp932.h"

#include "utf8.h"

#include <stdexcept>

namespace hg::base::cp932 {

namespace {

// One converter of each direction for each thread, made on first use.
TEncoder& Encoder()
{
    thread_local TEncoder encoder;
    return encoder;
}

TCodeConverter& Decoder()
{
    thread_local TCodeConverter decoder(kCodePage932, kCodePageUtf8);
    return decoder;
}

} // namespace

TEncoder::TEncoder(int codePage) : converter_(kCodePageUtf8, codePage) {}

std::size_t TEncoder::AppendLossy(std::string& out, std::string_view utf8)
{
    if (converter_.TryAppend(out, utf8))
        return 0;
    // Character by character, so that one the code page lacks costs only itself.
    std::size_t replaced = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
        // A sequence that would run past the end is tried as one byte, so the loop never reads
        // beyond the text.
        if (i + length > utf8.size())
            length = 1;
        // Each failing piece costs exactly one "?", e.g. "a" followed by a character the code page
        // lacks gives "a?" and returns 1.
        if (!converter_.TryAppend(out, utf8.substr(i, length))) {
            out += '?';
            ++replaced;
        }
        i += length;
    }
    return replaced;
}

std::optional<std::string> TryFromUtf8(std::string_view utf8)
{
    std::string out;
    if (!Encoder().TryAppend(out, utf8))
        return std::nullopt;
    return out;
}

std::optional<std::string> TryToUtf8(std::string_view text)
{
    std::string out;
    if (!Decoder().TryAppend(out, text))
        return std::nullopt;
    return out;
}

std::string FromUtf8(std::string_view utf8)
{
    if (auto converted = TryFromUtf8(utf8))
        return *std::move(converted);
    throw std::invalid_argument("text not representable in code page 932");
}

std::string ToUtf8(std::string_view text)
{
    if (auto converted = TryToUtf8(text))
        return *std::move(converted);
    throw std::invalid_argument("bytes that are no code page 932 text");
}

std::string FromUtf8Lossy(std::string_view utf8)
{
    std::string out;
    Encoder().AppendLossy(out, utf8);
    return out;
}

std::string ToUtf8Lossy(std::string_view text)
{
    std::string out;
    TCodeConverter& decoder = Decoder();
    if (decoder.TryAppend(out, text))
        return out;
    // One U+FFFD for each character that does not convert: a whole double-byte pair when the
    // byte starts one.
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte that is the last byte is tried alone; a failing pair gives one U+FFFD for
        // both bytes.
        const std::size_t length = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        if (!decoder.TryAppend(out, text.substr(i, length)))
            AppendUtf8(out, 0xFFFD);
        i += length;
    }
    return out;
}

std::size_t LastDelimiter(std::string_view text, std::string_view delimiters) noexcept
{
    std::size_t found = std::string_view::npos;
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
TPathParts SplitAt(std::string_view path, std::size_t sep) noexcept
{
    // With no separator the directory is empty and the whole path is the file name.
    if (sep == std::string_view::npos)
        return {std::string_view(), path};
    return {path.substr(0, sep + 1), path.substr(sep + 1)};
}
} // namespace

TPathParts SplitPathWindows(std::string_view path) noexcept { return SplitAt(path, LastDelimiter(path, "\\:")); }
// "/" is below 0x80 and so never a trail byte here, which is why a plain rfind is enough.
TPathParts SplitPathPosix(std::string_view path) noexcept { return SplitAt(path, path.rfind('/')); }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // Folding keeps every byte's length, so texts of different lengths never match.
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
        // Only 'a' to 'z' fold, e.g. "abc.TXT" equals "ABC.txt".
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace hg::base::cp932

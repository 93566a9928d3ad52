/*
 * Strict whole-text conversion and lenient decoding, built on the per-platform TSystemConverter.
 * TCodeConverter converts forward, then, unless the target is UTF-8, converts the result back and
 * compares it with the input, so a character counts only when it round-trips. TCodePageDecoder
 * tries the whole text first and falls back to pieces of one to four bytes, putting U+FFFD where
 * none converts.
 */
#include "codepage.h"

#include "utf8.h"

namespace hg::base {

namespace {

bool KeepsAscii(int codePage) noexcept { return codePage == kCodePage932 || codePage == kCodePageUtf8; }

} // namespace

TCodeConverter::TCodeConverter(int fromCodePage, int toCodePage)
    : from_(fromCodePage), to_(toCodePage), asciiAsIs_(KeepsAscii(fromCodePage) && KeepsAscii(toCodePage)),
      forward_(fromCodePage, toCodePage)
{
    if (toCodePage != kCodePageUtf8)
        back_ = std::make_unique<detail::TSystemConverter>(toCodePage, fromCodePage);
}

TCodeConverter::~TCodeConverter() = default;

bool TCodeConverter::TryAppend(std::string& out, std::string_view in)
{
    // ASCII skips the system call only when both code pages keep it unchanged, e.g. "abc" from 932
    // to 65001.
    if (asciiAsIs_ && IsAscii(in)) {
        out.append(in);
        return true;
    }
    const std::size_t start = out.size();
    if (!forward_.TryAppend(out, in))
        return false;
    if (back_) {
        scratch_.clear();
        // Any failure or any difference from `in` removes what forward_ appended, leaving `out` as
        // it was.
        if (!back_->TryAppend(scratch_, std::string_view(out).substr(start)) || scratch_ != in) {
            out.resize(start);
            return false;
        }
    }
    return true;
}

TCodePageDecoder::TCodePageDecoder(int codePage) : converter_(codePage, kCodePageUtf8) {}

bool TCodePageDecoder::ToUtf8(std::string_view text, std::string& out)
{
    out.clear();
    if (IsAscii(text)) {
        out.assign(text);
        return true;
    }
    if (converter_.TryAppend(out, text))
        return true;
    // The shortest piece from each position that is a character; U+FFFD for a byte that starts
    // none (no code page has characters of more than four bytes).
    constexpr std::size_t kLongestCharacter = 4;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (length <= kLongestCharacter && i + length <= text.size() &&
               !converter_.TryAppend(out, text.substr(i, length)))
            ++length;
        // A lone lead byte at the end of the text converts at no length, so it becomes one U+FFFD
        // and decoding goes on with the next byte.
        if (length > kLongestCharacter || i + length > text.size()) {
            AppendUtf8(out, 0xFFFD);
            length = 1;
        }
        i += length;
    }
    return false;
}

} // namespace hg::base

// Conversion between code pages through the system's own tables: iconv on POSIX, the Win32
// conversions on Windows. Code pages go by their Windows numbers (932, 65001 for UTF-8, ...).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace hg::base {

inline constexpr int kCodePage932 = 932;
inline constexpr int kCodePageUtf8 = 65001;

namespace detail {
// The system's conversion of one direction (codepage_posix.cpp, codepage_win32.cpp).
class TSystemConverter {
public:
    TSystemConverter(int fromCodePage, int toCodePage); // throws std::invalid_argument
    ~TSystemConverter();
    TSystemConverter(const TSystemConverter&) = delete;
    TSystemConverter& operator=(const TSystemConverter&) = delete;
    // Appends all of `in`, converted, and returns true; false (and `out` as it was) when `in`
    // holds anything that does not convert. No replacement characters, no look-alikes chosen
    // by the system on Windows; glibc may still map a character one way (see TCodeConverter).
    bool TryAppend(std::string& out, std::string_view in);

private:
    [[maybe_unused]] int from_, to_; // the Win32 conversion's; iconv keeps its own
    void* handle_ = nullptr;
};
} // namespace detail

// Whole texts from one code page to another, strictly: a text converts completely or not at
// all. A character converts only when its bytes in the target code page read back as the same
// character, so that every system gives the same answer: glibc's CP932 writes U+2014 (em dash)
// as 0x815C, which is U+2015 when read, where Windows knows no form for U+2014.
class TCodeConverter {
public:
    // Throws std::invalid_argument for a code page the system does not know.
    TCodeConverter(int fromCodePage, int toCodePage);
    ~TCodeConverter();
    TCodeConverter(const TCodeConverter&) = delete;
    TCodeConverter& operator=(const TCodeConverter&) = delete;

    int FromCodePage() const noexcept { return from_; }
    int ToCodePage() const noexcept { return to_; }
    // Appends all of `in`, converted, to `out` and returns true; returns false with `out` as it
    // was when `in` holds bytes that are no text in the source code page or a character that
    // the target one lacks.
    bool TryAppend(std::string& out, std::string_view in);

private:
    int from_, to_;
    bool asciiAsIs_;                               // both sides keep ASCII as it is
    detail::TSystemConverter forward_;
    std::unique_ptr<detail::TSystemConverter> back_; // the read-back check; none towards UTF-8
    std::string scratch_;
};

// Text of a code page on its way to UTF-8, for text of unknown quality (table dumps): a byte
// that starts no character of the code page becomes U+FFFD, and decoding goes on after it.
class TCodePageDecoder {
public:
    // Throws std::invalid_argument for a code page the system does not know.
    explicit TCodePageDecoder(int codePage);
    int CodePage() const noexcept { return converter_.FromCodePage(); }
    // The UTF-8 form of `text` into `out`; false (with U+FFFD for each bad byte) when a byte is
    // no valid text in the code page.
    bool ToUtf8(std::string_view text, std::string& out);

private:
    TCodeConverter converter_;
};

} // namespace hg::base

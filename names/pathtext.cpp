/*
 * Converts between code page 932 text and path bytes: on Windows paths already are code page 932
 * and pass unchanged, elsewhere they are UTF-8 and are converted.
 */
#include "pathtext.h"

#include "cp932.h"

namespace hg::pathtext {

std::string FromCp932(std::string_view cp932)
{
#ifdef _WIN32
    return std::string(cp932);
#else
    return cp932::ToUtf8Lossy(cp932);
#endif
}

std::string ToCp932Lossy(std::string_view path)
{
#ifdef _WIN32
    return std::string(path);
#else
    if (auto whole = cp932::TryFromUtf8(path))
        return *whole;
    // Character by character, so that one the code page lacks costs only itself.
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        const auto lead = static_cast<unsigned char>(path[i]);
        // The UTF-8 lead byte gives the character's length, e.g. 0xE3 gives 3; a stray
        // continuation byte, or a sequence cut short at the end, counts as one byte.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > path.size())
            length = 1;
        out += cp932::TryFromUtf8(path.substr(i, length)).value_or("?");
        i += length;
    }
    return out;
#endif
}

std::size_t LastDelimiter(std::string_view path, std::string_view delimiters) noexcept
{
#ifdef _WIN32
    // The code page 932 search skips trail bytes, which may equal a backslash.
    return cp932::LastDelimiter(path, delimiters);
#else
    return path.find_last_of(delimiters);
#endif
}

} // namespace hg::pathtext

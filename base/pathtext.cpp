#include "pathtext.h"

namespace hg::base::pathtext {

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
    return cp932::FromUtf8Lossy(path);
#endif
}

std::size_t LastDelimiter(std::string_view path, std::string_view delimiters) noexcept
{
#ifdef _WIN32
    return cp932::LastDelimiter(path, delimiters);
#else
    return path.find_last_of(delimiters);
#endif
}

std::string_view ExtensionDelimiters() noexcept
{
#ifdef _WIN32
    return ".\\:";
#else
    return ".\\:/";
#endif
}

} // namespace hg::base::pathtext

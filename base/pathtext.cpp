#include "pathtext.h"

namespace hg::base::pathtext {

namespace {

#ifdef _WIN32
constexpr std::string_view kFolderSeparators = "\\:";
constexpr std::string_view kFolderEnds = "\\/:";
constexpr char kSeparator = '\\';
#else
constexpr std::string_view kFolderSeparators = "/";
constexpr std::string_view kFolderEnds = "/";
constexpr char kSeparator = '/';
#endif

} // namespace

std::string FromCp932(std::string_view cp932) { return cp932::ToUtf8Lossy(cp932); }

std::string ToCp932Lossy(std::string_view path) { return cp932::FromUtf8Lossy(path); }

std::string FromUnicode(std::string_view utf8) { return std::string(utf8); }

std::string ToUnicodeLossy(std::string_view path)
{
    // Valid UTF-8 comes back whole. Otherwise each complete valid sequence and each ASCII byte is
    // copied, and every other byte becomes one U+FFFD.
    if (IsUtf8(path))
        return std::string(path);
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(path[i]));
        if (length > 1 && i + length <= path.size() && IsUtf8(path.substr(i, length))) {
            out.append(path.substr(i, length));
            i += length;
        } else if (static_cast<unsigned char>(path[i]) < 0x80) {
            out += path[i++];
        } else {
            AppendUtf8(out, 0xFFFD);
            ++i;
        }
    }
    return out;
}

std::size_t LastDelimiter(std::string_view path, std::string_view delimiters) noexcept
{
    return path.find_last_of(delimiters);
}

std::string_view ExtensionDelimiters() noexcept
{
#ifdef _WIN32
    return ".\\:";
#else
    return ".\\:/";
#endif
}

cp932::TPathParts SplitPath(std::string_view path) noexcept
{
    // On Windows "C:\a\b.txt" splits into "C:\a\" and "b.txt", and "C:b.txt" into "C:" and
    // "b.txt".
    const std::size_t at = path.find_last_of(kFolderSeparators);
    if (at == std::string_view::npos)
        return {std::string_view(), path};
    return {path.substr(0, at + 1), path.substr(at + 1)};
}

std::string Join(std::string_view dir, std::string_view name)
{
    std::string joined(dir);
    if (!dir.empty() && kFolderEnds.find(dir.back()) == std::string_view::npos)
        joined += kSeparator;
    joined.append(name);
    return joined;
}

} // namespace hg::base::pathtext

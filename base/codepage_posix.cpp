// The system's conversions on POSIX: iconv.
#include "codepage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace hg::base::detail {

namespace {

// 65001 becomes "UTF-8"; any other number n becomes "CPn", e.g. 932 gives "CP932".
std::string IconvName(int codePage)
{
    if (codePage == kCodePageUtf8)
        return "UTF-8";
    return "CP" + std::to_string(codePage);
}

} // namespace

TSystemConverter::TSystemConverter(int fromCodePage, int toCodePage) : from_(fromCodePage), to_(toCodePage)
{
    const iconv_t cd = iconv_open(IconvName(toCodePage).c_str(), IconvName(fromCodePage).c_str());
    // The message names fromCodePage unless that is UTF-8, then toCodePage.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("code page " + std::to_string(fromCodePage == kCodePageUtf8 ? toCodePage : fromCodePage) +
                                    " is not known to this system");
    handle_ = cd;
}

TSystemConverter::~TSystemConverter() { iconv_close(static_cast<iconv_t>(handle_)); }

bool TSystemConverter::TryAppend(std::string& out, std::string_view in)
{
    const auto cd = static_cast<iconv_t>(handle_);
    // Resets the conversion state, so a shift state left by an earlier call does not carry into
    // this text.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t start = out.size();
    // Starts with twice the input plus 16 bytes; on E2BIG the buffer doubles.
    out.resize(start + in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data() + start;
    std::size_t dstLeft = out.size() - start;
    bool flushed = false;
    while (!flushed) {
        // Once the input is used up, one call without input ends a stateful encoding's shift.
        const bool finishing = srcLeft == 0;
        const std::size_t result = finishing ? iconv(cd, nullptr, nullptr, &dst, &dstLeft)
                                             : iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (result != static_cast<std::size_t>(-1)) {
            flushed = finishing;
            continue;
        }
        if (errno != E2BIG) {
            out.resize(start); // EILSEQ or EINVAL: not all of it converts
            return false;
        }
        // dst must be recomputed from the bytes already produced, because the resize may move the
        // buffer.
        const std::size_t used = out.size() - dstLeft;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = out.size() - used;
    }
    // Drops the unused tail of the buffer.
    out.resize(out.size() - dstLeft);
    return true;
}

} // namespace hg::base::detail

/*
 * File output above the platform's detail primitives. It covers whole-file writes through a stdio
 * stream and descriptor writes that split large buffers and retry interrupted calls. It also turns
 * errno values into Japanese messages. WriteKeepingWholeLines keeps the file length that its
 * caller passes in, so that after a failure the file can be cut back to a line boundary.
 */
#include "file.h"

#include "cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace hg::base {

int WriteWholeFile(const std::string& path, std::string_view bytes) noexcept
{
    std::FILE* file = detail::CreateFileStream(path);
    if (!file)
        return errno ? errno : EIO;
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved before fclose, which may change errno; a write failure is reported ahead of a close
    // failure.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return 0;
    return writeError ? writeError : errno ? errno : EIO;
}

int WriteKeepingWholeLines(int fd, std::string_view bytes, std::string_view lineEnd, std::uint64_t* fileLength) noexcept
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        // Each call asks for at most 2^30 bytes; a short write only advances `written` for the
        // next round.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, 1u << 30);
        const std::int64_t n = detail::WriteSome(fd, bytes.data() + written, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A call that takes no bytes gives ENOSPC rather than reading errno.
            const int err = n < 0 ? errno : ENOSPC;
            if (fileLength) {
                // Keep only whole lines: cut the file after the last line end that reached it.
                const std::string_view reached(bytes.data(), written);
                const std::size_t lastLineEnd = reached.rfind(lineEnd);
                // E.g. fileLength 100, lineEnd "\r\n", 50 bytes reached, last "\r\n" at 40: keep
                // is 142, and the 8 bytes of the broken line are cut.
                std::uint64_t keep =
                    *fileLength + (lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + lineEnd.size());
                // Best effort: the write's own failure is what is reported.
                if (keep < *fileLength + written && !detail::Truncate(fd, keep))
                    keep = *fileLength + written;
                *fileLength = keep;
            }
            return err;
        }
        written += static_cast<std::size_t>(n);
    }
    if (fileLength)
        *fileLength += written;
    return 0;
}

std::int64_t WriteOnce(int fd, const char* data, std::size_t size) noexcept
{
    for (;;) {
        const std::int64_t n = detail::WriteSome(fd, data, std::min<std::size_t>(size, 1u << 30));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -std::int64_t(errno);
    }
}

bool CutFile(int fd, std::uint64_t length) noexcept { return detail::Truncate(fd, length); }

bool IsToolFile(const std::string& path, const std::vector<std::string>& toolFiles) noexcept
{
    return std::any_of(toolFiles.begin(), toolFiles.end(), [&](const std::string& own) { return SameFile(path, own); });
}

std::string IoErrorReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return HG_SJIS("ファイルまたはディレクトリが見つかりません");
    case EACCES:
    case EPERM: return HG_SJIS("アクセスが拒否されました");
    case EISDIR: return HG_SJIS("同じ名前のディレクトリがあります");
    case ENOTDIR: return HG_SJIS("パスの途中にディレクトリでないものがあります");
    case ENOSPC: return HG_SJIS("ディスクの空き領域が不足しています");
#ifdef EDQUOT
    case EDQUOT: return HG_SJIS("ディスクの使用量の上限を超えました");
#endif
    case EFBIG: return HG_SJIS("ファイルが大きすぎます");
    case EROFS: return HG_SJIS("読み取り専用のファイルシステムです");
    case ENAMETOOLONG: return HG_SJIS("パスが長すぎます");
    case EIO: return HG_SJIS("入出力エラーが発生しました");
    case EMFILE:
    case ENFILE: return HG_SJIS("開いているファイルが多すぎます");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return HG_SJIS("ファイルは使用中です");
    case EINVAL: return HG_SJIS("ファイル名が正しくありません");
    case EBADF: return HG_SJIS("出力先が開かれていません (閉じられた記述子です)");
    case EAGAIN: return HG_SJIS("出力先が今は書き込みを受け付けません (非ブロッキングの記述子です)");
    case ENOMEM: return HG_SJIS("メモリが足りません");
    case EPIPE: return HG_SJIS("読み出す側が閉じられました");
    case ENXIO: return HG_SJIS("読み出す相手のいない FIFO かソケットで、すぐには開けません");
    // Any other number keeps its value in the message.
    default: return HG_SJIS("原因不明のエラーが発生しました (エラー番号 ") + std::to_string(errorNumber) + ")";
    }
}

} // namespace hg::base

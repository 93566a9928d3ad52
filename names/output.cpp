#include "output.h"

#include "tablenames.h"

#include "cp932.h"
#include "datafiles.h"
#include "errors.h"
#include "file.h"
#include "pathtext.h"
#include "run.h"

#include <algorithm>
#include <cerrno>

namespace hg::names {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// How long a write held up by its reader waits before the pump is asked again.
constexpr int kWaitSliceMs = 20;

// One of the tool's own files (its tables, its help file, itself), whatever name or link leads
// to it.
bool IsToolFile(const std::string& path, const TToolPlace& tool) { return base::IsToolFile(path, tool.ownFiles); }

} // namespace

void AppendNameLine(std::string& out, int layout, std::string_view kanji, std::string_view reading)
{
    switch (layout) {
    case TabSeparated:
        out.append(kanji).append(1, '\t').append(reading);
        break;
    case KanjiOnly:
        out.append(kanji);
        break;
    case ReadingOnly:
        out.append(reading);
        break;
    case CommaQuoted:
    default: // the group always has one of its four items selected
        out.append(1, '\'').append(kanji).append("','").append(reading).append(1, '\'');
        break;
    }
    out.append(kCrLf);
}

TOutputFile::TOutputFile() = default;

TOutputFile::~TOutputFile()
{
    if (fd_ >= 0)
        base::CloseDescriptor(fd_);
}

std::vector<std::string> TableFilesIn(const std::string& exeDir) { return {exeDir + kSurnameTableFile, exeDir + kGivenNameTableFile}; }

TOpenOutcome TOutputFile::OpenDestination(std::string& destination, const TToolPlace& tool, IDestinationView& view)
{
    if (destination == NoOutputMarker())
        return TOpenOutcome::NoFile;
    if (base::PathTooLong(destination)) {
        path_ = destination;
        Fail("を開けません", ENAMETOOLONG);
    }

    if (base::FileExists(destination)) {
        if (IsToolFile(destination, tool)) {
            view.ShowMessage(ToolFileMessage());
            return TOpenOutcome::Abandoned;
        }
        switch (view.AskOverwrite()) {
        case TOverwriteAnswer::Overwrite:
            Open(destination, TMode::Overwrite);
            return TOpenOutcome::Opened;
        case TOverwriteAnswer::Append:
            Open(destination, TMode::Append);
            return TOpenOutcome::Opened;
        case TOverwriteAnswer::Cancel:
            break;
        }
        return TOpenOutcome::Abandoned;
    }

    if (base::pathtext::SplitPath(destination).directory.empty()) {
        destination = BareNameFolder(tool.exeDir) + destination; // portable or installed copy
        view.ShowDestination(destination);
    }
    const base::cp932::TPathParts parts = base::pathtext::SplitPath(destination);
    if (!base::DirectoryExists(std::string(parts.directory))) {
        view.ShowMessage(HG_SJIS("「出力先」の指定されたディレクトリは存在しません。"));
        return TOpenOutcome::Abandoned;
    }
    if (parts.fileName.empty()) {
        view.ShowMessage(HG_SJIS("「出力先」のファイル名が入力されていません。"));
        return TOpenOutcome::Abandoned;
    }
    if (IsToolFile(destination, tool)) { // a bare name completed into the tool's own folder
        view.ShowMessage(ToolFileMessage());
        return TOpenOutcome::Abandoned;
    }
    Open(destination, TMode::Create);
    return TOpenOutcome::Opened;
}

void TOutputFile::Fail(const char* utf8What, int errorNumber) { Fail(utf8What, base::IoErrorReason(errorNumber)); }

void TOutputFile::Fail(const char* utf8What, const std::string& cp932Reason)
{
    throw EHanagumoError(HG_SJIS("ファイル '"), path_, "' " + base::cp932::FromUtf8(utf8What) + ": " + cp932Reason);
}

const std::string& ToolFileMessage()
{
    return HG_SJIS("「出力先」にはころころ帳の実行ファイル、データファイルやヘルプファイルを指定できません。");
}

void TOutputFile::Open(const std::string& path, TMode mode)
{
    if (fd_ >= 0)
        Close();
    path_ = path;
    failed_ = false;
    if (base::PathTooLong(path))
        Fail("を開けません", ENAMETOOLONG);
    const char* const failure = mode == TMode::Append ? "に追加できません" : "を作成できません";
    // A file that came into being meanwhile is emptied as well.
    const int fd = base::OpenOutputDescriptor(path, mode != TMode::Append, false, mode != TMode::Append);
    if (fd < 0)
        Fail(failure, -fd);
    const std::int64_t end = base::SeekToEnd(fd);
    if (end < 0 && end != -ESPIPE) {
        base::CloseDescriptor(fd);
        Fail("の末尾へ移動できません", static_cast<int>(-end));
    }
    fd_ = fd;
    flushedBytes_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    // A reader that stops reading must not hold the window inside write(): such a destination
    // takes what fits, and the rest waits while the window's messages are pumped.
    const base::TStream stream = base::SetNonBlockingStream(fd);
    stream_ = stream.nonBlocking;
    wholeWrite_ = stream.wholeWrite;
    givenUp_ = false;
    linesWritten_ = 0;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    lineEnds_.clear();
    lineEnds_.reserve(kBufferSize / 8);
}

bool TOutputFile::WriteNameLine(int layout, std::string_view kanji, std::string_view reading)
{
    const std::size_t length = kanji.size() + reading.size() + 5; // the longest layout's extra bytes
    if (buffer_.size() + length > kBufferSize && !Flush())
        return false;
    AppendNameLine(buffer_, layout, kanji, reading);
    lineEnds_.push_back(static_cast<std::uint32_t>(buffer_.size()));
    return true;
}

int TOutputFile::WriteBuffer()
{
    if (failed_ || givenUp_ || fd_ < 0) {
        buffer_.clear();
        lineEnds_.clear();
        return 0;
    }
    std::size_t written = 0, limit = buffer_.size();
    int err = 0;
    while (written < limit) {
        std::size_t piece = limit - written;
        if (wholeWrite_ && piece > wholeWrite_) {
            // Whole lines of at most one atomic write each: a pipe whose reader stops never
            // holds half a line, so a stop ends at once on a whole line.
            const auto end = std::upper_bound(lineEnds_.begin(), lineEnds_.end(), written + wholeWrite_);
            if (end != lineEnds_.begin() && *(end - 1) > written)
                piece = std::min<std::size_t>(*(end - 1), limit) - written;
        }
        const std::int64_t n = base::WriteOnce(fd_, buffer_.data() + written, piece);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if ((n == -EAGAIN || n == -EWOULDBLOCK) && stream_) {
            // The reader holds the write up: wait a little, let the window answer, go on.
            (void)base::WaitWritable(fd_, kWaitSliceMs);
            switch (waitPump_ ? waitPump_() : TWaitAnswer::Wait) {
            case TWaitAnswer::Wait:
                break;
            case TWaitAnswer::Stop: // a line begun is finished: the reader never gets half a line
                givenUp_ = true;
                limit = *std::lower_bound(lineEnds_.begin(), lineEnds_.end(), written);
                break;
            case TWaitAnswer::Abandon:
                givenUp_ = true;
                limit = written;
                break;
            }
            continue;
        }
        err = n < 0 ? static_cast<int>(-n) : ENOSPC;
        break;
    }
    // Only whole lines count, and a file keeps only them: it is cut after the last one.
    const auto whole = std::upper_bound(lineEnds_.begin(), lineEnds_.end(), written) - lineEnds_.begin();
    const std::uint64_t kept = whole > 0 ? lineEnds_[static_cast<std::size_t>(whole - 1)] : 0;
    if (err && !stream_ && kept < written)
        (void)base::CutFile(fd_, flushedBytes_ + kept);
    flushedBytes_ += kept;
    linesWritten_ += static_cast<std::uint64_t>(whole);
    failed_ = err != 0;
    buffer_.clear();
    lineEnds_.clear();
    return err;
}

bool TOutputFile::Flush()
{
    if (const int err = WriteBuffer())
        Fail("に書き込めません", err);
    return !givenUp_;
}

void TOutputFile::Close()
{
    if (fd_ < 0)
        return;
    const int writeError = WriteBuffer();
    // A file deleted (or whose folder was removed) while it is written takes every write, and
    // all of it is lost when closed: that is a failure, not a finished run.
    const bool vanished = base::HasVanished(fd_);
    const int fd = fd_;
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    lineEnds_.clear();
    lineEnds_.shrink_to_fit();
    const int closeError = base::CloseDescriptor(fd);
    if (writeError)
        Fail("に書き込めません", writeError);
    if (closeError)
        Fail("を閉じられません", closeError);
    if (vanished)
        Fail("を閉じられません", HG_SJIS("出力中にファイルが削除されたため、書き込んだ名前は残っていません"));
}

} // namespace hg::names

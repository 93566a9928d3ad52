// The output file of a run: resolving the destination, the four line layouts, buffered
// writing with CR LF, closing. Texts are code page 932 bytes; paths are the file system's bytes
// (pathtext.h). The file itself is reached through the output descriptor of file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::names {

enum class TOpenOutcome { NoFile, Opened, Abandoned };

// The answer to "the destination exists": what the confirmation dialog's buttons mean.
enum class TOverwriteAnswer { Overwrite, Append, Cancel };

// What opening a destination may ask or tell the user.
class IDestinationView {
public:
    virtual ~IDestinationView() = default;
    virtual TOverwriteAnswer AskOverwrite() = 0;
    virtual void ShowMessage(const std::string& text) = 0;       // the plain message box
    // A bare file name completed with the executable's folder: the user sees the whole path.
    virtual void ShowDestination(const std::string& path) = 0;   // edtOutput's text
};

// Where the tool lives: a bare destination name is completed with `exeDir` (with its final
// separator), and none of `ownFiles` (its tables, help file, executable) is ever written.
struct TToolPlace {
    std::string exeDir;
    std::vector<std::string> ownFiles;
};
// The tables a tool in `exeDir` reads: its own files wherever it runs.
std::vector<std::string> TableFilesIn(const std::string& exeDir);

// Layouts by the index of radKeisiki's items.
enum TLineLayout : int { CommaQuoted = 0, TabSeparated = 1, KanjiOnly = 2, ReadingOnly = 3 };

// Appends the name line of `layout` and its CR LF to `out`.
void AppendNameLine(std::string& out, int layout, std::string_view kanji, std::string_view reading);

// The message for a destination that is one of the tool's own files.
const std::string& ToolFileMessage();

// What a write that its reader holds up (a FIFO, a pipe, a socket or a terminal that takes no
// bytes for now) does after each short wait: wait on, stop on a whole line, or give up at once.
enum class TWaitAnswer { Wait, Stop, Abandon };
// Called between those waits, every few tens of milliseconds: it pumps the window's messages.
using TWaitPump = std::function<TWaitAnswer()>;

class TOutputFile {
public:
    enum class TMode { Create, Overwrite, Append };
    static constexpr std::size_t kBufferSize = 256 * 1024;

    TOutputFile();
    ~TOutputFile();                  // closes without reporting, if a run left it open
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Opening the destination, the run's start step: may ask the view (overwrite question,
    // messages) and may complete a bare name in `destination` with the executable's directory,
    // which the view is then shown. Throws EHanagumoError when the file cannot be opened; a file
    // that failed to open is untouched.
    TOpenOutcome OpenDestination(std::string& destination, const TToolPlace& tool, IDestinationView& view);

    // Never blocks (a FIFO without a reader fails at once), refuses a file that has no write
    // permission bit for anybody, and empties a file only once it is known to be writable.
    void Open(const std::string& path, TMode mode);
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // The pump called while a reader holds up a write; without one the write waits on.
    void SetWaitPump(TWaitPump pump) { waitPump_ = std::move(pump); }
    // One name line through the buffer. Throws EHanagumoError when the system refuses bytes;
    // the file then ends after the last whole line that reached it. False when the destination
    // takes no more lines because the pump said stop or abandon while a reader held it up: this
    // line is not written, nor anything after it.
    bool WriteNameLine(int layout, std::string_view kanji, std::string_view reading);
    // The name lines of this opening that reached the destination whole (an appended file's
    // earlier lines do not count): all lines handed over, once they are flushed, and fewer
    // after a failed or given-up write.
    std::uint64_t LinesWritten() const noexcept { return linesWritten_; }
    // Writes what is buffered and closes. Throws EHanagumoError on failure of either, and when
    // the file lost its last name while it was written (its lines are gone).
    void Close();

private:
    void Append(std::string_view bytes);
    int WriteBuffer(); // 0, or the system's error number
    bool Flush();
    [[noreturn]] void Fail(const char* utf8What, int errorNumber);
    [[noreturn]] void Fail(const char* utf8What, const std::string& cp932Reason);

    int fd_ = -1;
    std::string path_;           // the file system's bytes, for messages
    std::string buffer_;
    std::vector<std::uint32_t> lineEnds_; // where each line of the buffer ends
    std::uint64_t linesWritten_ = 0;
    bool stream_ = false;        // a non-blocking FIFO, pipe, socket or terminal
    std::size_t wholeWrite_ = 0; // a pipe takes writes of up to this many bytes whole or not at all
    bool givenUp_ = false;      // stopped or abandoned while held up: nothing more is written
    TWaitPump waitPump_;
    std::uint64_t flushedBytes_ = 0; // file length after the last successful flush
    bool failed_ = false;        // a write failed: nothing more is written
};

} // namespace hg::names

// The process on Windows: the wide command line, GetModuleFileNameW, the console.
#include "process.h"

#include "codepage.h"
#include "wide_win32.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace hg::base {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void NoteStopSignal(int signal)
{
    if (gStopSignal == 0)
        gStopSignal = signal;
    std::signal(signal, SIG_DFL); // the next one ends the process
}

// _get_osfhandle gives INVALID_HANDLE_VALUE for a descriptor that is not open.
HANDLE HandleOf(int fd) noexcept { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

} // namespace

std::vector<std::string> ProcessArguments(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::vector<std::string> args;
    int count = 0;
    // Entry 0 is the program name, so the loop starts at 1; the array must be released with
    // LocalFree.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int i = 1; i < count; ++i)
        args.push_back(win32::Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::string ExecutablePath(const char* argv0)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A full buffer means the name was cut short, so the buffer doubles from 260 to 520 and
        // onward. At 33280 units, a result that still fills the buffer falls back to argv0.
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return argv0 ? argv0 : "";
        if (n < path.size()) {
            path.resize(n);
            return win32::Narrow(path);
        }
        if (path.size() >= 32768)
            return argv0 ? argv0 : "";
        path.resize(path.size() * 2);
    }
}

int LocaleTextCodePage() { return ::GetACP() == CP_UTF8 ? kCodePageUtf8 : kCodePage932; }

// Any console output code page other than UTF-8 counts as 932.
int TerminalTextCodePage() { return ::GetConsoleOutputCP() == CP_UTF8 ? kCodePageUtf8 : kCodePage932; }

bool IsTerminal(int fd) noexcept { return ::_isatty(fd) != 0; }

bool IsConsole(int fd) noexcept
{
    DWORD mode = 0;
    const HANDLE handle = HandleOf(fd);
    // GetConsoleMode succeeds only on a console handle, so files and pipes give false.
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

int WriteConsoleText(int fd, std::string_view utf8) noexcept
{
    try {
        // Lossy: a byte that is no UTF-8 shows as U+FFFD rather than losing the message.
        std::wstring wide(utf8.size(), L'\0');
        // One UTF-16 unit per byte always suffices. A conversion failure (0) writes nothing and
        // reports success.
        const int n = utf8.empty() ? 0 : ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), int(wide.size()));
        wide.resize(std::size_t(std::max(n, 0)));
        const HANDLE handle = HandleOf(fd);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            const DWORD piece = DWORD(std::min<std::size_t>(wide.size() - done, 8192));
            // A zero count written is taken as failure, so the loop cannot spin.
            if (!::WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0)
                return win32::ErrnoFromLastError(::GetLastError());
            done += written;
        }
        return 0;
    } catch (...) {
        // Reached when the wide buffer cannot be allocated.
        return ENOMEM;
    }
}

int TerminalColumns(int fd) noexcept
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    // This is the visible window's width, not the buffer's: Left 0 and Right 119 give 120 columns.
    if (::GetConsoleScreenBufferInfo(HandleOf(fd), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 0;
}

void SetBinaryMode(int fd) noexcept { ::_setmode(fd, _O_BINARY); }

void InstallStopSignals() noexcept
{
    for (int signal : {SIGINT, SIGTERM}) {
        // std::signal returns the old handler. A signal ignored at start is set back to ignored,
        // after briefly having NoteStopSignal.
        const auto previous = std::signal(signal, NoteStopSignal);
        if (previous == SIG_IGN)
            std::signal(signal, SIG_IGN);
    }
}

int StopSignal() noexcept { return gStopSignal; }

} // namespace hg::base

// The process on POSIX.
#include "process.h"

#include "codepage.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hg::base {

namespace {

// Written only by the signal handler and read by StopSignal; volatile sig_atomic_t makes access
// from a handler well defined.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void NoteStopSignal(int signal)
{
    // Only the first signal is kept; later ones leave it unchanged.
    if (gStopSignal == 0)
        gStopSignal = signal;
}

} // namespace

std::vector<std::string> ProcessArguments(int argc, char** argv)
{
    // argv[0], the program name, is dropped; a null argv or an argc of 0 or 1 gives no arguments.
    if (argc <= 1 || !argv)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ExecutablePath(const char* argv0)
{
    char path[4096];
    // Uses Linux's link to the running executable. readlink adds no terminating zero, so the
    // string is built from the length n.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        return std::string(path, static_cast<std::size_t>(n));
    return argv0 ? argv0 : "";
}

int LocaleTextCodePage()
{
    // The codeset is read under the environment's locale, and LC_CTYPE is then left at "C", not at
    // whatever it was before.
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, "C");
    std::string upper;
    for (char c : codeset)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The match ignores case: "Shift_JIS" becomes "SHIFT_JIS" and matches, while "UTF-8" matches
    // nothing and gives UTF-8.
    const bool shiftJis = upper.find("SJIS") != std::string::npos || upper.find("SHIFT") != std::string::npos ||
                          upper.find("932") != std::string::npos;
    return shiftJis ? kCodePage932 : kCodePageUtf8;
}

int TerminalTextCodePage() { return LocaleTextCodePage(); }

bool IsTerminal(int fd) noexcept { return ::isatty(fd) != 0; }

bool IsConsole(int fd) noexcept
{
    (void)fd;
    return false;
}

int WriteConsoleText(int fd, std::string_view utf8) noexcept
{
    for (std::size_t done = 0; done < utf8.size();) {
        const ssize_t n = ::write(fd, utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would make no progress, so it ends the loop as EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int TerminalColumns(int fd) noexcept
{
    struct winsize size {};
    // A reported width of 0 is treated as unknown.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

void SetBinaryMode(int fd) noexcept { (void)fd; }

void InstallStopSignals() noexcept
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A failed query leaves that signal's handling unchanged.
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue; // ignored by whoever started us (nohup, trap ''): it stays ignored
        struct sigaction noted {};
        noted.sa_handler = NoteStopSignal;
        sigemptyset(&noted.sa_mask);
        noted.sa_flags = SA_RESTART | SA_RESETHAND; // writes go on; a second signal ends the process
        ::sigaction(signal, &noted, nullptr);
    }
}

int StopSignal() noexcept { return gStopSignal; }

} // namespace hg::base

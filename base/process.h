// The process and its terminals: the arguments, the executable's own path, the terminals'
// code pages and width, messages to a console, and the stop signals. process_posix.cpp and
// process_win32.cpp hold each platform's calls.
//
// Arguments and paths are UTF-8 on Windows (pathtext.h): the command line is read as UTF-16 and
// converted, so that a Japanese folder or option works whatever the ANSI code page is. A message
// to a Windows console goes out through the console's wide-character output, so that it reads
// right in any console code page; anything else (a file, a pipe) gets bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hg::base {

// The arguments after the program name. POSIX: argv as it is; Windows: the wide command line,
// each argument as UTF-8 (argv is ignored).
std::vector<std::string> ProcessArguments(int argc, char** argv);

// The running executable's full path (path bytes), or `argv0` when the system cannot tell.
std::string ExecutablePath(const char* argv0);

// The code page the tool's text takes in this locale: kCodePage932 where the system's code
// page is code page 932 (a Japanese Windows, a Shift_JIS locale), else kCodePageUtf8. On
// Windows every ANSI code page but UTF-8 counts as code page 932: the tool's text is code page
// 932 there, as the window writes it.
int LocaleTextCodePage();
// The same for the terminal or console messages go to (Windows: the console's output code page).
int TerminalTextCodePage();

bool IsTerminal(int fd) noexcept;
// A Windows console, which takes Unicode text (WriteConsoleW); never on POSIX, where a terminal
// takes the bytes of its locale.
bool IsConsole(int fd) noexcept;
// Writes UTF-8 text to the console on `fd`: 0, or the system's error number.
int WriteConsoleText(int fd, std::string_view utf8) noexcept;
// The terminal's width in columns on `fd`, 0 when it cannot be told.
int TerminalColumns(int fd) noexcept;
// Bytes pass unchanged through `fd` (Windows: no CR added before LF).
void SetBinaryMode(int fd) noexcept;

// SIGINT, SIGTERM and SIGHUP (where the system has them) from now on only note themselves,
// except those ignored when the process started, which stay ignored. A second one of the same
// kind ends the process at once.
void InstallStopSignals() noexcept;
// The first stop signal received, 0 when none.
int StopSignal() noexcept;

} // namespace hg::base

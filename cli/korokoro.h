// korokoro: the window's names for scripts and pipelines. Everything but main() lives here,
// so that tests run it on their own tables, descriptors and terminals.
#pragma once

#include "options.h"

#include <string>
#include <vector>

namespace hg::cli {

// A run ended by a stop signal exits with 128 + its number.
enum TExitStatus : int { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitSignalBase = 128 };

struct TEnvironment {
    std::string exeDir;              // the executable's folder with its final separator (path bytes)
    int out = 1;                     // standard output
    int err = 2;                     // standard error
    bool outIsTerminal = false;
    bool errIsTerminal = false;
    TEncoding terminalEncoding = TEncoding::Utf8; // of the terminal and of messages
    TEncoding localeEncoding = TEncoding::Utf8;   // the locale's: the default of the output
};

// One whole command: parses `args` (without the program name), writes names, help or messages.
int RunKorokoro(const std::vector<std::string>& args, const TEnvironment& env);

// What the environment of this process is (the terminals, the locale's or console's code page).
TEnvironment ProcessEnvironment(const char* argv0);

} // namespace hg::cli

// korokoro: the command-line companion of ころころ帳.
#include "korokoro.h"
#include "sink.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
#ifdef SIGPIPE
    // A closed pipe shows as EPIPE from write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    hg::cli::InstallStopSignals();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return hg::cli::RunKorokoro(args, hg::cli::ProcessEnvironment(argc > 0 ? argv[0] : nullptr));
}

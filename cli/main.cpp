// korokoro: the command-line companion of ころころ帳.
#include "korokoro.h"
#include "sink.h"

#include "process.h"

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
    // Windows: the wide command line as UTF-8, so that paths and 男/女 arrive whatever the code page.
    const std::vector<std::string> args = hg::base::ProcessArguments(argc, argv);
    return hg::cli::RunKorokoro(args, hg::cli::ProcessEnvironment(argc > 0 ? argv[0] : nullptr));
}

// Hanagumo: start-up. Makes the application object and sets its title, creates the About box and
// the overwrite question (both hidden) and then the main window, which takes them, and runs the
// event loop until the main window has closed.
#include "AboutBox.h"
#include "Application.h"
#include "Edit.h"
#include "kakunin.h"
#include "awhhelp.h"
#include "cp932.h"
#include "datafiles.h"
#include "pathtext.h"

#include "random.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[])
{
#ifdef SIGPIPE
    // A FIFO or pipe whose reader goes away fails the write (EPIPE) with a message, instead of
    // ending the tool without one.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QApplication app(argc, argv);
    using namespace hg::forms;
    InstallDesktopLook(app);
    QApplication::setQuitOnLastWindowClosed(false); // the main window's closing ends the tool

    TApplication application;
    application.SetTitle("Hanagumo");
    // An installed copy finds its help file among its data folders (datafiles.h); a portable one
    // keeps it beside the executable, named like it.
    if (const auto data = hg::names::TDataEnvironment::OfProcess(application.ExeDir()); data.installed)
        application.SetCurrentHelpFile(hg::names::FindDataFile(
            data, hg::base::pathtext::SplitPath(hg::help::ChangeFileExt(application.ExeName(), ".chm")).fileName));
    TfrmAboutBox aboutBox(application);
    TfrmKakunin kakunin;
    TfrmEdit edit(application, aboutBox, kakunin, hg::names::DefaultRandom());
    QObject::connect(&edit, &TfrmEdit::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    edit.show();
    return app.exec();
}

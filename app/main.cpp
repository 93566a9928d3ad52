// Hanagumo: start-up. Sets the application title, creates the main window, the About box and
// the overwrite question in that order (the last two hidden), then runs the event loop until
// the main window has closed.
#include "AboutBox.h"
#include "Application.h"
#include "Edit.h"
#include "kakunin.h"
#include "awhhelp.h"
#include "cp932.h"
#include "datafiles.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    using namespace hg::forms;
    InstallDesktopLook(app);
    QApplication::setQuitOnLastWindowClosed(false); // the main window's closing ends the tool

    Application().SetTitle("Hanagumo");
    // An installed copy finds its help file among its data folders (datafiles.h); a portable one
    // keeps it beside the executable, named like it.
    if (const auto data = hg::TDataEnvironment::OfProcess(Application().ExeDir()); data.installed)
        Application().SetCurrentHelpFile(hg::FindDataFile(
            data, hg::cp932::SplitPath(hg::help::ChangeFileExt(Application().ExeName(), ".chm")).fileName));
    TfrmEdit edit;
    QObject::connect(&edit, &TfrmEdit::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
    edit.show();
    TfrmAboutBox aboutBox;
    frmAboutBox = &aboutBox;
    TfrmKakunin kakunin;
    frmKakunin = &kakunin;
    const int code = app.exec();
    frmAboutBox = nullptr;
    frmKakunin = nullptr;
    return code;
}

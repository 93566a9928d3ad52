// Hanagumo: start-up. Sets the application title, creates the main window, the About box and
// the overwrite question in that order (the last two hidden), then runs the event loop until
// the main window has closed.
#include "AboutBox.h"
#include "Application.h"
#include "Edit.h"
#include "kakunin.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    using namespace hg::forms;
    InstallDesktopLook(app);
    QApplication::setQuitOnLastWindowClosed(false); // the main window's closing ends the tool

    Application().SetTitle("Hanagumo");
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

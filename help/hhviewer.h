// THtmlHelpViewer: our HTML Help viewer for systems without hhctrl.ocx. It answers the bridge's
// requests (awhhelp.h), reading the .chm through chmlib (chmfile.h) and showing its pages in one
// Qt window, which is reused for every later request:
//
//   ShowTopic      "file.chm" shows the default topic, "file.chm::/page.htm" that page.
//   ShowContext    the topic that the file's context map gives for the number.
//   ShowPopup      "file.chm::/cshelp.txt": that entry of the text file in a small popup whose
//                  top centre is at the given point.
//
// A failure carries a Japanese reason (code page 932). The viewer window is top-level whatever
// the caller window.
// Links between pages stay in the window; links to web pages and mail addresses go to
// openExternal. Needs a QApplication.
#pragma once

#include "helpapi.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace hg::help {

class TChmFile;
class THelpWindow;

class THtmlHelpViewer final : public IHelpViewer {
public:
    THtmlHelpViewer();
    ~THtmlHelpViewer() override;
    THtmlHelpViewer(const THtmlHelpViewer&) = delete;
    THtmlHelpViewer& operator=(const THtmlHelpViewer&) = delete;

    THelpResult ShowTopic(const std::string& file) override;
    THelpResult ShowContext(const std::string& file, std::uint32_t context) override;
    THelpResult ShowPopup(const std::string& source, std::uint32_t id, THelpPoint at, TWindowHandle owner) override;
    // Hides the window and the popup.
    void CloseAll();

    // Where links to web pages and mail addresses go; QDesktopServices::openUrl by default.
    std::function<bool(const QUrl&)> openExternal;

    // For tests and the window's owner: the viewer window (null until a topic was shown), the
    // popup (null until one was shown), the shown topic ("/index.htm") and the popup's text.
    QWidget* Window() const;
    QLabel* Popup() const;
    QString CurrentTopic() const;

private:
    // The file, or null with `failure` set.
    std::shared_ptr<TChmFile> OpenFile(const std::string& path, THelpResult& failure);
    THelpResult Show(const std::shared_ptr<TChmFile>& chm, const std::string& topic);
    void PlacePopup(const QString& text, THelpPoint at);

    std::unique_ptr<THelpWindow> window_;
    std::unique_ptr<QLabel> popup_;
    std::shared_ptr<TChmFile> file_; // the last file opened, kept for the next call
};

} // namespace hg::help

// THtmlHelpWin: the system's HTML Help viewer (hhctrl.ocx) behind IHelpViewer, for the Windows
// build. The only place that speaks the HTML Help API: its command numbers and records, the
// one-time initialisation with its cookie, the desktop window as caller, and the last-error
// query whose description becomes a request's reason.
#pragma once

#include "helpapi.h"

#include <cstdint>

namespace hg::help {

class THtmlHelpWin final : public IHelpViewer {
public:
    // `module` is the viewer's library; tests put in their own.
    explicit THtmlHelpWin(const char* module = "hhctrl.ocx") : moduleName_(module) {}
    ~THtmlHelpWin() override;
    THtmlHelpWin(const THtmlHelpWin&) = delete;
    THtmlHelpWin& operator=(const THtmlHelpWin&) = delete;

    THelpResult ShowTopic(const std::string& file) override;
    THelpResult ShowContext(const std::string& file, std::uint32_t context) override;
    // A popup that fails gives no reason: the bridge reports none.
    THelpResult ShowPopup(const std::string& source, std::uint32_t id, THelpPoint at, TWindowHandle owner) override;

private:
    // Before every request: loads hhctrl.ocx on first use and initialises the viewer until it
    // has written its cookie. False when the viewer cannot be loaded.
    bool Start();
    // HtmlHelpW, once started, with `file` a path (UTF-8 on Windows, see pathtext.h) or null:
    // the viewer's window, or 0 when it opened none.
    TWindowHandle Call(TWindowHandle caller, const char* file, unsigned command, std::uintptr_t data);
    // The viewer's last error as a request's outcome.
    THelpResult LastError(TWindowHandle caller);
    static THelpResult Unavailable();

    const char* moduleName_;
    void* module_ = nullptr;    // HMODULE of hhctrl.ocx
    void* htmlHelpW_ = nullptr; // its HtmlHelpW
    std::uint32_t cookie_ = 0xFFFFFFFFu; // all ones until the viewer's initialisation wrote one
};

} // namespace hg::help

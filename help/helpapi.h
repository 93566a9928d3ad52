// What the help bridge needs of the application and of the help viewer. No Qt here: the bridge's
// logic is built and tested without a display, against fakes of these two interfaces.
//
// The viewer is typed: show a topic, a context's topic or a text popup, each with its outcome.
// The HTML Help API's records and command numbers live only at the Windows edge
// (winhelpviewer.cpp); the Linux build puts our own viewer (hhviewer.h) behind IHelpViewer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace hg::help {

// A window handle as the viewer sees it; 0 is none.
using TWindowHandle = std::uintptr_t;

// The application help event: (command, data, callHelp) -> result. The application sets
// callHelp to true before the call; a handler that clears it has taken the request over.
using THelpEvent = std::function<bool(std::uint16_t command, std::int32_t data, bool& callHelp)>;

// Windows help command numbers, as the application's help event carries them.
inline constexpr std::uint16_t HELP_CONTEXT = 1;
inline constexpr std::uint16_t HELP_QUIT = 2;
inline constexpr std::uint16_t HELP_CONTENTS = 3;
inline constexpr std::uint16_t HELP_CONTEXTPOPUP = 8;
inline constexpr std::uint16_t HELP_FINDER = 11;
inline constexpr std::uint16_t HELP_SETPOPUP_POS = 13;

// What a viewer request came to: shown, or failed with the viewer's reason (code page 932; empty
// when the viewer gave none, and then nothing is reported).
struct THelpResult {
    bool shown = true;
    std::string error;

    static THelpResult Shown() { return {}; }
    static THelpResult Failed(std::string reason) { return {false, std::move(reason)}; }
};

// A point on the screen, in pixels.
struct THelpPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The part of the application object that the bridge uses.
class IHelpApplication {
public:
    virtual ~IHelpApplication() = default;
    virtual void SetOnHelp(THelpEvent handler) = 0;      // replaces any earlier handler
    virtual const THelpEvent& OnHelp() const = 0;
    // Raises the help event with callHelp = true; returns the handler's result when it cleared
    // callHelp, else goes on with the application's own help handling (none here: false).
    virtual bool HelpCommand(std::uint16_t command, std::int32_t data) = 0;
    virtual std::string CurrentHelpFile() const = 0;     // empty when none is set
    virtual std::string ExeName() const = 0;             // full path of the running executable
    virtual std::string Title() const = 0;               // code page 932
    // A modal message box; text and caption in code page 932; returns the button pressed.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    virtual TWindowHandle ActiveFormWindow() const = 0;     // the active form's window, or 0
};

// The help viewer. Files are paths in code page 932 (the file system's bytes on POSIX); a file
// may name a topic inside it as "file.chm::/page.htm".
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    // The file's default topic, or the topic it names.
    virtual THelpResult ShowTopic(const std::string& file) = 0;
    // The topic that the file's context map gives for `context`.
    virtual THelpResult ShowContext(const std::string& file, std::uint32_t context) = 0;
    // Entry `id` of the text file `source` ("file.chm::/cshelp.txt") in a small popup whose top
    // centre is at `at`, owned by the window `owner` (0: none).
    virtual THelpResult ShowPopup(const std::string& source, std::uint32_t id, THelpPoint at, TWindowHandle owner) = 0;
};

} // namespace hg::help

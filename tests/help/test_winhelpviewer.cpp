// The system's HTML Help viewer (hhctrl.ocx) behind the bridge's viewer interface, on Windows:
// the shipped help file opens in a viewer window of its own title, a missing one opens nothing
// and leaves an error the bridge can ask for. Runs beside Hanagumo.chm (the build's bin folder).
#include "cp932.h"
#include "helpviewer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace hg::help {
namespace {

constexpr unsigned kCloseAll = 18; // HH_CLOSE_ALL

std::string FullPath(const char* name)
{
    char buffer[MAX_PATH];
    const DWORD n = GetFullPathNameA(name, MAX_PATH, buffer, nullptr);
    return std::string(buffer, n < MAX_PATH ? n : 0);
}

std::string WindowTitle(HelpWindow window)
{
    char title[256] = {};
    GetWindowTextA(reinterpret_cast<HWND>(window), title, sizeof title);
    return title;
}

TEST(THtmlHelpWin, ShowsTheHelpFileInAViewerWindowWithItsTitle)
{
    const auto viewer = CreateHtmlHelpViewer();
    const std::string file = FullPath("Hanagumo.chm");
    ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;

    const HelpWindow window = viewer->HtmlHelpA(viewer->GetDesktopWindow(), file.c_str(), HH_DISPLAY_TOPIC, 0);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(IsWindow(reinterpret_cast<HWND>(window)));
    EXPECT_EQ(WindowTitle(window), cp932::FromUtf8("ころころ帳 ヘルプ"));
    viewer->HtmlHelpA(0, nullptr, kCloseAll, 0);
}

TEST(THtmlHelpWin, AMissingFileOpensNothingAndTheLastErrorCanBeFetched)
{
    const auto viewer = CreateHtmlHelpViewer();
    const std::string file = FullPath("no such help.chm");
    EXPECT_EQ(viewer->HtmlHelpA(viewer->GetDesktopWindow(), file.c_str(), HH_DISPLAY_TOPIC, 0), 0u);

    // The record goes to the system as it is; what it reports differs between Windows versions,
    // but the description, when there is one, is the caller's to free.
    HH_LAST_ERROR last{};
    last.cbStruct = sizeof last;
    viewer->HtmlHelpA(0, nullptr, HH_GET_LAST_ERROR, reinterpret_cast<std::uintptr_t>(&last));
    if (last.description)
        viewer->SysFreeString(last.description);
}

} // namespace
} // namespace hg::help

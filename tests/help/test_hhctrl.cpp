// The system's HTML Help viewer (hhctrl.ocx) behind the viewer interface, on Windows: the
// shipped help file opens in a viewer window of its own title, and a missing one opens nothing
// and fails. Runs beside Hanagumo.chm (the build's bin folder).
#include "cp932.h"
#include "winhelpviewer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace hg::help {
namespace {

std::string FullPath(const char* name)
{
    char buffer[MAX_PATH];
    const DWORD n = GetFullPathNameA(name, MAX_PATH, buffer, nullptr);
    return std::string(buffer, n < MAX_PATH ? n : 0);
}

TEST(THtmlHelpWin, ShowsTheHelpFileInAViewerWindowWithItsTitle)
{
    THtmlHelpWin viewer;
    const std::string file = FullPath("Hanagumo.chm");
    ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;

    EXPECT_TRUE(viewer.ShowTopic(file).shown);
    const HWND window = FindWindowA(nullptr, base::cp932::FromUtf8("ころころ帳 ヘルプ").c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    PostMessageA(window, WM_CLOSE, 0, 0);
}

TEST(THtmlHelpWin, AMissingFileOpensNothingAndFails)
{
    THtmlHelpWin viewer;
    EXPECT_FALSE(viewer.ShowTopic(FullPath("no such help.chm")).shown);
}

} // namespace
} // namespace hg::help

// The system's HTML Help viewer (hhctrl.ocx) behind the viewer interface, on Windows: the
// shipped help file opens in a viewer window of its own title, and a missing one opens nothing
// and fails. Runs beside Hanagumo.chm (the build's bin folder).
#include "winhelpviewer.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace hg::help {
namespace {

// The full path of `name` as the viewer takes paths: UTF-8 (the folder may have any name, and
// any length).
std::string FullPath(const wchar_t* name)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(name, DWORD(full.size()), full.data(), nullptr);
        if (n == 0)
            return {};
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n); // the size it needs, terminating zero included
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.data(), int(full.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(std::size_t(bytes > 0 ? bytes : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, full.data(), int(full.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

TEST(THtmlHelpWin, ShowsTheHelpFileInAViewerWindowWithItsTitle)
{
    THtmlHelpWin viewer;
    ASSERT_NE(GetFileAttributesW(L"Hanagumo.chm"), INVALID_FILE_ATTRIBUTES);

    EXPECT_TRUE(viewer.ShowTopic(FullPath(L"Hanagumo.chm")).shown);
    const HWND window = FindWindowW(nullptr, L"ころころ帳 ヘルプ");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
}

TEST(THtmlHelpWin, AMissingFileOpensNothingAndFails)
{
    THtmlHelpWin viewer;
    EXPECT_FALSE(viewer.ShowTopic(FullPath(L"no such help.chm")).shown);
}

} // namespace
} // namespace hg::help

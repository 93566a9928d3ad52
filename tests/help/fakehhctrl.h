// What the stand-in for hhctrl.ocx (fakehhctrl.cpp) records and answers; the test reaches it
// through the library's exports FakeState and FakeReset.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct TFakeHtmlHelpCall {
    std::uintptr_t caller;
    bool hasFile;
    std::string file; // as UTF-8
    UINT command;
    DWORD_PTR data;
};

// The HTML Help API's popup record as the stand-in reads it (htmlhelp.h).
struct TFakeHhPopup {
    int cbStruct;
    HINSTANCE hinst;
    UINT idString;
    LPCWSTR pszText;
    POINT pt;
    COLORREF clrForeground;
    COLORREF clrBackground;
    RECT rcMargins;
    LPCWSTR pszFont;
};

struct TFakeHtmlHelp {
    std::vector<TFakeHtmlHelpCall> calls;
    std::vector<TFakeHhPopup> popups;
    bool writesCookie = true;
    HWND window = reinterpret_cast<HWND>(0x7777); // what display commands return
    HRESULT hr = 0;                               // the last error's code
    const wchar_t* description = nullptr;         // and its text, handed out as a BSTR
};

using TFakeStateFn = TFakeHtmlHelp*(WINAPI*)();
using TFakeResetFn = void(WINAPI*)();

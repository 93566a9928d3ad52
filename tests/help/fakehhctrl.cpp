// A stand-in for hhctrl.ocx: HtmlHelpW records every call (the file as UTF-8) and answers as
// TFakeHtmlHelp says.
#include "fakehhctrl.h"

#include <oleauto.h>

namespace {

// The one recorded state, shared by every call; the test reaches it through FakeState, and
// FakeReset replaces it with a default-constructed value.
TFakeHtmlHelp state;

struct TLastError {
    int cbStruct;
    HRESULT hr;
    BSTR description;
};

std::string Utf8(LPCWSTR wide)
{
    // Null and empty inputs give an empty string without calling the conversion.
    if (!wide || !*wide)
        return {};
    // The first pass, with no buffer, returns the size needed including the terminating null,
    // which the resize below drops again.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

extern "C" __declspec(dllexport) TFakeHtmlHelp* WINAPI FakeState() { return &state; }
extern "C" __declspec(dllexport) void WINAPI FakeReset() { state = TFakeHtmlHelp{}; }

extern "C" __declspec(dllexport) HWND WINAPI HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data)
{
    // Every call is recorded before its command is looked at, so even calls that return early
    // appear in calls.
    state.calls.push_back({reinterpret_cast<std::uintptr_t>(caller), file != nullptr, Utf8(file), command, data});
    switch (command) {
    case 28: // HH_INITIALIZE
        if (state.writesCookie)
            *reinterpret_cast<DWORD*>(data) = 0x1234;
        return nullptr;
    case 20: { // HH_GET_LAST_ERROR
        auto* record = reinterpret_cast<TLastError*>(data);
        record->hr = state.hr;
        // Each call hands out a fresh BSTR copied from the configured text; with no text set the
        // field is null.
        record->description = state.description ? SysAllocString(state.description) : nullptr;
        return nullptr;
    }
    case 14: // HH_DISPLAY_TEXT_POPUP
        state.popups.push_back(*reinterpret_cast<const TFakeHhPopup*>(data));
        return state.window;
    default:
        return state.window;
    }
}

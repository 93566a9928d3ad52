// A stand-in for hhctrl.ocx: HtmlHelpA records every call and answers as FakeHtmlHelp says.
#include "fakehhctrl.h"

#include <oleauto.h>

namespace {

FakeHtmlHelp state;

struct LastError {
    int cbStruct;
    HRESULT hr;
    BSTR description;
};

} // namespace

extern "C" __declspec(dllexport) FakeHtmlHelp* WINAPI FakeState() { return &state; }
extern "C" __declspec(dllexport) void WINAPI FakeReset() { state = FakeHtmlHelp{}; }

extern "C" __declspec(dllexport) HWND WINAPI HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data)
{
    state.calls.push_back({reinterpret_cast<std::uintptr_t>(caller), file != nullptr, file ? file : "", command, data});
    switch (command) {
    case 28: // HH_INITIALIZE
        if (state.writesCookie)
            *reinterpret_cast<DWORD*>(data) = 0x1234;
        return nullptr;
    case 20: { // HH_GET_LAST_ERROR
        auto* record = reinterpret_cast<LastError*>(data);
        record->hr = state.hr;
        record->description = state.description ? SysAllocString(state.description) : nullptr;
        return nullptr;
    }
    case 14: // HH_DISPLAY_TEXT_POPUP
        state.popups.push_back(*reinterpret_cast<const FakeHhPopup*>(data));
        return state.window;
    default:
        return state.window;
    }
}

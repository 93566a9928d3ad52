// The run's view without a display: it records what the run shows, enables and asks, keeps the
// settings a window would hand over, and makes the message pump a hook.
#pragma once

#include "nametable.h"
#include "run.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hg::test {

enum class TRunControl { edtOutput, txtNinzu, btnKorokoro, btnOutput, radKeisiki };

class TFakeRunWindow : public names::IRunView {
public:
    TFakeRunWindow() : sei("tblSei"), mei("tblMei")
    {
        for (auto c : {TRunControl::edtOutput, TRunControl::txtNinzu, TRunControl::btnKorokoro, TRunControl::btnOutput})
            enabled[c] = true;
        enabled[TRunControl::radKeisiki] = false;
        destination = names::NoOutputMarker();
    }

    // The settings of the next run, as the window would read them from its controls.
    names::TRunSettings Settings() const { return {countText, destination, layout, {exeDir, names::TableFilesIn(exeDir)}}; }
    // btnCancelClick: the stop request, then the generate button enabled again.
    void ClickStop()
    {
        run.RequestStop();
        enabled[TRunControl::btnKorokoro] = true;
        focusedGenerate = false;
    }

    void ShowKanjiLine(std::string_view line) override
    {
        kanji = line;
        calls.push_back("kanji");
    }
    void ShowReadingLine(std::string_view line) override
    {
        reading = line;
        calls.push_back("reading");
    }
    void ShowRemaining(std::int32_t count, std::string_view text) override
    {
        remaining = count;
        remainingText = text;
        calls.push_back("remaining " + std::to_string(count));
    }
    void ShowDestination(const std::string& path) override { destination = path; }
    void DisableInputs() override
    {
        for (auto& [control, on] : enabled)
            on = false;
        calls.push_back("disable");
    }
    void EnableInputs(bool layoutGroup) override
    {
        for (auto c : {TRunControl::edtOutput, TRunControl::txtNinzu, TRunControl::btnKorokoro, TRunControl::btnOutput})
            enabled[c] = true;
        if (layoutGroup)
            enabled[TRunControl::radKeisiki] = true;
        focusedGenerate = false;
        calls.push_back(layoutGroup ? "enable with layout" : "enable");
    }
    void FocusGenerateButton() override
    {
        focusedGenerate = true;
        calls.push_back("focus");
    }
    void ProcessMessages() override
    {
        ++pumps;
        calls.push_back("pump");
        if (onPump)
            onPump(*this);
    }
    // The pump between the waits of an output that its reader holds up.
    void ProcessMessagesNow() override
    {
        ++waitPumps;
        if (onWaitPump)
            onWaitPump(*this);
    }
    names::TOverwriteAnswer AskOverwrite() override
    {
        ++questions;
        calls.push_back("ask");
        return answer;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    // Settings
    std::string countText = "1";
    std::string destination;  // also where a completed destination is shown
    int layout = 0;
    std::string exeDir = "/nonexistent/";
    names::TOverwriteAnswer answer = names::TOverwriteAnswer::Overwrite;

    // What the run showed and asked
    std::int32_t remaining = 0;
    std::string remainingText;
    std::string kanji, reading;
    std::map<TRunControl, bool> enabled;
    bool focusedGenerate = false;
    int pumps = 0;
    int questions = 0;
    std::vector<std::string> messages;
    std::vector<std::string> calls; // the view's calls in order, lines and counts by their kind
    std::function<void(TFakeRunWindow&)> onPump;
    int waitPumps = 0;
    std::function<void(TFakeRunWindow&)> onWaitPump;

    names::TNameTable sei, mei;
    names::TRun run{sei, mei, *this};
};

// A click on the generate button with the fake's settings.
inline void ExecuteRun(TFakeRunWindow& w) { w.run.Execute(w.Settings()); }

} // namespace hg::test

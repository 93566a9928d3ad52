// The generation run: everything between a click on the generate button and its last name.
//
// TRun owns the run's state (the remaining count and the stop flag) and takes its settings as
// a value when it starts. It reaches the window only through IRunView: what a run shows (the
// two monitor lines, the remaining count, a completed destination, a message) and asks (the
// overwrite question), the input controls it disables and enables, and the message pump.
// TfrmEdit implements the view and tests record it. The output file is TOutputFile (output.h).
#pragma once

#include "output.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::names {

class TNameTable;

// What a run reads from the window when it starts.
struct TRunSettings {
    std::string countText;                 // txtNinzu's text
    std::string destination;               // edtOutput's text: the no-output marker or a path
    int layout = 0;                        // radKeisiki's selected item (TLineLayout)
    TToolPlace tool;                       // the executable's folder and the tool's own files
};

class IRunView : public IDestinationView {
public:
    // The monitor: the kanji line is shown before the reading line is composed.
    virtual void ShowKanjiLine(std::string_view line) = 0;           // stxKanji
    virtual void ShowReadingLine(std::string_view line) = 0;         // stxHiragana
    // The remaining count and its text "残り N名" (stxZanken).
    virtual void ShowRemaining(std::int32_t count, std::string_view text) = 0;
    // Disables edtOutput, txtNinzu, btnKorokoro, btnOutput and radKeisiki, in this order.
    virtual void DisableInputs() = 0;
    // Enables edtOutput, txtNinzu, btnKorokoro and btnOutput in this order, then radKeisiki
    // when `layoutGroup` is set (else it stays as it is).
    virtual void EnableInputs(bool layoutGroup) = 0;
    virtual void FocusGenerateButton() = 0;
    // Takes every pending window message and dispatches it, then returns. Called once per name,
    // so a window may take them less often than that.
    virtual void ProcessMessages() = 0;
    // The same, at once: called every few tens of milliseconds while a reader holds up the
    // output, so that the stop button, the close box and About answer.
    virtual void ProcessMessagesNow() { ProcessMessages(); }
};

// The destination text that means "write no file", in the form of a path (pathtext.h).
const std::string& NoOutputMarker();

// "残り " + count + "名", written into `out` (reused, so the per-name step allocates nothing).
void FormatRemainingText(std::int32_t count, std::string& out);

// The one text-to-integer conversion of the count: optional leading blanks, an optional sign,
// decimal digits, nothing after them, within 32 bits. The check made when the count field is
// left and the run's reading of the count both use it.
std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept;
// Throws EHanagumoError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

class TRun {
public:
    // The tables belong to the window, which may close them while a run pumps its messages:
    // the run's next read then fails.
    TRun(TNameTable& surnames, TNameTable& givenNames, IRunView& view) noexcept
        : surnames_(surnames), givenNames_(givenNames), view_(view)
    {
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    // One whole run (btnKorokoroClick). Returns when the run has ended, whichever way; a failure
    // leaves as EHanagumoError after the closing steps have run. A call made while a run is
    // going on (from inside its message pump) does nothing.
    void Execute(TRunSettings settings);
    // The stop request (btnCancelClick's first step): the run sees it right after its next pump.
    void RequestStop() noexcept { stopFlag_ = 1; }

    bool Running() const noexcept { return running_; }
    // Names still to produce in the current run, or left over from the last one.
    std::int32_t RemainingCount() const noexcept { return remaining_; }
    // 0 go on, 1 stop requested; cleared by every run, set by every stop request.
    std::int32_t StopFlag() const noexcept { return stopFlag_; }

private:
    void Start(TRunSettings& settings, TOutputFile& output);
    void RunNames(const TRunSettings& settings, TOutputFile& output);
    void Close(const TRunSettings& settings, TOutputFile& output);
    TWaitAnswer WhileOutputWaits();
    void KeepToLinesWritten(const TOutputFile& output);

    TNameTable& surnames_;
    TNameTable& givenNames_;
    IRunView& view_;
    std::int32_t remaining_ = 0;
    std::int32_t stopFlag_ = 0;
    bool running_ = false;
    // The monitor lines as last composed: shown, then written as they are.
    std::string kanji_, reading_, remainingText_;
    // Where the run began, for a run whose last names did not reach its file: its count, the
    // tables' places and the monitor lines shown before its first name.
    std::int32_t count_ = 0;
    std::int32_t startSurname_ = 0, startGivenName_ = 0;
    std::string startKanji_, startReading_;
};

} // namespace hg::names

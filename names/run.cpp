#include "run.h"

#include "cp932.h"
#include "decimal.h"
#include "errors.h"
#include "pathtext.h"
#include "nametable.h"
#include "output.h"
#include "tablenames.h"
#include "walk.h"

#include <algorithm>
#include <charconv>

namespace hg::names {

namespace {

// Joins two field values around `separator` into `out`; false when either is no value.
bool JoinInto(std::string& out, const TFieldValue& left, std::string_view separator, const TFieldValue& right)
{
    if (!left || !right)
        return false;
    // One resize and three copies: this runs twice for every name.
    out.resize(left->size() + separator.size() + right->size());
    char* at = out.data();
    at = std::copy(left->begin(), left->end(), at);
    at = std::copy(separator.begin(), separator.end(), at);
    std::copy(right->begin(), right->end(), at);
    return true;
}

[[noreturn]] void ThrowNullConversion()
{
    throw EHanagumoError("Could not convert variant of type (Null) into type (String)");
}

} // namespace

const std::string& NoOutputMarker() { return HG_PATHTEXT("出力なし"); }

void FormatRemainingText(std::int32_t count, std::string& out)
{
    const std::string& prefix = HG_SJIS("残り ");
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, count);
    // Called for every name with the same `out`: the prefix is usually there already.
    if (out.compare(0, prefix.size(), prefix) != 0)
        out.assign(prefix);
    out.resize(prefix.size());
    out.append(digits, result.ptr).append(HG_SJIS("名"));
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) noexcept
{
    return base::ParseDecimal<std::int32_t>(text, {.leadingBlanks = true, .plusSign = true});
}

std::int32_t StrToInt(std::string_view text)
{
    if (const auto value = TryStrToInt(text))
        return *value;
    throw EHanagumoError("'" + std::string(text) + "' is not a valid integer value");
}

void TRun::Execute(TRunSettings settings)
{
    if (running_)
        return; // a generate click delivered by this run's own pump starts no second run
    running_ = true;
    // Still running while the closing steps close the output: its last write may wait for a
    // reader, and the pump may deliver a generate click meanwhile.
    struct TRunningFlag {
        bool& running;
        ~TRunningFlag() { running = false; }
    } const runningFlag{running_};
    TOutputFile output;
    try {
        if (!settings.countText.empty())
            Start(settings, output);
    } catch (...) {
        Close(settings, output); // an error of its own replaces the run's
        throw;
    }
    Close(settings, output);
}

// The start steps, then the names.
void TRun::Start(TRunSettings& settings, TOutputFile& output)
{
    const std::int32_t count = StrToInt(settings.countText);
    remaining_ = count;
    FormatRemainingText(count, remainingText_);
    view_.ShowRemaining(count, remainingText_);
    stopFlag_ = 0;
    view_.DisableInputs();
    count_ = count;
    startSurname_ = surnames_.Position();
    startGivenName_ = givenNames_.Position();
    startKanji_ = kanji_;
    startReading_ = reading_;
    output.SetWaitPump([this] { return WhileOutputWaits(); });
    if (output.OpenDestination(settings.destination, settings.tool, view_) != TOpenOutcome::Abandoned)
        RunNames(settings, output);
}

void TRun::RunNames(const TRunSettings& settings, TOutputFile& output)
{
    const std::string& separator = HG_SJIS("　");
    const std::string& sei = HG_SJIS(kFieldSurname);
    const std::string& mei = HG_SJIS(kFieldGivenName);
    const std::string& seiYomi = HG_SJIS(kFieldSurnameReading);
    const std::string& meiYomi = HG_SJIS(kFieldGivenNameReading);
    const bool writing = settings.destination != NoOutputMarker() && output.IsOpen();

    while (remaining_ > 0) {
        view_.ProcessMessages();
        if (stopFlag_ == 1)
            break;

        // The fields in the order 姓, 名, 姓よみ, 名よみ: the first that fails names the error.
        const TFieldValue surname = surnames_.FieldValue(sei);
        const TFieldValue givenName = givenNames_.FieldValue(mei);
        if (!JoinInto(kanji_, surname, separator, givenName))
            ThrowNullConversion();
        view_.ShowKanjiLine(kanji_);
        const TFieldValue surnameReading = surnames_.FieldValue(seiYomi);
        const TFieldValue givenNameReading = givenNames_.FieldValue(meiYomi);
        if (!JoinInto(reading_, surnameReading, separator, givenNameReading))
            ThrowNullConversion();
        view_.ShowReadingLine(reading_);

        // The very texts just shown: a file line holds what the monitor showed for that name.
        if (writing && !output.WriteNameLine(settings.layout, kanji_, reading_)) {
            // Stopped or closed while the reader held the output up: the run ends as after the
            // last line that reached it, at the test after the next pump.
            KeepToLinesWritten(output);
            continue;
        }

        AdvanceNameTables(surnames_, givenNames_);
        --remaining_;
        FormatRemainingText(remaining_, remainingText_);
        view_.ShowRemaining(remaining_, remainingText_);
    }
}

// Closing steps: on every way out of a run, failures included.
void TRun::Close(const TRunSettings& settings, TOutputFile& output)
{
    view_.EnableInputs(settings.destination != NoOutputMarker());
    if (output.IsOpen()) {
        try {
            output.Close(); // a failure here is the error the user sees; the focus step is skipped
        } catch (...) {
            KeepToLinesWritten(output);
            throw;
        }
        KeepToLinesWritten(output);
    }
    view_.FocusGenerateButton();
}

// Between the short waits of a write that a reader holds up.
TWaitAnswer TRun::WhileOutputWaits()
{
    view_.ProcessMessagesNow();
    if (!surnames_.Active() || !givenNames_.Active())
        return TWaitAnswer::Abandon; // the window is closing
    return stopFlag_ == 1 ? TWaitAnswer::Stop : TWaitAnswer::Wait;
}

// Names that were made but did not reach the output (a failed write, a stop or close while a
// reader held it up) count as not made: the remaining count and the monitor show what the
// output holds, and the tables stand right after its last name, so that a next run continues
// the file without a gap.
void TRun::KeepToLinesWritten(const TOutputFile& output)
{
    const std::int64_t made = std::int64_t(count_) - remaining_;
    const std::int64_t reached = static_cast<std::int64_t>(std::min<std::uint64_t>(output.LinesWritten(), made));
    if (reached >= made)
        return;
    remaining_ = static_cast<std::int32_t>(count_ - reached);
    FormatRemainingText(remaining_, remainingText_);
    if (surnames_.Active() && givenNames_.Active()) {
        if (reached == 0) {
            kanji_ = startKanji_;
            reading_ = startReading_;
        } else {
            // The last name that reached the output, composed again from its records.
            surnames_.SetPosition(names::PositionAfter(startSurname_, std::uint64_t(reached - 1), surnames_.Count()));
            givenNames_.SetPosition(names::PositionAfter(startGivenName_, std::uint64_t(reached - 1), givenNames_.Count()));
            (void)JoinInto(kanji_, surnames_.FieldValue(HG_SJIS(kFieldSurname)), HG_SJIS("　"),
                           givenNames_.FieldValue(HG_SJIS(kFieldGivenName)));
            (void)JoinInto(reading_, surnames_.FieldValue(HG_SJIS(kFieldSurnameReading)), HG_SJIS("　"),
                           givenNames_.FieldValue(HG_SJIS(kFieldGivenNameReading)));
        }
        surnames_.SetPosition(names::PositionAfter(startSurname_, std::uint64_t(reached), surnames_.Count()));
        givenNames_.SetPosition(names::PositionAfter(startGivenName_, std::uint64_t(reached), givenNames_.Count()));
        view_.ShowKanjiLine(kanji_);
        view_.ShowReadingLine(reading_);
    }
    view_.ShowRemaining(remaining_, remainingText_);
}

} // namespace hg::names

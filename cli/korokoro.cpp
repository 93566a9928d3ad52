#include "korokoro.h"

#include "errors.h"
#include "failure.h"
#include "file.h"
#include "info.h"
#include "output.h"
#include "pieces.h"
#include "sink.h"
#include "tablenames.h"
#include "tables.h"

#include <algorithm>
#include <cerrno>
#include <new>

#ifndef HG_VERSION
#define HG_VERSION "0"
#endif

namespace hg::cli {

namespace {

// The two tables and the records each walk uses.
struct TWalkTables {
    TTable sei, mei;
    std::vector<std::int32_t> seiRecords, meiRecords; // given names: those of the asked gender
    std::string wantedGender;                          // code page 932, for --gender
    std::int32_t S() const { return static_cast<std::int32_t>(seiRecords.size()); }
    std::int32_t G() const { return static_cast<std::int32_t>(meiRecords.size()); }
};

TWalkTables LoadWalkTables(const TOptions& o, const TEnvironment& env)
{
    const names::TNameTablePaths paths = TablePaths(o, env);
    const bool wantGender = o.gender != TGender::Any;
    TWalkTables w{LoadTable("", {paths.sei.c_str(), "tblSei", names::kFieldSurname, names::kFieldSurnameReading, false, o.common}),
                  LoadTable("", {paths.mei.c_str(), "tblMei", names::kFieldGivenName, names::kFieldGivenNameReading, wantGender, o.common}),
                  {}, {}, {}};
    if (wantGender)
        RequireField(w.mei, names::kFieldGender, "--gender");
    if (o.common) {
        RequireField(w.sei, names::kFieldFrequency, "--common");
        RequireField(w.mei, names::kFieldFrequency, "--common");
    }
    w.seiRecords.resize(w.sei.records.size());
    for (std::size_t i = 0; i < w.seiRecords.size(); ++i)
        w.seiRecords[i] = static_cast<std::int32_t>(i);
    w.wantedGender = base::cp932::FromUtf8(o.gender == TGender::Male ? "男" : "女");
    const std::string both = base::cp932::FromUtf8("両"); // a name given to both genders
    for (std::size_t i = 0; i < w.mei.records.size(); ++i)
        if (!wantGender || w.mei.records[i].gender == w.wantedGender || w.mei.records[i].gender == both)
            w.meiRecords.push_back(static_cast<std::int32_t>(i));
    if (w.meiRecords.empty())
        Fail("--gender: 表ファイル「" + PathText(w.mei.path) + "」に「" + names::kFieldGender + "」が「" + Utf8(w.wantedGender) +
             "」の名がありません");
    return w;
}

// By the locale, into a terminal, a pipe or a file alike: code page 932 with CR LF where the
// locale's code page is 932 (the window's bytes), else UTF-8 with LF. JSON Lines is UTF-8 always.
TEncoding OutputEncoding(const TOptions& o, const TEnvironment& env)
{
    if (o.encoding)
        return *o.encoding;
    if (o.layout == TLayout::Jsonl)
        return TEncoding::Utf8;
    return env.localeEncoding == TEncoding::Cp932 ? TEncoding::Cp932 : TEncoding::Utf8;
}

std::string LineEnd(const TOptions& o, const TEnvironment& env)
{
    const bool crlf = o.crlf ? *o.crlf : env.localeEncoding == TEncoding::Cp932;
    return crlf ? "\r\n" : "\n";
}

// Everything a run writes, built before the first name: the pieces, the weights of --common,
// and where a record without a value ends the run.
struct TPlan {
    TEncoding encoding;
    TLineParts parts;
    TPieceTable s, g;
    bool four = true;
    std::size_t maxLine = 0;
    std::optional<TWeighted> seiWeights, meiWeights;
    std::int64_t count = 0;
    std::string stopMessage; // why the run ends before `o.count` names
};

// --common: each name's surname and given name drawn by their frequency. The weighting stays in
// this one function.
void PrepareWeights(const TOptions& o, const TWalkTables& w, TPlan& plan)
{
    if (!o.common)
        return;
    plan.seiWeights.emplace(w.sei, w.seiRecords, plan.s);
    plan.meiWeights.emplace(w.mei, w.meiRecords, plan.g);
    for (const auto* weights : {&*plan.seiWeights, &*plan.meiWeights})
        if (weights->Empty())
            Fail(std::string("--common: 表ファイル「") + PathText(weights == &*plan.seiWeights ? w.sei.path : w.mei.path) +
                 "」に「" + names::kFieldFrequency + "」のある名前がありません");
}

// A record without a value ends the run at the name that would use it, as in the window.
void PlaceStop(const TOptions& o, const TWalkTables& w, const TStart& start, TPlan& plan)
{
    plan.count = o.count;
    if (o.common)
        return;
    std::size_t ks = 0, kg = 0;
    const std::int64_t fs = FirstBadName(plan.s, start.surname, plan.count, ks);
    const std::int64_t fg = FirstBadName(plan.g, start.givenName, plan.count, kg);
    const bool surnameFirst = fs >= 0 && (fg < 0 || fs <= fg);
    const std::int64_t first = surnameFirst ? fs : fg;
    if (first < 0)
        return;
    plan.count = first;
    const TTable& t = surnameFirst ? w.sei : w.mei;
    const TPieceTable& p = surnameFirst ? plan.s : plan.g;
    const std::size_t k = surnameFirst ? ks : kg;
    plan.stopMessage = std::to_string(first + 1) + " 名目: 表ファイル「" + PathText(t.path) + "」のレコード " +
                       std::to_string(p.record[static_cast<std::size_t>(p.badAt[k])]) + " の項目「" + p.badWhat[k] +
                       "」に値がありません";
}

TPlan MakePlan(const TOptions& o, const TEnvironment& env, const TWalkTables& w, const TStart& start)
{
    TPlan plan;
    plan.encoding = OutputEncoding(o, env);
    const TEncoder enc(plan.encoding);
    plan.parts.eol = LineEnd(o, env);
    plan.parts.kanjiGap = enc.Text("　");
    plan.parts.readingGap = enc.Text(o.kana == TKana::HalfWidth || o.kana == TKana::Romaji ? " " : "　");
    const bool wrap = !o.common;
    plan.s = BuildPieces(w.sei, w.seiRecords, true, o, enc, plan.parts, wrap);
    plan.g = BuildPieces(w.mei, w.meiRecords, false, o, enc, plan.parts, wrap);
    plan.four = o.layout != TLayout::Kanji && o.layout != TLayout::Reading;
    const std::size_t slot = std::max(plan.s.slot, plan.g.slot);
    Reslot(plan.s, slot);
    Reslot(plan.g, slot);
    plan.maxLine = (plan.four ? 2 : 1) * (plan.s.slot + plan.g.slot) + 64;
    if (plan.maxLine > TSink::kSlack)
        Fail("表の値が長すぎます");
    PrepareWeights(o, w, plan);
    PlaceStop(o, w, start, plan);
    return plan;
}

// The names themselves, into the sink, from `start` (already `o.skip` names on). Returns the
// stop signal that ended the run early, or 0.
int Generate(const TOptions& o, const TPlan& plan, const TStart& start, std::uint64_t seed, TSink& sink,
             TProgress& progress)
{
    std::int32_t ps = start.surname, pg = start.givenName;
    std::int64_t done = 0;
    const TAssembler assemble = PickAssembler(plan.four, plan.s.slot);
    TSplitMix64 random(seed);
    random.Skip(2 * o.skip); // two outputs a name
    while (done < plan.count) {
        std::int64_t n = std::min(static_cast<std::int64_t>(sink.Room() / plan.maxLine), plan.count - done);
        if (n == 0) {
            sink.Flush();
            progress.Update(done);
            if (const int signal = StopSignal())
                return signal; // the buffers hold whole lines only
            continue;
        }
        if (!o.common) {
            sink.Advance(assemble(sink.At(), n, plan.s, plan.g, ps, pg));
        } else {
            char* at = sink.At();
            for (std::int64_t i = 0; i < n; ++i) {
                std::int32_t a = plan.seiWeights->DrawFrom(random.Next()), b = plan.meiWeights->DrawFrom(random.Next());
                // Two-piece layouts have empty second pieces: the four-piece copy writes the same bytes.
                at = Assemble<0, true>(at, 1, plan.s, plan.g, a, b);
            }
            sink.Advance(at);
        }
        done += n;
    }
    return StopSignal();
}

// --info, to standard output or -o FILE.
int WriteInfo(const TOptions& o, const TEnvironment& env, const TWalkTables& w, const TStart* start)
{
    const TInfoFacts facts{w.sei, w.mei, w.S(), w.G(), o.gender != TGender::Any ? Utf8(w.wantedGender) : std::string(), start};
    const TEncoding encoding = o.encoding ? *o.encoding : o.output ? OutputEncoding(o, env) : env.terminalEncoding;
    const TEncoder enc(encoding == TEncoding::Cp932 ? TEncoding::Cp932 : TEncoding::Utf8);
    TSink sink(env, o, "\n");
    sink.Put(enc.Text(InfoText(o, facts)));
    sink.Close();
    return ExitOk;
}

int Run(const TOptions& o, const TEnvironment& env)
{
    const TWalkTables w = LoadWalkTables(o, env);
    const std::int32_t S = w.S(), G = w.G();
    if (o.start && (o.start->surname > S || o.start->givenName > G))
        Fail("--start: 開始位置は姓 0 から " + std::to_string(S) + "、名 0 から " + std::to_string(G) +
                 (o.gender != TGender::Any ? " (その性別の名の中の番号)" : "") + " までです (最後の番号は、折り返しで" +
                 " 2 回目に使われる最後のレコード)",
             ExitUsage);
    const std::uint64_t seed = o.seed ? *o.seed : ClockSeed();
    const TStart first = o.start ? *o.start : StartFromSeed(seed, S, G);
    // --skip: the walk's positions move on by the names left out, whatever their number.
    const TStart start{names::PositionAfter(first.surname, o.skip, S), names::PositionAfter(first.givenName, o.skip, G)};
    if (o.info)
        return WriteInfo(o, env, w, (o.start || o.seed || o.skip) ? &start : nullptr);

    const TPlan plan = MakePlan(o, env, w, start);
    if (const int signal = StopSignal())
        return ExitSignalBase + signal; // stopped before the first name: no file is touched
    const TEncoder enc(plan.encoding);
    TSink sink(env, o, plan.parts.eol);
    const bool fresh = sink.Empty();
    if (plan.encoding == TEncoding::Utf8Bom && fresh)
        sink.Put("\xEF\xBB\xBF");
    if (o.header && fresh)
        sink.Put(enc.Text("姓,名,姓よみ,名よみ") + plan.parts.eol);

    const bool progressWanted = env.errIsTerminal && !o.quiet && !(!o.output && env.outIsTerminal);
    TProgress progress(env, progressWanted, plan.count);
    const int signal = Generate(o, plan, start, seed, sink, progress);
    progress.Finish();
    sink.Close();
    if (signal != 0)
        return ExitSignalBase + signal;
    if (!plan.stopMessage.empty())
        Fail(plan.stopMessage);
    return ExitOk;
}

// Help and version: a text the user asked for, which must arrive.
int WriteAsked(const TEnvironment& env, const std::string& text)
{
    const int err = SayChecked(env, env.out, text);
#ifdef EPIPE
    if (err == EPIPE)
        return ExitOk;
#endif
    if (err == 0)
        return ExitOk;
    Say(env, env.err, "korokoro: 標準出力に書き込めません: " + Utf8(base::IoErrorReason(err)) + "\n");
    return ExitFailure;
}

// A usage error: one line, with the way to the help.
std::string UsageLine(const std::string& error)
{
    const bool hinted = error.find("--help") != std::string::npos;
    return "korokoro: " + error + (hinted ? "" : " (korokoro --help で使い方を表示します)") + "\n";
}

} // namespace

int RunKorokoro(const std::vector<std::string>& args, const TEnvironment& env)
{
    const TParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        Say(env, env.err, UsageLine(parsed.error));
        return ExitUsage;
    }
    const TOptions& o = parsed.options;
    if (o.help)
        return WriteAsked(env, HelpText());
    if (o.version)
        return WriteAsked(env, std::string("korokoro (ころころ帳) ") + HG_VERSION + "\n");
    try {
        return Run(o, env);
    } catch (const TFailure& failure) {
        if (!failure.message.empty())
            Say(env, env.err, failure.status == ExitUsage ? UsageLine(failure.message) : "korokoro: " + failure.message + "\n");
        return failure.status;
    } catch (const names::EHanagumoError& e) {
        // A path in the message is the file system's bytes: shown as it is.
        const std::string text = e.HasPath() ? Utf8(e.Before()) + PathText(e.Path()) + Utf8(e.After()) : Utf8(e.what());
        Say(env, env.err, "korokoro: " + text + "\n");
        return ExitFailure;
    } catch (const std::bad_alloc&) {
        Say(env, env.err, "korokoro: メモリが足りません\n");
        return ExitFailure;
    }
}

} // namespace hg::cli

#include "korokoro.h"

#include "errors.h"
#include "failure.h"
#include "info.h"
#include "pieces.h"
#include "sink.h"
#include "tablenames.h"
#include "tables.h"

#include <algorithm>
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
    const std::string dir = o.tablesDir ? *o.tablesDir : env.exeDir;
    const bool wantGender = o.gender != TGender::Any;
    TWalkTables w{LoadTable(dir, {kSurnameTableFile, "tblSei", kFieldSurname, kFieldSurnameReading, false, o.common}),
                  LoadTable(dir, {kGivenNameTableFile, "tblMei", kFieldGivenName, kFieldGivenNameReading, wantGender, o.common}),
                  {}, {}, {}};
    if (wantGender)
        RequireField(w.mei, kFieldGender, "--gender");
    if (o.common) {
        RequireField(w.sei, kFieldFrequency, "--common");
        RequireField(w.mei, kFieldFrequency, "--common");
    }
    w.seiRecords.resize(w.sei.records.size());
    for (std::size_t i = 0; i < w.seiRecords.size(); ++i)
        w.seiRecords[i] = static_cast<std::int32_t>(i);
    w.wantedGender = cp932::FromUtf8(o.gender == TGender::Male ? "男" : "女");
    for (std::size_t i = 0; i < w.mei.records.size(); ++i)
        if (!wantGender || w.mei.records[i].gender == w.wantedGender)
            w.meiRecords.push_back(static_cast<std::int32_t>(i));
    if (w.meiRecords.empty())
        Fail("--gender: 表ファイル '" + PathText(w.mei.path) + "' に「" + kFieldGender + "」が「" + Utf8(w.wantedGender) +
             "」の名がありません");
    return w;
}

TEncoding OutputEncoding(const TOptions& o, const TEnvironment& env)
{
    if (o.encoding)
        return *o.encoding;
    if (!o.output && env.outIsTerminal)
        return env.terminalEncoding == TEncoding::Cp932 ? TEncoding::Cp932 : TEncoding::Utf8;
    return TEncoding::Cp932;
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
            Fail(std::string("--common: 表ファイル '") + PathText(weights == &*plan.seiWeights ? w.sei.path : w.mei.path) +
                 "' に「" + kFieldFrequency + "」のある名前がありません");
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
    plan.stopMessage = std::to_string(first + 1) + " 名目: 表ファイル '" + PathText(t.path) + "' のレコード " +
                       std::to_string(p.record[static_cast<std::size_t>(p.badAt[k])]) + " の項目「" + p.badWhat[k] +
                       "」に値がありません";
}

TPlan MakePlan(const TOptions& o, const TEnvironment& env, const TWalkTables& w, const TStart& start)
{
    TPlan plan;
    plan.encoding = OutputEncoding(o, env);
    const TEncoder enc(plan.encoding);
    plan.parts.eol = o.lf ? "\n" : "\r\n";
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

// The names themselves, into the sink.
void Generate(const TOptions& o, const TPlan& plan, const TStart& start, std::uint64_t seed, TSink& sink,
              TProgress& progress)
{
    std::int32_t ps = start.surname, pg = start.givenName;
    std::int64_t done = 0;
    if (!o.common) {
        const TAssembler assemble = PickAssembler(plan.four, plan.s.slot);
        while (done < plan.count) {
            std::int64_t n = static_cast<std::int64_t>(sink.Room() / plan.maxLine);
            if (n == 0) {
                sink.Flush();
                progress.Update(done);
                continue;
            }
            n = std::min(n, plan.count - done);
            sink.Advance(assemble(sink.At(), n, plan.s, plan.g, ps, pg));
            done += n;
        }
        return;
    }
    TSplitMix64 random(seed);
    while (done < plan.count) {
        if (sink.Room() < plan.maxLine) {
            sink.Flush();
            progress.Update(done);
        }
        std::int32_t a = plan.seiWeights->Draw(random), b = plan.meiWeights->Draw(random);
        // Two-piece layouts have empty second pieces: the four-piece copy writes the same bytes.
        sink.Advance(Assemble<0, true>(sink.At(), 1, plan.s, plan.g, a, b));
        ++done;
    }
}

int Run(const TOptions& o, const TEnvironment& env)
{
    const TWalkTables w = LoadWalkTables(o, env);
    const std::int32_t S = w.S(), G = w.G();
    if (o.start && (o.start->surname >= S || o.start->givenName >= G))
        Fail("--start: 開始レコードは姓 0 から " + std::to_string(S - 1) + "、名 0 から " + std::to_string(G - 1) +
                 (o.gender != TGender::Any ? " (その性別の名の中の番号)" : "") + " までです",
             ExitUsage);
    const std::uint64_t seed = o.seed ? *o.seed : ClockSeed();
    const TStart start = o.start ? *o.start : StartFromSeed(seed, S, G);

    if (o.info) {
        const TInfoFacts facts{w.sei, w.mei, S, G, o.gender != TGender::Any ? Utf8(w.wantedGender) : std::string(),
                               (o.start || o.seed) ? &start : nullptr};
        TEnvironment infoEnv = env;
        const TEncoding messages = o.encoding ? *o.encoding : env.terminalEncoding;
        infoEnv.terminalEncoding = messages == TEncoding::Cp932 ? TEncoding::Cp932 : TEncoding::Utf8;
        Say(infoEnv, env.out, InfoText(o, facts));
        return ExitOk;
    }

    const TPlan plan = MakePlan(o, env, w, start);
    const TEncoder enc(plan.encoding);
    TSink sink(env, o);
    sink.SetLineEnd(plan.parts.eol);
    const bool fresh = sink.Empty();
    if (plan.encoding == TEncoding::Utf8Bom && fresh)
        sink.Put("\xEF\xBB\xBF");
    if (o.header && fresh)
        sink.Put(enc.Text("姓,名,姓よみ,名よみ") + plan.parts.eol);

    const bool progressWanted = env.errIsTerminal && !o.quiet && !(!o.output && env.outIsTerminal);
    TProgress progress(env, progressWanted, o.count);
    Generate(o, plan, start, seed, sink, progress);
    sink.Close();
    progress.Finish();
    if (!plan.stopMessage.empty())
        Fail(plan.stopMessage);
    return ExitOk;
}

} // namespace

int RunKorokoro(const std::vector<std::string>& args, const TEnvironment& env)
{
    const TParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        Say(env, env.err, "korokoro: " + parsed.error + "\n");
        return ExitUsage;
    }
    const TOptions& o = parsed.options;
    if (o.help) {
        Say(env, env.out, HelpText());
        return ExitOk;
    }
    if (o.version) {
        Say(env, env.out, std::string("korokoro (ころころ帳) ") + HG_VERSION + "\n");
        return ExitOk;
    }
    try {
        return Run(o, env);
    } catch (const TFailure& failure) {
        if (!failure.message.empty())
            Say(env, env.err, "korokoro: " + failure.message + "\n");
        return failure.status;
    } catch (const EHanagumoError& e) {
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

/*
 * Formats the info report as UTF-8 text: both tables' paths, record counts and field lists, then,
 * unless --common is set, the repeat-free run lengths that RepeatFreeRuns computes from the
 * surname and given-name counts. Grouped and FieldList are local formatting helpers; InfoText only
 * reads its inputs and returns the text.
 */
#include "info.h"

#include "failure.h"
#include "tablenames.h"

namespace hg::cli {

namespace {

std::string Grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose remaining count is a multiple of three: for 1234567
        // (7 digits) that is before index 1 and index 4, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string FieldList(const TTable& t)
{
    std::string out;
    for (const cds::TFieldDef& f : t.fields) {
        if (!out.empty())
            out += ", ";
        // Field names arrive as CP932 and are converted to UTF-8 for the message; only String
        // fields also show their width.
        out += Utf8(f.name);
        switch (f.kind) {
        case cds::TFieldKind::String: out += " (文字列 " + std::to_string(f.width) + ")"; break;
        case cds::TFieldKind::Int32: out += " (整数)"; break;
        case cds::TFieldKind::Int16: out += " (整数 16 ビット)"; break;
        default: out += " (その他)"; break;
        }
    }
    return out;
}

} // namespace

std::string InfoText(const TOptions& o, const TInfoFacts& f)
{
    std::string text;
    text += "姓の表: " + PathText(f.sei.path) + "\n  レコード " + Grouped(f.sei.records.size()) + " 件; 項目: " + FieldList(f.sei) + "\n";
    text += "名の表: " + PathText(f.mei.path) + "\n  レコード " + Grouped(f.mei.records.size()) + " 件";
    if (!f.genderUtf8.empty())
        text += " (うち「" + f.genderUtf8 + "」" + Grouped(static_cast<std::uint64_t>(f.givenNames)) + " 件)";
    text += "; 項目: " + FieldList(f.mei) + "\n";
    if (o.common) {
        text += "--common: 名前ごとに姓と名を「頻度」に応じて選びます。重複しない保証はありません。\n";
    } else {
        const TRepeatFreeRuns runs = RepeatFreeRuns(f.surnames, f.givenNames, f.start);
        text += "組の周期: " + Grouped(runs.period) + " 名 ((" + Grouped(static_cast<std::uint64_t>(f.surnames)) + "+1) と (" +
                Grouped(static_cast<std::uint64_t>(f.givenNames)) + "+1) の最小公倍数)\n";
        text += "重複しない最長の連続: " + Grouped(runs.longest) + " 名 (最もよい開始位置から)\n";
        text += "最も短い場合: " + Grouped(runs.shortest) +
                " 名 (表の最後のレコードは折り返しで 2 回続けて使われるため、開始位置によっては早く重複します)\n";
        // A second count without a start position and with the flag set gives the length
        // guaranteed once the one name made of both tables' last records is excluded; this figure
        // decides the window-limit sentence below.
        const TRepeatFreeRuns exceptLast = RepeatFreeRuns(f.surnames, f.givenNames, nullptr, true);
        text += "両方の表の最後のレコードからなる 1 名を除けば、どの開始位置からでも " + Grouped(exceptLast.shortest) +
                " 名までは重複しません\n";
        const std::uint64_t windowLimit = static_cast<std::uint64_t>(names::kMaxNameCount);
        text += "ころころ帳の窓の 1 回の上限 " + Grouped(windowLimit) + " 名の実行は、" +
                (exceptLast.shortest >= windowLimit ? std::string("その 1 名を除けば、どの開始位置からでも重複しません\n")
                                                    : std::string("開始位置によっては重複します\n"));
        if (f.start)
            text += "この開始位置 (" + std::to_string(f.start->surname) + "," + std::to_string(f.start->givenName) +
                    ") からの重複しない連続: " + Grouped(runs.fromStart) + " 名\n";
    }
    return text;
}

} // namespace hg::cli

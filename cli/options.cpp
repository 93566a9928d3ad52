/*
 * Turns korokoro's argument list into a TOptions and one error line. ParseOptions walks the
 * arguments once: it maps short names to long ones, sets flags through a table of bool pointers,
 * and hands each option that takes a value to its setter from ValueOptions, which parses and
 * stores it. The first error stops the walk. Only when every argument was accepted does
 * CheckCombinations look at the finished options for conflicting pairs.
 */
#include "options.h"

#include "decimal.h"

#include <climits>
#include <functional>
#include <map>
#include <optional>

namespace hg::cli {

namespace {

// Whole-text decimal numbers: no sign unless allowed, no blanks, nothing after the digits.
template <typename T>
std::optional<T> ParseNumber(std::string_view text)
{
    // The type T chooses which base::ParseDecimal is used, and with it the range of values
    // accepted.
    return base::ParseDecimal<T>(text);
}

// Text with a leading minus is read as int64_t and converted modulo 2^64, so -1 and
// 18446744073709551615 name the same seed; other text is read as uint64_t.
std::optional<std::uint64_t> ParseSeed(std::string_view text)
{
    if (!text.empty() && text[0] == '-') {
        const auto negative = ParseNumber<std::int64_t>(text);
        if (!negative)
            return std::nullopt;
        return static_cast<std::uint64_t>(*negative);
    }
    return ParseNumber<std::uint64_t>(text);
}

// Exact byte comparison, so case matters; several names may share one value, as the digits of
// --layout do. No match gives nothing, which each caller turns into a Bad message.
template <typename E>
std::optional<E> Choose(std::string_view text, std::initializer_list<std::pair<std::string_view, E>> choices)
{
    for (const auto& [name, value] : choices)
        if (text == name)
            return value;
    return std::nullopt;
}

} // namespace

namespace {

// Options that take a value: the long name and what to do with the value (an error, or empty).
using TSetter = std::function<std::string(const std::string& option, const std::string& value)>;

// The option always appears in its long form, because ParseOptions renames -n and -o before a
// setter runs.
std::string Bad(const std::string& option, const std::string& value, const char* accepted)
{
    return option + ": 「" + value + "」は使えません。" + accepted;
}

// Long: one entry per option, each a few lines.
std::map<std::string, TSetter> ValueOptions(TOptions& o)
{
    // Each lambda writes into `o` through a reference, so the map is used only while that TOptions
    // lives. A setter returns an empty string on success, and a repeated option overwrites the
    // earlier value.
    return {
        {"--count",
         [&](const std::string& opt, const std::string& v) -> std::string {
             const auto n = ParseNumber<std::int32_t>(v);
             // Zero and negatives are refused, so count is at least 1 from here on.
             if (!n || *n < 1)
                 return Bad(opt, v, "1 から 2147483647 までの整数を指定してください");
             o.count = *n;
             return {};
         }},
        {"--layout",
         [&](const std::string& opt, const std::string& v) -> std::string {
             const auto l = Choose<TLayout>(v, {{"comma", TLayout::Comma}, {"0", TLayout::Comma}, {"tab", TLayout::Tab},
                                                {"1", TLayout::Tab}, {"kanji", TLayout::Kanji}, {"2", TLayout::Kanji},
                                                {"reading", TLayout::Reading}, {"3", TLayout::Reading},
                                                {"csv", TLayout::Csv}, {"jsonl", TLayout::Jsonl}});
             if (!l)
                 return Bad(opt, v, "comma, tab, kanji, reading (0-3), csv, jsonl のいずれかを指定してください");
             o.layout = *l;
             return {};
         }},
        {"--kana",
         [&](const std::string& opt, const std::string& v) -> std::string {
             const auto k = Choose<TKana>(v, {{"hiragana", TKana::Hiragana}, {"katakana", TKana::Katakana},
                                              {"halfwidth", TKana::HalfWidth}, {"romaji", TKana::Romaji}});
             if (!k)
                 return Bad(opt, v, "hiragana, katakana, halfwidth, romaji のいずれかを指定してください");
             o.kana = *k;
             return {};
         }},
        {"--encoding",
         [&](const std::string& opt, const std::string& v) -> std::string {
             const auto e = Choose<TEncoding>(v, {{"cp932", TEncoding::Cp932}, {"utf-8", TEncoding::Utf8},
                                                  {"utf8", TEncoding::Utf8}, {"utf-8-bom", TEncoding::Utf8Bom}});
             if (!e)
                 return Bad(opt, v, "cp932, utf-8, utf-8-bom のいずれかを指定してください");
             o.encoding = *e;
             return {};
         }},
        {"--output",
         [&](const std::string& opt, const std::string& v) -> std::string {
             // An empty value such as --output= is refused; a lone - returns to standard output,
             // so -o a.txt -o - writes to standard output.
             if (v.empty())
                 return opt + ": ファイル名を指定してください (標準出力は -)";
             if (v == "-")
                 o.output.reset();
             else
                 o.output = v;
             return {};
         }},
        {"--tables",
         [&](const std::string& opt, const std::string& v) -> std::string {
             if (v.empty())
                 return opt + ": 表ファイルのあるフォルダーを指定してください";
             o.tablesDir = v;
             return {};
         }},
        {"--seed",
         [&](const std::string& opt, const std::string& v) -> std::string {
             const auto seed = ParseSeed(v);
             if (!seed)
                 return Bad(opt, v, "64 ビットの整数 (-9223372036854775808 から 18446744073709551615 まで) を指定してください");
             o.seed = *seed;
             return {};
         }},
        {"--start",
         [&](const std::string& opt, const std::string& v) -> std::string {
             const auto comma = v.find(',');
             // Without a comma both halves are nothing. With one, each half must be a whole
             // number: 3,5 gives surname 3 and given name 5, while 3,5,7 fails because its second
             // half is 5,7.
             const auto s = comma == std::string::npos ? std::nullopt : ParseNumber<std::int32_t>(std::string_view(v).substr(0, comma));
             const auto g = comma == std::string::npos ? std::nullopt : ParseNumber<std::int32_t>(std::string_view(v).substr(comma + 1));
             if (!s || !g || *s < 0 || *g < 0)
                 return Bad(opt, v, "姓と名の開始位置 (0 から) を S,G の形で指定してください");
             o.start = TStart{*s, *g};
             return {};
         }},
        {"--skip",
         [&](const std::string& opt, const std::string& v) -> std::string {
             // Read as int64_t, so the top accepted is 9223372036854775807, as the message says.
             const auto n = ParseNumber<std::int64_t>(v);
             if (!n || *n < 0)
                 return Bad(opt, v, "0 から 9223372036854775807 までの整数を指定してください");
             o.skip = static_cast<std::uint64_t>(*n);
             return {};
         }},
        {"--gender",
         [&](const std::string& opt, const std::string& v) -> std::string {
             // 男 and 女 as UTF-8 and as code page 932 (a Windows command line).
             const auto gender = Choose<TGender>(v, {{"男", TGender::Male}, {"m", TGender::Male}, {"\x92\x6A", TGender::Male},
                                                     {"女", TGender::Female}, {"f", TGender::Female}, {"\x8F\x97", TGender::Female}});
             if (!gender)
                 return Bad(opt, v, "男, 女, m, f のいずれかを指定してください");
             o.gender = *gender;
             return {};
         }},
    };
}

// Options that go together badly, once all are read.
std::string CheckCombinations(const TOptions& o, bool appendOrForceWithoutFile)
{
    // Only the first conflict in this order is reported: --append --force without -o reports their
    // clash, not the missing file.
    if (o.append && o.force)
        return "--append と --force は同時に指定できません";
    if (appendOrForceWithoutFile)
        return "--append と --force は -o FILE と一緒に指定してください";
    if (o.seed && o.start)
        return "--seed と --start は同時に指定できません";
    if (o.common && o.start)
        return "--common では名前を一つずつ選ぶので --start は使えません (--seed は使えます)";
    if (o.header && o.layout != TLayout::Csv)
        return "--header は --layout csv のときだけ指定できます";
    // jsonl accepts an explicit utf-8 or no --encoding at all.
    if (o.layout == TLayout::Jsonl && o.encoding && *o.encoding != TEncoding::Utf8)
        return "--layout jsonl は常に BOM なしの UTF-8 で書きます (--encoding cp932, utf-8-bom は使えません)";
    return {};
}

} // namespace

TParsedOptions ParseOptions(const std::vector<std::string>& args)
{
    // Options and error are filled in place, and `parsed` is returned whole even on error.
    TParsedOptions parsed;
    TOptions& o = parsed.options;
    std::string& error = parsed.error;
    const std::map<std::string, TSetter> withValue = ValueOptions(o);
    const std::map<std::string, std::string> shortNames = {{"-n", "--count"}, {"-o", "--output"}};
    // --lf and --crlf land in locals because only the last one given matters; with neither, o.crlf
    // stays unset and the locale decides.
    bool lf = false, crlf = false;
    const std::map<std::string, bool*> flags = {
        {"--header", &o.header}, {"--lf", &lf},         {"--crlf", &crlf},       {"--append", &o.append},
        {"--force", &o.force},   {"--common", &o.common}, {"--info", &o.info},   {"--quiet", &o.quiet},
        {"-q", &o.quiet},        {"--help", &o.help},   {"-h", &o.help},         {"--version", &o.version},
        {"-V", &o.version},
    };

    // After a bare --, every argument, even one starting with -, is an operand; korokoro takes
    // none, so each one is an extra argument.
    bool operands = false; // after "--"
    for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
        const std::string& arg = args[i];
        if (!operands && arg == "--") {
            operands = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (operands) {
            name.clear();
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-' && shortNames.count(arg.substr(0, 2))) {
            // Reached only for -n or -o with text attached. Other short options such as -q must
            // stand alone, and a bare -n or -o is renamed below and takes the next argument.
            name = arg.substr(0, 2); // -n5, -ofile
            value = arg.substr(2);
        }
        // From here on, every lookup and message uses the long name.
        if (const auto s = shortNames.find(name); s != shortNames.end())
            name = s->second;

        if (const auto f = flags.find(name); f != flags.end()) {
            // A flag given a value, as in --quiet=1, is an error rather than ignored.
            if (value) {
                error = name + ": 値は取りません";
            } else {
                *f->second = true;
                if (f->second == &lf || f->second == &crlf)
                    o.crlf = f->second == &crlf; // the last one given counts
            }
            continue;
        }
        const auto setter = withValue.find(name);
        if (setter == withValue.end()) {
            // An unknown word starting with - is an unknown option. Anything else, including a
            // lone - and every operand (whose name was cleared above), is an extra argument.
            error = !operands && arg.rfind('-', 0) == 0 && arg != "-"
                        ? "不明なオプション「" + arg + "」です (korokoro --help で一覧を表示します)"
                        : "余分な引数「" + arg + "」があります (korokoro --help で使い方を表示します)";
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = name + ": 値を指定してください";
                continue;
            }
            // The next argument is taken whatever it looks like, so -o --force writes to a file
            // named --force; ++i keeps the loop from reading it again.
            value = args[++i];
        }
        error = setter->second(name, *value);
    }
    if (error.empty())
        error = CheckCombinations(o, (o.append || o.force) && !o.output);
    return parsed;
}

std::string HelpText()
{
    return R"(使い方: korokoro [オプション]...
ころころ帳の表 (SEI.cds, MEI.cds) から架空の日本人の名前を作り、1 行に 1 名ずつ書き出します。
表は ころころ帳の窓と同じ順に使います: 姓と名の表がそれぞれ開始レコードから 1 件ずつ進み、
最後のレコードは折り返しのたびに 2 回使われます。

  -n, --count N        作る名前の数 (1 から 2147483647、既定 10)
      --layout L       行の形式 (既定 comma):
                         comma   (0) '山田　花子','やまだ　はなこ'
                         tab     (1) 山田　花子<TAB>やまだ　はなこ
                         kanji   (2) 山田　花子
                         reading (3) やまだ　はなこ
                         csv         山田,花子,やまだ,はなこ (RFC 4180)
                         jsonl       {"姓":"山田","名":"花子","姓よみ":"やまだ","名よみ":"はなこ"}
                                     (常に UTF-8)
      --header         csv の先頭に見出し行 (姓,名,姓よみ,名よみ) を付ける
      --kana K         よみの書き方: hiragana (既定), katakana, halfwidth (半角カナ),
                       romaji (旅券のヘボン式: Sato Hanako)
      --encoding E     文字コード: cp932, utf-8, utf-8-bom。既定はロケールのもの:
                       コードページ 932 のロケール (Windows) では cp932、ほかは utf-8
      --crlf, --lf     行末を CR LF または LF にする (既定は cp932 のロケールで CR LF、ほかは LF)
                       ころころ帳の窓と同じバイト列は --encoding cp932 --crlf
  -o, --output FILE    ファイルに書く (既定と - は標準出力)。既にあるファイルには書きません
      --append         既にあるファイルの後ろに追加する
      --force          既にあるファイルを上書きする
      --tables DIR     表を DIR から読む (既定は korokoro と同じフォルダー)
      --seed N         開始レコードを 64 ビットの整数 N から決める (同じ N なら同じ名前)
      --start S,G      姓と名の開始位置 (0 から) を直接指定する。S と G は表のレコード数まで
                       指定でき、その位置は折り返しで 2 回目に使われる最後のレコードです
      --skip N         同じオプションで作る並びの N 名目から書く (0 から 9223372036854775807)。
                       一つの並びを分けて作り、つなげると元と同じバイト列になります
      --gender G       名をその性別のものに限る: 男, 女 (m, f)。「両」の名はどちらにも入ります。表に「性別」の項目が必要です
      --common         よくある名前ほど多く出す: 名前ごとに姓と名を「頻度」に応じて選びます
                       (重複しない保証はありません)。表に「頻度」の項目が必要です
      --info           表の大きさと項目、組の周期、重複しない最長の連続を表示する
  -q, --quiet          進み具合を表示しない
  -h, --help           この説明を表示する
  -V, --version        バージョンを表示する
      --               オプションの終わり

例:
  korokoro -n 5
  korokoro -n 1000 --layout csv --header -o names.csv
  korokoro -n 3 --seed 42 --kana romaji --layout reading
  korokoro --seed 7 --skip 1000000 -n 1000000 -o part2.txt

終了コード: 0 成功 (パイプの読み手が先に終わった場合も)、1 表や出力の失敗、
2 オプションの誤り、128+N シグナル N (SIGINT 130, SIGTERM 143, SIGHUP 129) で
行の区切りで止まったとき。
)";
}

} // namespace hg::cli

#include "kana.h"

#include <array>
#include <string_view>

namespace hg::cli {

namespace {

constexpr char32_t kHiraganaFirst = U'\u3041'; // ぁ
constexpr char32_t kHiraganaLast = U'\u3096';  // ゖ

bool IsHiragana(char32_t c) { return c >= kHiraganaFirst && c <= kHiraganaLast; }
bool IsKatakana(char32_t c) { return c >= U'\u30A1' && c <= U'\u30F6'; }

char32_t ToHiragana(char32_t c) { return IsKatakana(c) ? c - 0x60 : c; }

// Syllables of two kana (a kana and a small ゃゅょぁぃぅぇぉ) and of one, in passport Hepburn.
struct TSyllable {
    std::u32string_view kana;
    std::string_view romaji;
};

constexpr TSyllable kTwoKana[] = {
    {U"きゃ", "kya"}, {U"きゅ", "kyu"}, {U"きょ", "kyo"}, {U"しゃ", "sha"}, {U"しゅ", "shu"}, {U"しょ", "sho"},
    {U"ちゃ", "cha"}, {U"ちゅ", "chu"}, {U"ちょ", "cho"}, {U"にゃ", "nya"}, {U"にゅ", "nyu"}, {U"にょ", "nyo"},
    {U"ひゃ", "hya"}, {U"ひゅ", "hyu"}, {U"ひょ", "hyo"}, {U"みゃ", "mya"}, {U"みゅ", "myu"}, {U"みょ", "myo"},
    {U"りゃ", "rya"}, {U"りゅ", "ryu"}, {U"りょ", "ryo"}, {U"ぎゃ", "gya"}, {U"ぎゅ", "gyu"}, {U"ぎょ", "gyo"},
    {U"じゃ", "ja"},  {U"じゅ", "ju"},  {U"じょ", "jo"},  {U"ぢゃ", "ja"},  {U"ぢゅ", "ju"},  {U"ぢょ", "jo"},
    {U"びゃ", "bya"}, {U"びゅ", "byu"}, {U"びょ", "byo"}, {U"ぴゃ", "pya"}, {U"ぴゅ", "pyu"}, {U"ぴょ", "pyo"},
    {U"しぇ", "she"}, {U"じぇ", "je"},  {U"ちぇ", "che"}, {U"ふぁ", "fa"},  {U"ふぃ", "fi"},  {U"ふぇ", "fe"},
    {U"ふぉ", "fo"},  {U"てぃ", "ti"},  {U"でぃ", "di"},  {U"うぃ", "wi"},  {U"うぇ", "we"},  {U"うぉ", "wo"},
    {U"ゔぁ", "va"},  {U"ゔぃ", "vi"},  {U"ゔぇ", "ve"},  {U"ゔぉ", "vo"},  {U"つぁ", "tsa"},
};

constexpr std::array<std::string_view, kHiraganaLast - kHiraganaFirst + 1> kOneKana = {
    "a",  "a",  "i",  "i",  "u",  "u",  "e",  "e",  "o",  "o",  // ぁあぃいぅうぇえぉお
    "ka", "ga", "ki", "gi", "ku", "gu", "ke", "ge", "ko", "go", // かがきぎくぐけげこご
    "sa", "za", "shi", "ji", "su", "zu", "se", "ze", "so", "zo", // さざしじすずせぜそぞ
    "ta", "da", "chi", "ji", "",  "tsu", "zu", "te", "de", "to", "do", // ただちぢっつづてでとど
    "na", "ni", "nu", "ne", "no",                               // なにぬねの
    "ha", "ba", "pa", "hi", "bi", "pi", "fu", "bu", "pu",       // はばぱひびぴふぶぷ
    "he", "be", "pe", "ho", "bo", "po",                         // へべぺほぼぽ
    "ma", "mi", "mu", "me", "mo",                               // まみむめも
    "ya", "ya", "yu", "yu", "yo", "yo",                         // ゃやゅゆょよ
    "ra", "ri", "ru", "re", "ro",                               // らりるれろ
    "wa", "wa", "i",  "e",  "o",  "n",                          // ゎわゐゑをん
    "vu", "ka", "ke",                                           // ゔゕゖ
};

char32_t LastLetter(const std::u32string& romaji) { return romaji.empty() ? U'\0' : romaji.back(); }

void AppendAscii(std::u32string& out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

bool StartsWithVowel(std::string_view s) { return !s.empty() && std::string_view("aiueo").find(s[0]) != std::string_view::npos; }

} // namespace

std::u32string ToKatakana(const std::u32string& reading)
{
    std::u32string out = reading;
    for (char32_t& c : out) {
        if (IsHiragana(c))
            c += 0x60;
        else if (c == U'ゝ' || c == U'ゞ')
            c += 0x60;
    }
    return out;
}

std::u32string ToHalfWidthKatakana(const std::u32string& reading)
{
    // Full-width katakana ァ (U+30A1) to ヶ (U+30F6): the half-width form, then ﾞ or ﾟ where voiced.
    static constexpr std::u32string_view kBase[] = {
        U"ｧ", U"ｱ", U"ｨ", U"ｲ", U"ｩ", U"ｳ", U"ｪ", U"ｴ", U"ｫ", U"ｵ",                 // ァアィイゥウェエォオ
        U"ｶ", U"ｶﾞ", U"ｷ", U"ｷﾞ", U"ｸ", U"ｸﾞ", U"ｹ", U"ｹﾞ", U"ｺ", U"ｺﾞ",           // カガキギクグケゲコゴ
        U"ｻ", U"ｻﾞ", U"ｼ", U"ｼﾞ", U"ｽ", U"ｽﾞ", U"ｾ", U"ｾﾞ", U"ｿ", U"ｿﾞ",           // サザシジスズセゼソゾ
        U"ﾀ", U"ﾀﾞ", U"ﾁ", U"ﾁﾞ", U"ｯ", U"ﾂ", U"ﾂﾞ", U"ﾃ", U"ﾃﾞ", U"ﾄ", U"ﾄﾞ",    // タダチヂッツヅテデトド
        U"ﾅ", U"ﾆ", U"ﾇ", U"ﾈ", U"ﾉ",                                               // ナニヌネノ
        U"ﾊ", U"ﾊﾞ", U"ﾊﾟ", U"ﾋ", U"ﾋﾞ", U"ﾋﾟ", U"ﾌ", U"ﾌﾞ", U"ﾌﾟ",               // ハバパヒビピフブプ
        U"ﾍ", U"ﾍﾞ", U"ﾍﾟ", U"ﾎ", U"ﾎﾞ", U"ﾎﾟ",                                     // ヘベペホボポ
        U"ﾏ", U"ﾐ", U"ﾑ", U"ﾒ", U"ﾓ",                                               // マミムメモ
        U"ｬ", U"ﾔ", U"ｭ", U"ﾕ", U"ｮ", U"ﾖ",                                         // ャヤュユョヨ
        U"ﾗ", U"ﾘ", U"ﾙ", U"ﾚ", U"ﾛ",                                               // ラリルレロ
        U"ﾜ", U"ﾜ", U"ｲ", U"ｴ", U"ｦ", U"ﾝ",                                         // ヮワヰヱヲン
        U"ｳﾞ", U"ｶ", U"ｹ",                                                          // ヴヵヶ
    };
    std::u32string out;
    for (char32_t c : ToKatakana(reading)) {
        if (IsKatakana(c))
            out += kBase[c - U'\u30A1'];
        else if (c == U'ー')
            out += U'ｰ';
        else if (c == U'・')
            out += U'･';
        else if (c == U'　')
            out += U' ';
        else
            out += c;
    }
    return out;
}

std::u32string ToRomaji(const std::u32string& reading)
{
    std::u32string kana;
    for (char32_t c : reading)
        kana += ToHiragana(c);

    std::u32string out;
    bool doubleNext = false;     // a っ waits for the next consonant
    bool lastWasLongMark = false; // the vowel before was dropped as a long vowel: do not drop twice
    for (std::size_t i = 0; i < kana.size();) {
        const char32_t c = kana[i];
        std::string_view syllable;
        std::size_t used = 1;
        for (const TSyllable& two : kTwoKana) {
            if (kana.compare(i, 2, two.kana) == 0) {
                syllable = two.romaji;
                used = 2;
                break;
            }
        }
        if (used == 1) {
            if (c == U'っ') {
                doubleNext = true;
                ++i;
                continue;
            }
            if (c == U'ー') { // a long mark is left unwritten
                ++i;
                continue;
            }
            if (!IsHiragana(c)) {
                // Anything else (letters, a space) passes through.
                out += c;
                doubleNext = false;
                lastWasLongMark = false;
                ++i;
                continue;
            }
            syllable = kOneKana[c - kHiraganaFirst];
        }

        // Long vowels: お after an o-syllable, う after an o- or u-syllable are not written;
        // a う before え starts a new word part (いのうえ: Inoue) and stays.
        const char32_t previous = LastLetter(out);
        const bool longO = c == U'お' && previous == 'o' && used == 1;
        const bool longU = c == U'う' && used == 1 && (previous == 'o' || previous == 'u') &&
                           !(i + 1 < kana.size() && kana[i + 1] == U'え');
        if ((longO || longU) && !lastWasLongMark && !out.empty() && !doubleNext) {
            lastWasLongMark = true;
            i += used;
            continue;
        }
        lastWasLongMark = false;

        if (c == U'ん' && used == 1) {
            // ん before b, m, p is m; elsewhere n, with no apostrophe before a vowel or y.
            char next = '\0';
            if (i + 1 < kana.size() && IsHiragana(kana[i + 1])) {
                const std::string_view following = kOneKana[kana[i + 1] - kHiraganaFirst];
                next = following.empty() ? '\0' : following[0];
            }
            out += (next == 'b' || next == 'm' || next == 'p') ? U'm' : U'n';
            doubleNext = false;
            i += used;
            continue;
        }

        if (doubleNext && !syllable.empty() && !StartsWithVowel(syllable)) {
            // っち: tch; otherwise the next consonant twice.
            out += syllable.substr(0, 2) == "ch" ? U't' : static_cast<char32_t>(syllable[0]);
        }
        doubleNext = false;
        AppendAscii(out, syllable);
        i += used;
    }
    if (!out.empty() && out[0] >= U'a' && out[0] <= U'z')
        out[0] = out[0] - U'a' + U'A';
    return out;
}

std::u32string ConvertReading(const std::u32string& reading, TKana kana)
{
    switch (kana) {
    case TKana::Katakana: return ToKatakana(reading);
    case TKana::HalfWidth: return ToHalfWidthKatakana(reading);
    case TKana::Romaji: return ToRomaji(reading);
    case TKana::Hiragana:
    default: return reading;
    }
}

} // namespace hg::cli

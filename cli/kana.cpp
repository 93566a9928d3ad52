#include "kana.h"

#include "kanjireadings.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace hg::cli {

namespace {

constexpr char32_t kHiraganaFirst = U'\u3041'; // ぁ
constexpr char32_t kHiraganaLast = U'\u3096';  // ゖ

bool IsHiragana(char32_t c) { return c >= kHiraganaFirst && c <= kHiraganaLast; }
bool IsKatakana(char32_t c) { return c >= U'\u30A1' && c <= U'\u30F6'; }

char32_t ToHiragana(char32_t c) { return IsKatakana(c) ? c - 0x60 : c; }

// Each hiragana, for a kana inside a written name that reads as itself.
constexpr auto kKanaSelf = [] {
    std::array<char32_t, kHiraganaLast - kHiraganaFirst + 1> all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<char32_t>(kHiraganaFirst + i);
    return all;
}();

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

namespace {

// The romaji of hiragana `kana`. With `segments` (true where a kanji's reading starts), a long
// vowel is left out only inside one segment; without, the kana alone decide (a う before え
// stays, as in いのうえ). A final おお is written in full either way.
std::u32string Romanise(const std::u32string& kana, const std::vector<bool>* segments)
{
    std::u32string out;
    bool doubleNext = false;      // a っ waits for the next consonant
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

        // Long vowels: お after an o-syllable, う after an o- or u-syllable are not written, but a
        // final おお is (OO).
        const char32_t previous = LastLetter(out);
        const bool last = i + used == kana.size();
        bool longVowel = used == 1 && ((c == U'お' && previous == 'o' && !last) ||
                                       (c == U'う' && (previous == 'o' || previous == 'u')));
        if (segments)
            longVowel = longVowel && !(*segments)[i];
        else if (c == U'う' && i + 1 < kana.size() && kana[i + 1] == U'え')
            longVowel = false; // いのうえ: the う starts a new part of the name
        if (longVowel && !lastWasLongMark && !out.empty() && !doubleNext) {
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

std::u32string HiraganaOf(const std::u32string& reading)
{
    std::u32string kana;
    for (char32_t c : reading)
        kana += ToHiragana(c);
    return kana;
}

} // namespace

std::u32string ToRomaji(const std::u32string& reading) { return Romanise(HiraganaOf(reading), nullptr); }

namespace {

// Splitting a reading across the kanji of its name.

// What a reading costs beyond an on or kun reading: a name reading (many are short cuts such as
// 内 ち, 久 きゅ), a derived form (a kun reading with its okurigana, a voiced first kana, a final
// っ), a の or が that is not written. The split with the lowest sum wins.
constexpr int kCostName = 1;
constexpr int kCostDerived = 1;
constexpr int kCostParticle = 2;

// Readings that belong to several kanji together and to none of them alone. 右衛門 is うえもん
// alone but えもん after a vowel (久右衛門 きゅうえもん, 宗右衛門 そうえもん); the first reading
// of each costs nothing, the others are derived.
struct TUnit {
    std::u32string_view kanji;
    std::u32string_view readings; // separated by spaces
};
constexpr TUnit kUnits[] = {
    {U"右衛門", U"えもん うえもん"},
    {U"左衛門", U"ざえもん さえもん"},
};

// Kanji that code page 932 has beyond JIS X 0208, read as the common form.
constexpr std::pair<char32_t, char32_t> kVariants[] = {
    {U'髙', U'高'}, {U'﨑', U'崎'}, {U'德', U'徳'}, {U'栁', U'柳'}, {U'瀨', U'瀬'}, {U'靍', U'鶴'},
};

const TKanjiReadings* FindKanji(char32_t c)
{
    for (const auto& [variant, common] : kVariants) {
        if (c == variant)
            c = common;
    }
    const std::span<const TKanjiReadings> table = KanjiReadings();
    const auto it = std::lower_bound(table.begin(), table.end(), c,
                                     [](const TKanjiReadings& r, char32_t k) { return r.kanji < k; });
    return it != table.end() && it->kanji == c ? &*it : nullptr;
}

template <typename F>
void ForEachWord(std::u32string_view list, F f)
{
    while (!list.empty()) {
        const std::size_t space = list.find(U' ');
        if (space != 0)
            f(list.substr(0, space));
        if (space == std::u32string_view::npos)
            break;
        list.remove_prefix(space + 1);
    }
}

// One form of a kanji's reading: `head` + `tail`, the last kana replaced by `last` where set.
struct TForm {
    std::u32string_view head;
    std::u32string_view tail;
    char32_t last = 0;
    int cost = 0;

    std::size_t size() const { return head.size() + tail.size(); }
    char32_t operator[](std::size_t i) const
    {
        if (last && i + 1 == size())
            return last;
        return i < head.size() ? head[i] : tail[i - head.size()];
    }
};

// The dictionary's readings of one character as forms: on, name readings, kun (the stem, and with
// its okurigana, also in the i-form names take: ひかる, ひかり). A kana stands for itself.
template <typename F>
void ForEachForm(char32_t c, F f)
{
    if (IsHiragana(c)) {
        const char32_t* self = &kKanaSelf[c - kHiraganaFirst];
        f(TForm{std::u32string_view(self, 1), {}, 0, 0});
        return;
    }
    const TKanjiReadings* r = FindKanji(c);
    if (!r)
        return;
    ForEachWord(r->on, [&](std::u32string_view w) { f(TForm{w, {}, 0, 0}); });
    ForEachWord(r->nanori, [&](std::u32string_view w) { f(TForm{w, {}, 0, kCostName}); });
    ForEachWord(r->kun, [&](std::u32string_view w) {
        const std::size_t dot = w.find(U'.');
        if (dot == std::u32string_view::npos) {
            f(TForm{w, {}, 0, 0});
            return;
        }
        const std::u32string_view stem = w.substr(0, dot), okurigana = w.substr(dot + 1);
        f(TForm{stem, {}, 0, 0});
        f(TForm{stem, okurigana, 0, kCostDerived});
        // The u-row ending as the i-row one: う→い, く→き, す→し, つ→ち, む→み, る→り ...
        static constexpr std::u32string_view kURow = U"うくぐすつぬぶむる", kIRow = U"いきぎしちにびみり";
        const std::size_t row = okurigana.empty() ? std::u32string_view::npos : kURow.find(okurigana.back());
        if (row != std::u32string_view::npos)
            f(TForm{stem, okurigana, kIRow[row], kCostDerived});
    });
}

// Whether `voiced` is the first kana of a reading starting with `plain` after rendaku: か→が,
// は→ば and ぱ, ち→ぢ and じ, つ→づ and ず.
bool IsVoicedOf(char32_t voiced, char32_t plain)
{
    static constexpr std::u32string_view kVoiceable = U"かきくけこさしすせそたちつてとはひふへほ";
    if (kVoiceable.find(plain) == std::u32string_view::npos)
        return false;
    return voiced == plain + 1 || (plain >= U'は' && voiced == plain + 2) || (plain == U'ち' && voiced == U'じ') ||
           (plain == U'つ' && voiced == U'ず');
}

class TSplitter {
public:
    TSplitter(const std::u32string& kanji, const std::u32string& kana)
        : kanji_(kanji), kana_(kana), starts_(kana.size(), false)
    {
        // 々 repeats the kanji before it.
        for (std::size_t k = 0; k < kanji.size(); ++k)
            read_.push_back(kanji[k] == U'々' && k > 0 ? read_[k - 1] : ToHiragana(kanji[k]));
    }

    // The spellings of every split, each with the lowest cost that gives it; nullptr where the
    // splits are too many to walk (a long name in a made-up table: 大大大… おおおお…).
    const std::map<std::u32string, int>* Spellings()
    {
        Walk(0, 0, 0, false);
        return steps_ > kMaxSteps ? nullptr : &spellings_;
    }

private:
    // The reading of kanji `k` at `pos` as the form stands there: voiced unless it is the first
    // kanji, ending in っ where another kanji follows (いち → いっ, がく → がっ). Returns the kana
    // it covers and adds what the changes cost, or returns 0.
    std::size_t Match(const TForm& form, std::size_t k, std::size_t pos, int& cost) const
    {
        const std::size_t n = form.size();
        if (n == 0 || pos + n > kana_.size())
            return 0;
        for (std::size_t j = 0; j < n; ++j) {
            const char32_t want = form[j], got = kana_[pos + j];
            if (got == want)
                continue;
            if (j == 0 && k > 0 && IsVoicedOf(got, want))
                cost += kCostDerived;
            else if (j > 0 && j + 1 == n && k + 1 < kanji_.size() && got == U'っ' &&
                     std::u32string_view(U"つちくき").find(want) != std::u32string_view::npos)
                cost += kCostDerived;
            else
                return 0;
        }
        return n;
    }

    void Take(std::size_t length, std::size_t nextKanji, std::size_t pos, int cost, bool particleAllowed)
    {
        starts_[pos] = true;
        Walk(nextKanji, pos + length, cost, particleAllowed);
        starts_[pos] = false;
    }

    void Walk(std::size_t k, std::size_t pos, int cost, bool particleAllowed)
    {
        if (++steps_ > kMaxSteps)
            return;
        if (k == kanji_.size()) {
            if (pos == kana_.size()) {
                const auto [it, added] = spellings_.emplace(Romanise(kana_, &starts_), cost);
                if (!added)
                    it->second = std::min(it->second, cost);
            }
            return;
        }
        if (pos >= kana_.size())
            return;
        for (const TUnit& unit : kUnits) {
            if (kanji_.compare(k, unit.kanji.size(), unit.kanji) != 0)
                continue;
            int unitCost = 0;
            ForEachWord(unit.readings, [&](std::u32string_view r) {
                if (kana_.compare(pos, r.size(), r) == 0)
                    Take(r.size(), k + unit.kanji.size(), pos, cost + unitCost, true);
                unitCost = kCostDerived;
            });
        }
        ForEachForm(read_[k], [&](const TForm& form) {
            int formCost = cost + form.cost;
            if (const std::size_t n = Match(form, k, pos, formCost))
                Take(n, k + 1, pos, formCost, true);
        });
        if (particleAllowed && (kana_[pos] == U'の' || kana_[pos] == U'が'))
            Take(1, k, pos, cost + kCostParticle, false);
    }

    const std::u32string& kanji_;
    const std::u32string& kana_;
    std::u32string read_; // the character whose readings each one takes
    std::vector<bool> starts_;
    std::map<std::u32string, int> spellings_;
    static constexpr long kMaxSteps = 100000; // a real name takes a few dozen
    long steps_ = 0;
};

} // namespace

TRomaji ToPassportRomaji(const std::u32string& kanji, const std::u32string& reading)
{
    const std::u32string kana = HiraganaOf(reading);
    if (kanji.empty() || kana.empty())
        return {Romanise(kana, nullptr), TRomajiRule::KanaNoKanji};
    TSplitter splitter(kanji, kana);
    const std::map<std::u32string, int>* found = splitter.Spellings();
    if (!found)
        return {Romanise(kana, nullptr), TRomajiRule::KanaAmbiguous};
    const std::map<std::u32string, int>& spellings = *found;
    if (spellings.empty())
        return {Romanise(kana, nullptr), TRomajiRule::KanaNoSplit};
    int best = spellings.begin()->second;
    for (const auto& [spelling, cost] : spellings)
        best = std::min(best, cost);
    const std::u32string* chosen = nullptr;
    for (const auto& [spelling, cost] : spellings) {
        if (cost != best)
            continue;
        if (chosen)
            return {Romanise(kana, nullptr), TRomajiRule::KanaAmbiguous};
        chosen = &spelling;
    }
    return {*chosen, TRomajiRule::Kanji};
}

std::u32string ConvertReading(const std::u32string& kanji, const std::u32string& reading, TKana kana)
{
    switch (kana) {
    case TKana::Katakana: return ToKatakana(reading);
    case TKana::HalfWidth: return ToHalfWidthKatakana(reading);
    case TKana::Romaji: return ToPassportRomaji(kanji, reading).text;
    case TKana::Hiragana:
    default: return reading;
    }
}

} // namespace hg::cli

#include "kana.h"

#include "cp932.h"

#include "cds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace hg;
using namespace hg::cli;

namespace {

std::string Romaji(const char* utf8)
{
    const std::u32string r = ToRomaji(base::Utf8CodePoints(utf8));
    return std::string(r.begin(), r.end());
}

std::string Utf8Of(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

TEST(Romaji, PassportHepburn)
{
    const std::pair<const char*, const char*> cases[] = {
        // long vowels unmarked
        {"さとう", "Sato"}, {"おおの", "Ono"}, {"きょうこ", "Kyoko"}, {"ゆうき", "Yuki"}, {"とおる", "Toru"},
        {"こうの", "Kono"}, {"しゅうじ", "Shuji"}, {"りゅういち", "Ryuichi"}, {"おおた", "Ota"},
        // but a final おお is written OO
        {"せのお", "Senoo"}, {"よこお", "Yokoo"},
        // but not a vowel that starts a new part, nor ii, ei
        {"いのうえ", "Inoue"}, {"おおうち", "Ouchi"}, {"いいだ", "Iida"}, {"けいこ", "Keiko"},
        // ん before b, m, p; no apostrophe before a vowel or y
        {"なんば", "Namba"}, {"じゅんぺい", "Jumpei"}, {"ほんま", "Homma"}, {"しゅんいち", "Shunichi"},
        {"しんや", "Shinya"}, {"けんた", "Kenta"},
        // っ doubles; before ch it is t
        {"はっとり", "Hattori"}, {"いっしき", "Isshiki"}, {"えっちゅう", "Etchu"}, {"いっぺい", "Ippei"},
        // the syllables that differ from other romanisations
        {"ふじ", "Fuji"}, {"ちづる", "Chizuru"}, {"つよし", "Tsuyoshi"}, {"しょうた", "Shota"},
        {"じゅん", "Jun"}, {"ぢ", "Ji"}, {"をの", "Ono"}, {"ちぇ", "Che"},
        // katakana readings and the long mark
        {"サトウ", "Sato"}, {"ケーコ", "Keko"},
    };
    for (const auto& [kana, romaji] : cases)
        EXPECT_EQ(Romaji(kana), romaji) << kana;
}

std::string Ascii(const std::u32string& text) { return std::string(text.begin(), text.end()); }

TRomaji PassportRomaji(const char* kanji, const char* kana)
{
    return ToPassportRomaji(base::Utf8CodePoints(kanji), base::Utf8CodePoints(kana));
}

// The passport office's spellings: a long vowel inside one kanji's reading is not written,
// vowels that meet across two kanji both are, a final おお is OO.
TEST(PassportRomaji, SplitsTheReadingAcrossTheKanji)
{
    struct {
        const char* kanji;
        const char* kana;
        const char* romaji;
    } const cases[] = {
        // long vowels inside one kanji
        {"佐藤", "さとう", "Sato"}, {"伊藤", "いとう", "Ito"}, {"大野", "おおの", "Ono"}, {"河野", "こうの", "Kono"},
        {"優子", "ゆうこ", "Yuko"}, {"太郎", "たろう", "Taro"}, {"大谷", "おおたに", "Otani"}, {"遠藤", "えんどう", "Endo"},
        {"近藤", "こんどう", "Kondo"}, {"工藤", "くどう", "Kudo"}, {"須藤", "すどう", "Sudo"}, {"大久保", "おおくぼ", "Okubo"},
        {"翔太", "しょうた", "Shota"}, {"雄一", "ゆういち", "Yuichi"}, {"修一", "しゅういち", "Shuichi"},
        // ... also where the next kanji starts with a vowel
        {"兵衛", "ひょうえ", "Hyoe"}, {"宗右衛門", "そうえもん", "Soemon"}, {"久右衛門", "きゅうえもん", "Kyuemon"},
        {"幸右衛門", "こうえもん", "Koemon"}, {"右衛門", "うえもん", "Uemon"}, {"昭栄", "しょうえい", "Shoei"},
        {"京枝", "きょうえ", "Kyoe"},
        // vowels meeting across two kanji
        {"松浦", "まつうら", "Matsuura"}, {"井上", "いのうえ", "Inoue"}, {"大内", "おおうち", "Ouchi"}, {"三浦", "みうら", "Miura"},
        {"上野", "うえの", "Ueno"}, {"広岡", "ひろおか", "Hirooka"}, {"坪内", "つぼうち", "Tsubouchi"}, {"博臣", "ひろおみ", "Hiroomi"},
        {"由宇", "ゆう", "Yuu"}, {"小野", "おの", "Ono"}, {"新井", "あらい", "Arai"}, {"石井", "いしい", "Ishii"},
        {"福井", "ふくい", "Fukui"}, {"酒井", "さかい", "Sakai"}, {"青木", "あおき", "Aoki"}, {"山之内", "やまのうち", "Yamanouchi"},
        // a final おお, also with an unwritten の between the kanji
        {"妹尾", "せのお", "Senoo"}, {"横尾", "よこお", "Yokoo"},
        // voiced and doubled readings, 々, the other passport rules
        {"本間", "ほんま", "Homma"}, {"難波", "なんば", "Namba"}, {"八田", "はった", "Hatta"}, {"堀田", "ほった", "Hotta"},
        {"一平", "いっぺい", "Ippei"}, {"佐々木", "ささき", "Sasaki"}, {"鈴木", "すずき", "Suzuki"}, {"吉川", "よしかわ", "Yoshikawa"},
        {"千鶴", "ちづる", "Chizuru"}, {"藤", "ふじ", "Fuji"}, {"健一", "けんいち", "Kenichi"}, {"髙橋", "たかはし", "Takahashi"},
    };
    for (const auto& c : cases) {
        const TRomaji r = PassportRomaji(c.kanji, c.kana);
        EXPECT_EQ(Ascii(r.text), c.romaji) << c.kanji << " " << c.kana;
        EXPECT_EQ(r.rule, TRomajiRule::Kanji) << c.kanji << " " << c.kana;
    }
}

TEST(PassportRomaji, FallsBackToTheKanaAndSaysWhy)
{
    struct {
        const char* kanji;
        const char* kana;
        const char* romaji;
        TRomajiRule rule;
    } const cases[] = {
        {"", "さとう", "Sato", TRomajiRule::KanaNoKanji},
        {"小鳥遊", "たかなし", "Takanashi", TRomajiRule::KanaNoSplit}, // read by meaning, not by kanji
        {"東海林", "しょうじ", "Shoji", TRomajiRule::KanaNoSplit},
        {"", "せのお", "Senoo", TRomajiRule::KanaNoKanji}, // a final おお is OO in the kana rule too
        // 由 ゆ + 馬 うま or 由 ゆう + 馬 ま: the kana decide
        {"由馬", "ゆうま", "Yuma", TRomajiRule::KanaAmbiguous},
    };
    for (const auto& c : cases) {
        const TRomaji r = PassportRomaji(c.kanji, c.kana);
        EXPECT_EQ(Ascii(r.text), c.romaji) << c.kanji << " " << c.kana;
        EXPECT_EQ(r.rule, c.rule) << c.kanji << " " << c.kana;
    }

    // 40 × 大 (おお or お) over 60 × お: some 10^11 splits, which are not walked.
    const std::u32string kana(60, U'お');
    const TRomaji r = ToPassportRomaji(std::u32string(40, U'大'), kana);
    EXPECT_EQ(r.rule, TRomajiRule::KanaAmbiguous);
    EXPECT_EQ(r.text, ToRomaji(kana));
}

// Every reading of the shipped tables has a spelling of letters only, and the kanji change only
// which long vowels are written: without o and u it is the kana rule's spelling.
TEST(PassportRomaji, ShippedTables_EveryReadingRomanises)
{
    auto skeleton = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == 'o' || c == 'u'; }), s.end());
        return s;
    };
    for (const char* name : {"SEI.cds", "MEI.cds"}) {
        const cds::TReadResult file = cds::ReadTableFile(std::string(HG_DATA_DIR) + "/" + name);
        ASSERT_TRUE(file) << name << ": " << file.Description();
        const cds::TTableData table = file.table.Data();
        int failures = 0;
        for (const std::vector<cds::TValue>& row : table.rows) {
            if (!row[0] || !row[1])
                continue;
            const std::u32string kanji = base::Utf8CodePoints(base::cp932::ToUtf8Lossy(*row[0]));
            const std::u32string kana = base::Utf8CodePoints(base::cp932::ToUtf8Lossy(*row[1]));
            const std::string romaji = Ascii(ToPassportRomaji(kanji, kana).text);
            const bool letters = !romaji.empty() && romaji[0] >= 'A' && romaji[0] <= 'Z' &&
                                 std::all_of(romaji.begin() + 1, romaji.end(), [](char c) { return c >= 'a' && c <= 'z'; });
            if ((!letters || skeleton(romaji) != skeleton(Ascii(ToRomaji(kana)))) && ++failures <= 5)
                ADD_FAILURE() << name << ": " << base::cp932::ToUtf8Lossy(*row[0]) << " " << base::cp932::ToUtf8Lossy(*row[1]) << " → " << romaji;
        }
    }
}

TEST(Kana, KatakanaAndHalfWidth)
{
    EXPECT_EQ(Utf8Of(ToKatakana(base::Utf8CodePoints("やまだ　はなこ"))), "ヤマダ　ハナコ");
    EXPECT_EQ(Utf8Of(ToKatakana(base::Utf8CodePoints("ゔぁ abc"))), "ヴァ abc");
    EXPECT_EQ(Utf8Of(ToHalfWidthKatakana(base::Utf8CodePoints("がっこう　ぱぴ"))), "ｶﾞｯｺｳ ﾊﾟﾋﾟ");
    EXPECT_EQ(Utf8Of(ToHalfWidthKatakana(base::Utf8CodePoints("ゔぇーを"))), "ｳﾞｪｰｦ");
}

} // namespace

#include "kana.h"

#include "cp932.h"

#include <gtest/gtest.h>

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

TEST(Kana, KatakanaAndHalfWidth)
{
    EXPECT_EQ(Utf8Of(ToKatakana(base::Utf8CodePoints("やまだ　はなこ"))), "ヤマダ　ハナコ");
    EXPECT_EQ(Utf8Of(ToKatakana(base::Utf8CodePoints("ゔぁ abc"))), "ヴァ abc");
    EXPECT_EQ(Utf8Of(ToHalfWidthKatakana(base::Utf8CodePoints("がっこう　ぱぴ"))), "ｶﾞｯｺｳ ﾊﾟﾋﾟ");
    EXPECT_EQ(Utf8Of(ToHalfWidthKatakana(base::Utf8CodePoints("ゔぇーを"))), "ｳﾞｪｰｦ");
}

} // namespace

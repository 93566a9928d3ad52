// The forms in which korokoro writes a reading: hiragana as stored, katakana, half-width katakana
// and the Hepburn romanisation of Japanese passports.
#pragma once

#include <string>

namespace hg::cli {

enum class TKana { Hiragana, Katakana, HalfWidth, Romaji };

// One reading (a surname's or a given name's, not the joined line) as code points, in `kana`.
// Characters that are no kana pass through unchanged.
std::u32string ToKatakana(const std::u32string& reading);
std::u32string ToHalfWidthKatakana(const std::u32string& reading);
// Passport Hepburn from the kana alone: long vowels unmarked (おう, おお → o; うう → u) except a
// う before え and a final おお (OO), ん before b, m, p written m, no apostrophes, っ doubles the
// next consonant (t before ch), the first letter capitalised.
std::u32string ToRomaji(const std::u32string& reading);

// Which rule a romaji came from: the reading split across the kanji, or the kana alone because
// there were no kanji, no split fitted the reading, or the best splits disagree (or were too
// many to weigh).
enum class TRomajiRule { Kanji, KanaNoKanji, KanaNoSplit, KanaAmbiguous };

struct TRomaji {
    std::u32string text;
    TRomajiRule rule = TRomajiRule::KanaNoKanji;
};

// Passport Hepburn using the written name: the reading is split into the kanji's readings
// (KANJIDIC's on, kun and name readings, voiced or with a final っ where kanji meet, an unwritten
// の or が between two kanji, 々 repeating the kanji before it). A long vowel inside one kanji's
// reading is not written (佐藤 さとう Sato, 兵衛 ひょうえ Hyoe); vowels that meet across two kanji
// both are (松浦 まつうら Matsuura, 大内 おおうち Ouchi); a final おお is OO (妹尾 せのお Senoo).
// Among the splits the one with the fewest derived readings wins; where none fits, or the best
// ones give different spellings, the kana alone decide (ToRomaji).
TRomaji ToPassportRomaji(const std::u32string& kanji, const std::u32string& reading);

// `kanji` is the written name the reading belongs to; only romaji uses it.
std::u32string ConvertReading(const std::u32string& kanji, const std::u32string& reading, TKana kana);

} // namespace hg::cli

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
// Passport Hepburn: long vowels unmarked (おう, おお → o; うう → u), ん before b, m, p written m,
// no apostrophes, っ doubles the next consonant (t before ch), the first letter capitalised.
std::u32string ToRomaji(const std::u32string& reading);
std::u32string ConvertReading(const std::u32string& reading, TKana kana);

} // namespace hg::cli

// The readings of the kanji of JIS X 0208, compiled in from KANJIDIC (the Electronic Dictionary
// Research and Development Group, CC BY-SA 3.0; see data/README.md) by tools/kanjigen.
#pragma once

#include <span>
#include <string_view>

namespace hg::cli {

// One kanji's readings in hiragana, each list separated by spaces: on readings (katakana in the
// dictionary), kun readings ("." before the okurigana: "おお.きい") and the readings used in names.
struct TKanjiReadings {
    char32_t kanji;
    std::u32string_view on;
    std::u32string_view kun;
    std::u32string_view nanori;
};

// Every kanji once, in code point order.
std::span<const TKanjiReadings> KanjiReadings();

} // namespace hg::cli

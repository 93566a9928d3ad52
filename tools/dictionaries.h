// Readers for the three Debian dictionaries the shipped name tables are built from. Each keeps
// only what the tables can hold, in code page 932:
//
// - names written in kanji only (々 included, but not first); surnames of 1-4 characters, given
//   names of any length;
// - readings in pure hiragana (ぁ-ん) of 1-7 characters (14 bytes, the reading fields' width);
//   readings with ヴ, ヵ, ヶ, ー or other marks are left out (code page 932 has no ゔ);
// - every text representable in code page 932.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hg::tools {

enum class NameKind { Surname, GivenName };

// One person name of mecab-ipadic's Noun.name.csv (EUC-JP: surface, left id, right id, cost, 名詞,
// 固有名詞, 人名, 姓|名, *, *, base form, reading in katakana, pronunciation). A lower cost means a
// more usual word. A (kind, kanji, reading) that occurs more than once keeps its lowest cost.
struct IpadicName {
    NameKind kind;
    std::string kanji;   // code page 932
    std::string reading; // code page 932 hiragana
    std::int32_t cost;
};
// Sorted by kind, kanji, reading. Throws std::runtime_error for a line with fewer than 12 columns.
std::vector<IpadicName> ReadIpadicNames(std::string_view nounNameCsv);

// One ranked person name of juman-dic's Noun.koyuu.dic (UTF-8), an entry such as
//   (名詞 (人名 ((読み すずき)(見出し語 鈴木)(意味情報 "人名:日本:姓:1:0.00961"))))
// with the rank among names of its kind and its share of the population. A name with several
// readings has one entry per reading, all with the same rank and share.
struct JumanName {
    NameKind kind;
    std::string kanji;   // code page 932
    std::string reading; // code page 932 hiragana
    std::int32_t rank;
    std::int32_t perMillion; // the share per million people, rounded
};
struct JumanNames {
    std::vector<JumanName> names;     // in file order
    std::vector<std::string> skipped; // ranked entries the tables cannot hold, "kanji (reading)" in UTF-8
};
// Throws std::runtime_error for a ranked entry whose rank or share does not parse.
JumanNames ReadJumanRankedNames(std::string_view nounKoyuuDic);

// The gender markers of ENAMDICT (EUC-JP lines "KANJI [reading] /(f,s) Romaji/"): m male given
// name, f female given name. Keyed by (kanji, reading) in code page 932; an entry repeated on
// several lines has the markers of all of them. Entries without either marker are left out.
struct GenderMarks {
    bool male = false;
    bool female = false;
};
using EnamdictGenders = std::map<std::pair<std::string, std::string>, GenderMarks>;
EnamdictGenders ReadEnamdictGenders(std::string_view enamdict);

} // namespace hg::tools

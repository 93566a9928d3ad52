// The shipped name tables SEI.cds and MEI.cds, built from mecab-ipadic, juman-dic and ENAMDICT
// (see dictionaries.h for what each gives and data/README.md for the whole story).
//
// One record per written name. Its reading is the usual one: for a name juman-dic ranks, the one
// of juman-dic's readings that ipadic gives the lowest cost (readings ipadic lacks come last); for
// any other name, the reading with ipadic's lowest cost. Equal costs go to the reading first in
// code page 932 byte order.
//
// Table sizes: the generator steps both tables one record per name and uses each table's last
// record twice per pass, so with S surnames and G given names, a = S + 1 and b = G + 1 coprime,
// the names repeat with period P = a·b. A name with one table's last record comes back after d or
// P − d names (surname last) or after d − 1 or P + 1 − d names (given name last), where d in
// [1, P) has d ≡ 1 (mod a) and d ≡ 0 (mod b); every other name only after P. With d − 1 and P − d
// both at least kLongestRun, no run repeats a name except the one of both last records.
// The sizes are the largest that meet this, dropping as few names as possible (given names first
// when there is a choice); the rarest names go: unranked before ranked, ranked by rank, unranked by
// the ipadic cost of their reading, then by kanji bytes. Every name juman-dic ranks must stay.
//
// Records are in a fixed pseudo-random order (splitmix64 and Fisher-Yates over the kept names in
// byte order, seeded with constants), so the files rebuild byte for byte.
#pragma once

#include "cds.h"
#include "dictionaries.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::tools {

inline constexpr std::uint64_t kLongestRun = 59124873;

struct RepeatFigures {
    std::uint64_t s, g; // records
    std::uint64_t p;    // (S + 1)(G + 1)
    std::uint64_t d;    // d ≡ 1 (mod S + 1), d ≡ 0 (mod G + 1), in [1, P)
};
// Nothing when gcd(S + 1, G + 1) > 1.
std::optional<RepeatFigures> Repeats(std::uint64_t s, std::uint64_t g);
// d − 1 >= kLongestRun and P − d >= kLongestRun.
bool KeepsLongestRunDistinct(const RepeatFigures& f);

struct NameTables {
    cds::TableData sei; // 姓 (string 8), 姓よみ (string 14), SEED1..SEED3 (int32), 頻度 (int32 or NULL)
    cds::TableData mei; // 名, 名よみ (string), 性別 ("男", "女" or ""), 頻度 (int32 or NULL)
    RepeatFigures figures{};
    std::size_t surnameCandidates = 0, givenCandidates = 0; // distinct written names found
    std::size_t rankedSurnames = 0, rankedGivenNames = 0;   // ranked by juman-dic and kept
    std::size_t givenWithGender = 0;                        // 性別 not empty
    std::vector<std::string> jumanSkipped;                  // ranked names the tables cannot hold (UTF-8)
};

// Throws std::runtime_error for input that does not look like the dictionaries or holds too few
// names.
NameTables BuildNameTables(std::string_view ipadicNounNameCsv, std::string_view jumanNounKoyuuDic,
                           std::string_view enamdict);

} // namespace hg::tools

#include "nametables.h"

#include "cp932.h"

#include <algorithm>
#include <climits>
#include <map>
#include <numeric>
#include <stdexcept>
#include <tuple>

namespace hg::tools {

namespace {

struct Written {
    std::map<std::string, std::int32_t> ipadicCosts; // reading -> cost
    std::vector<std::string> jumanReadings;
    std::optional<std::int32_t> rank, perMillion;
};

struct Name {
    std::string kanji, reading; // code page 932
    std::optional<std::int32_t> rank, perMillion;
    std::int32_t cost = INT_MAX; // ipadic's cost of the reading, INT_MAX where it has none
};

// The usual reading: among juman-dic's readings of a ranked name, else among ipadic's, the lowest
// ipadic cost, then the first in byte order.
Name Usual(const std::string& kanji, const Written& w)
{
    Name best{kanji, {}, w.rank, w.perMillion, INT_MAX};
    auto consider = [&](const std::string& reading) {
        const auto cost = w.ipadicCosts.find(reading);
        const std::int32_t c = cost == w.ipadicCosts.end() ? INT_MAX : cost->second;
        if (best.reading.empty() || std::tie(c, reading) < std::tie(best.cost, best.reading)) {
            best.reading = reading;
            best.cost = c;
        }
    };
    if (!w.jumanReadings.empty()) {
        for (const std::string& r : w.jumanReadings)
            consider(r);
    } else {
        for (const auto& [r, cost] : w.ipadicCosts)
            consider(r);
    }
    return best;
}

// Most common first: ranked names by rank, then the others by the cost of their reading; kanji
// bytes settle the rest.
bool MoreCommon(const Name& x, const Name& y)
{
    const auto key = [](const Name& n) {
        return std::make_tuple(n.rank ? 0 : 1, n.rank ? *n.rank : n.cost, std::string_view(n.kanji));
    };
    return key(x) < key(y);
}

std::vector<Name> Candidates(NameKind kind, const std::vector<IpadicName>& ipadic, const JumanNames& juman)
{
    std::map<std::string, Written> written;
    for (const IpadicName& n : ipadic)
        if (n.kind == kind)
            written[n.kanji].ipadicCosts.emplace(n.reading, n.cost);
    for (const JumanName& n : juman.names) {
        if (n.kind != kind)
            continue;
        Written& w = written[n.kanji];
        w.jumanReadings.push_back(n.reading);
        if (!w.rank || n.rank < *w.rank) {
            w.rank = n.rank;
            w.perMillion = n.perMillion;
        }
    }
    std::vector<Name> names;
    for (const auto& [kanji, w] : written)
        names.push_back(Usual(kanji, w));
    std::sort(names.begin(), names.end(), MoreCommon);
    return names;
}

std::size_t Ranked(const std::vector<Name>& names)
{
    return std::size_t(std::count_if(names.begin(), names.end(), [](const Name& n) { return n.rank.has_value(); }));
}

// The largest S <= s0, G <= g0 (fewest names dropped in all, given names first) that keep the
// longest run free of repeats, keeping at least the ranked names.
RepeatFigures ChooseCounts(std::size_t s0, std::size_t g0, std::size_t sMin, std::size_t gMin)
{
    for (std::size_t dropped = 0; dropped <= s0 + g0; ++dropped) {
        bool reachable = false;
        for (std::size_t ds = 0; ds <= dropped; ++ds) {
            const std::size_t dg = dropped - ds;
            if (ds > s0 || dg > g0 || s0 - ds < std::max<std::size_t>(sMin, 1) || g0 - dg < std::max<std::size_t>(gMin, 1))
                continue;
            const std::uint64_t s = s0 - ds, g = g0 - dg;
            if ((s + 1) * (g + 1) < 2 * kLongestRun + 1)
                continue;
            reachable = true;
            const std::optional<RepeatFigures> f = Repeats(s, g);
            if (f && KeepsLongestRunDistinct(*f))
                return *f;
        }
        if (!reachable)
            break;
    }
    throw std::runtime_error(std::to_string(s0) + " surnames and " + std::to_string(g0) + " given names (" +
                             std::to_string(sMin) + " and " + std::to_string(gMin) + " of them ranked) cannot make " +
                             std::to_string(kLongestRun) + " names without a repeat");
}

// splitmix64: small, fast and the same everywhere, unlike the distributions of the standard library.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound), bound >= 1, without modulo bias.
    std::uint64_t Below(std::uint64_t bound)
    {
        const std::uint64_t threshold = (0 - bound) % bound;
        for (;;) {
            const std::uint64_t r = Next();
            if (r >= threshold)
                return r % bound;
        }
    }

private:
    std::uint64_t state_;
};

// The `count` most common names in a fixed pseudo-random order.
std::vector<Name> Keep(std::vector<Name> names, std::size_t count, std::uint64_t seed)
{
    names.resize(count);
    std::sort(names.begin(), names.end(), [](const Name& x, const Name& y) { return x.kanji < y.kanji; });
    SplitMix64 random(seed);
    for (std::size_t i = names.size(); i > 1; --i)
        std::swap(names[i - 1], names[std::size_t(random.Below(i))]);
    return names;
}

cds::FieldDef Field(const std::string& name, cds::FieldKind kind, std::int32_t width)
{
    cds::FieldDef f;
    f.name = name;
    f.kind = kind;
    f.width = width;
    return f;
}

std::int32_t WidthFor(const std::vector<Name>& names, std::string Name::*member, std::int32_t atLeast)
{
    std::size_t longest = 0;
    for (const Name& n : names)
        longest = std::max(longest, (n.*member).size());
    return std::max(atLeast, static_cast<std::int32_t>(longest));
}

cds::Value Frequency(const Name& n) { return n.perMillion ? cds::Value(std::to_string(*n.perMillion)) : std::nullopt; }

constexpr std::uint64_t kSurnameSeed = 0x5345492E636473ull;  // "SEI.cds"
constexpr std::uint64_t kGivenNameSeed = 0x4D45492E636473ull; // "MEI.cds"

} // namespace

std::optional<RepeatFigures> Repeats(std::uint64_t s, std::uint64_t g)
{
    const std::uint64_t a = s + 1, b = g + 1;
    if (std::gcd(a, b) != 1)
        return std::nullopt;
    // d = b·k with b·k ≡ 1 (mod a): k is the inverse of b modulo a (extended Euclid).
    std::int64_t r0 = std::int64_t(a), r1 = std::int64_t(b % a), t0 = 0, t1 = 1;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        std::tie(r0, r1) = std::make_pair(r1, r0 - q * r1);
        std::tie(t0, t1) = std::make_pair(t1, t0 - q * t1);
    }
    const std::uint64_t k = std::uint64_t((t0 % std::int64_t(a) + std::int64_t(a)) % std::int64_t(a));
    const std::uint64_t p = a * b;
    return RepeatFigures{s, g, p, (b * k) % p};
}

bool KeepsLongestRunDistinct(const RepeatFigures& f)
{
    return f.d >= 1 && f.d - 1 >= kLongestRun && f.p - f.d >= kLongestRun;
}

NameTables BuildNameTables(std::string_view ipadicCsv, std::string_view jumanDic, std::string_view enamdict)
{
    const std::vector<IpadicName> ipadic = ReadIpadicNames(ipadicCsv);
    const JumanNames juman = ReadJumanRankedNames(jumanDic);
    std::vector<Name> surnames = Candidates(NameKind::Surname, ipadic, juman);
    std::vector<Name> givenNames = Candidates(NameKind::GivenName, ipadic, juman);
    if (surnames.empty() || givenNames.empty())
        throw std::runtime_error("no surnames or no given names found: is this Noun.name.csv?");

    NameTables tables;
    tables.surnameCandidates = surnames.size();
    tables.givenCandidates = givenNames.size();
    tables.rankedSurnames = Ranked(surnames);
    tables.rankedGivenNames = Ranked(givenNames);
    tables.jumanSkipped = juman.skipped;
    tables.figures = ChooseCounts(surnames.size(), givenNames.size(), tables.rankedSurnames, tables.rankedGivenNames);
    surnames = Keep(std::move(surnames), tables.figures.s, kSurnameSeed);
    givenNames = Keep(std::move(givenNames), tables.figures.g, kGivenNameSeed);

    const std::string& male = HG_SJIS("男");
    const std::string& female = HG_SJIS("女");
    const EnamdictGenders genders = ReadEnamdictGenders(enamdict);

    // The two tables as the writer takes them.
    tables.sei.fields = {Field(HG_SJIS("姓"), cds::FieldKind::String, 8), Field(HG_SJIS("姓よみ"), cds::FieldKind::String, 14),
                         Field("SEED1", cds::FieldKind::Int32, 4), Field("SEED2", cds::FieldKind::Int32, 4),
                         Field("SEED3", cds::FieldKind::Int32, 4), Field(HG_SJIS("頻度"), cds::FieldKind::Int32, 4)};
    std::int32_t number = 0;
    for (const Name& n : surnames)
        tables.sei.rows.push_back({n.kanji, n.reading, std::to_string(++number), "0", "0", Frequency(n)});

    tables.mei.fields = {Field(HG_SJIS("名"), cds::FieldKind::String, WidthFor(givenNames, &Name::kanji, 8)),
                         Field(HG_SJIS("名よみ"), cds::FieldKind::String, WidthFor(givenNames, &Name::reading, 14)),
                         Field(HG_SJIS("性別"), cds::FieldKind::String, 2), Field(HG_SJIS("頻度"), cds::FieldKind::Int32, 4)};
    for (const Name& n : givenNames) {
        const auto marks = genders.find({n.kanji, n.reading});
        std::string gender;
        if (marks != genders.end() && marks->second.male != marks->second.female)
            gender = marks->second.male ? male : female;
        tables.givenWithGender += gender.empty() ? 0 : 1;
        tables.mei.rows.push_back({n.kanji, n.reading, std::move(gender), Frequency(n)});
    }
    return tables;
}

} // namespace hg::tools

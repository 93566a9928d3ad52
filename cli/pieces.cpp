/*
 * Prepares the bytes that korokoro's lines are built from, and the weighted draws of --common.
 * BuildPieces converts each record of a walk, through TEncoder, into two pieces of the output
 * encoding for the layout. It packs them into a zero-filled arena of equal slots, and records
 * positions lacking a value instead of failing. Reslot gives both tables one slot width for the
 * Assemble instance that PickAssembler chooses. FirstBadName tells how far a walk gets before such
 * a position, and TWeighted draws positions by frequency.
 */
#include "pieces.h"

#include "failure.h"
#include "tablenames.h"

#include <algorithm>

namespace hg::cli {

// Characters are keyed by their bytes: one byte by its value, a pair as lead << 8 | trail (lead
// 0x81, trail 0x40 is key 0x8140). Lead bytes are at least 0x81, so the two kinds never share a
// key. Failed conversions are cached too, so each character is converted at most once.
std::optional<std::string> TEncoder::Utf8(std::string_view cp932) const
{
    if (cached_.empty())
        cached_.assign(1u << 16, 0);
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    for (std::size_t i = 0; i < cp932.size();) {
        const unsigned char b = static_cast<unsigned char>(cp932[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const std::size_t length = lead ? 2 : 1;
        // A lead byte as the last byte has no trail to pair with, so the whole value is refused.
        if (i + length > cp932.size())
            return std::nullopt; // a lead byte without its trail byte
        const std::string_view character = cp932.substr(i, length);
        const std::uint32_t code = lead ? (std::uint32_t{b} << 8 | static_cast<unsigned char>(character[1])) : b;
        if (cached_[code] == 0) {
            utf8_.push_back(base::cp932::TryToUtf8(character));
            cached_[code] = static_cast<std::uint32_t>(utf8_.size());
        }
        const std::optional<std::string>& converted = utf8_[cached_[code] - 1];
        if (!converted)
            return std::nullopt;
        out += *converted;
        i += length;
    }
    return out;
}

namespace {

std::string CsvField(const std::string& value)
{
    // Only fields containing a comma, quote, CR or LF are quoted, with each quote doubled: a"b
    // becomes "a""b".
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& value, bool cp932Bytes)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        // In code page 932, a lead byte and the byte after it are copied together, so a trail byte
        // with the value of a quote or backslash stays part of its character.
        if (cp932Bytes && base::cp932::IsLeadByte(c) && i + 1 < value.size()) {
            out += value.substr(i, 2); // a trail byte 0x5C is no backslash
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The two pieces of one record. `surname` tells which side of the line it stands on.
std::pair<std::string, std::string> Pieces(TLayout layout, bool surname, const std::string& kanji,
                                           const std::string& reading, const TLineParts& parts, const TEncoder& enc)
{
    // Lines are assembled as surname piece 0, given piece 0, surname piece 1, given piece 1. For
    // comma this gives ', the surname, the gap, the given name and ','. Then come the surname
    // reading, the gap, the given reading, ' and the line end. Kanji and Reading leave piece 1
    // empty.
    switch (layout) {
    case TLayout::Comma:
        if (surname)
            return {"'" + kanji + parts.kanjiGap, reading + parts.readingGap};
        return {kanji + "','", reading + "'" + parts.eol};
    case TLayout::Tab:
        if (surname)
            return {kanji + parts.kanjiGap, reading + parts.readingGap};
        return {kanji + "\t", reading + parts.eol};
    case TLayout::Kanji:
        return {surname ? kanji + parts.kanjiGap : kanji + parts.eol, {}};
    case TLayout::Reading:
        return {surname ? reading + parts.readingGap : reading + parts.eol, {}};
    case TLayout::Csv:
        return {CsvField(kanji) + ",", CsvField(reading) + (surname ? "," : parts.eol)};
    case TLayout::Jsonl:
    default:
        if (surname)
            return {enc.Text("{\"姓\":\"") + JsonString(kanji, enc.Cp932()) + enc.Text("\",\"名\":\""),
                    JsonString(reading, enc.Cp932()) + enc.Text("\",\"名よみ\":\"")};
        return {JsonString(kanji, enc.Cp932()) + enc.Text("\",\"姓よみ\":\""), JsonString(reading, enc.Cp932()) + "\"}" + parts.eol};
    }
}

// A hiragana reading is the table's own and only changes encoding; other kinds are converted with
// the kanji's code points passed along. ok is false whenever a step gives nothing.
std::string ConvertedReading(const std::string& cp932Kanji, const std::string& cp932Reading, TKana kana, const TEncoder& enc,
                             bool& ok)
{
    ok = true;
    if (kana == TKana::Hiragana) {
        auto value = enc.Value(cp932Reading);
        ok = value.has_value();
        return value.value_or("");
    }
    const auto utf8 = enc.Utf8(cp932Reading);
    const auto kanjiUtf8 = enc.Utf8(cp932Kanji);
    if (!utf8 || !kanjiUtf8) {
        ok = false;
        return {};
    }
    const auto converted = enc.CodePoints(ConvertReading(base::Utf8CodePoints(*kanjiUtf8), base::Utf8CodePoints(*utf8), kana));
    ok = converted.has_value();
    return converted.value_or("");
}

} // namespace

TPieceTable BuildPieces(const TTable& table, const std::vector<std::int32_t>& records, bool surname,
                        const TOptions& o, const TEncoder& enc, const TLineParts& parts, bool wrapRule)
{
    TPieceTable t;
    // The walk: the records, then the last one again (the window's wrap); no repeat when drawn.
    t.record = records;
    if (wrapRule)
        t.record.push_back(records.back());
    std::vector<std::pair<std::string, std::string>> pieces(records.size());
    std::vector<std::string> missing(records.size());
    const char* kanjiName = surname ? names::kFieldSurname : names::kFieldGivenName;
    const char* readingName = surname ? names::kFieldSurnameReading : names::kFieldGivenNameReading;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TRecordTexts& r = table.records[static_cast<std::size_t>(records[i])];
        // A missing value is not fatal here: its position goes into badAt and matters only if a
        // run reaches it.
        if (!r.kanji || !r.reading) {
            missing[i] = !r.kanji ? kanjiName : readingName;
            continue;
        }
        const auto kanji = enc.Value(*r.kanji);
        bool readingOk = false;
        const std::string reading = ConvertedReading(*r.kanji, *r.reading, o.kana, enc, readingOk);
        if (!kanji || !readingOk)
            Fail("表ファイル「" + PathText(table.path) + "」のレコード " + std::to_string(records[i]) +
                 " に、コードページ 932 の文字でないバイトがあります");
        pieces[i] = Pieces(o.layout, surname, *kanji, reading, parts, enc);
        t.slot = std::max({t.slot, pieces[i].first.size(), pieces[i].second.size()});
    }
    // The longest piece rounded up to 16: 37 bytes gives 48, and all-empty pieces still get 16.
    t.slot = (t.slot + 15) / 16 * 16;
    if (t.slot == 0)
        t.slot = 16;
    if (t.slot > 65535)
        Fail("表ファイル「" + PathText(table.path) + "」の値が長すぎます");
    const std::size_t n = t.record.size();
    t.arena.assign(n * 2 * t.slot, '\0');
    t.length.assign(n * 2, 0);
    for (std::size_t p = 0; p < n; ++p) {
        // The wrap position reuses the last record's pieces and missing value. badAt stays
        // ascending because p only grows.
        const std::size_t i = p < records.size() ? p : records.size() - 1;
        if (!missing[i].empty()) {
            t.badAt.push_back(static_cast<std::int32_t>(p));
            t.badWhat.push_back(missing[i]);
        }
        const auto& [first, second] = pieces[i];
        std::memcpy(&t.arena[2 * p * t.slot], first.data(), first.size());
        std::memcpy(&t.arena[(2 * p + 1) * t.slot], second.data(), second.size());
        t.length[2 * p] = static_cast<std::uint16_t>(first.size());
        t.length[2 * p + 1] = static_cast<std::uint16_t>(second.size());
    }
    return t;
}

// `slot` must be at least every stored length, as it is when widening to the larger slot of two
// tables.
void Reslot(TPieceTable& t, std::size_t slot)
{
    if (t.slot == slot)
        return;
    std::vector<char> arena(t.length.size() * slot, '\0');
    for (std::size_t k = 0; k < t.length.size(); ++k)
        std::memcpy(&arena[k * slot], &t.arena[k * t.slot], t.length[k]);
    t.arena = std::move(arena);
    t.slot = slot;
}

namespace {

template <bool Four>
TAssembler PickFor(std::size_t slot)
{
    // A fixed width copies the whole slot each time, so it must equal the slot; other widths, such
    // as 80, get exact-length copies.
    switch (slot) {
    case 16: return &Assemble<16, Four>;
    case 32: return &Assemble<32, Four>;
    case 48: return &Assemble<48, Four>;
    case 64: return &Assemble<64, Four>;
    default: return &Assemble<0, Four>;
    }
}

} // namespace

TAssembler PickAssembler(bool four, std::size_t slot) { return four ? PickFor<true>(slot) : PickFor<false>(slot); }

// Each name steps the walk one position, wrapping after the last. With n 10 and start 7, bad
// position 2 is reached after (2 - 7 + 10) % 10 = 5 names. `which` is set only when something is
// found.
std::int64_t FirstBadName(const TPieceTable& t, std::int32_t start, std::int64_t count, std::size_t& which)
{
    if (t.badAt.empty())
        return -1;
    const std::int64_t n = t.positions();
    std::int64_t best = -1;
    for (std::size_t k = 0; k < t.badAt.size(); ++k) {
        const std::int64_t steps = (t.badAt[k] - start + n) % n;
        if (steps < count && (best < 0 || steps < best)) {
            best = steps;
            which = k;
        }
    }
    return best;
}

// Only positions below records.size() are weighted, so the wrap's repeat is never drawn. Weights
// 3, 0 and 5 give cumulative 3, 8 at positions 0 and 2; std::stoll ignores text after a leading
// number.
TWeighted::TWeighted(const TTable& table, const std::vector<std::int32_t>& records, const TPieceTable& pieces)
{
    std::uint64_t total = 0;
    for (std::size_t p = 0; p < records.size(); ++p) {
        if (std::binary_search(pieces.badAt.begin(), pieces.badAt.end(), static_cast<std::int32_t>(p)))
            continue;
        const auto& f = table.records[static_cast<std::size_t>(records[p])].frequency;
        if (!f || f->empty())
            continue;
        long long weight = 0;
        try {
            weight = std::stoll(*f);
        } catch (...) {
            continue;
        }
        if (weight <= 0)
            continue;
        total += static_cast<std::uint64_t>(weight);
        cumulative_.push_back(total);
        positions_.push_back(static_cast<std::int32_t>(p));
    }
}

// Needs a weighted position (see Empty). limit is a multiple of total, so below it x % total is
// uniform. With cumulative 3, 8, remainders 0 to 2 pick the first position and 3 to 7 the second.
std::int32_t TWeighted::DrawFrom(std::uint64_t x) const
{
    const std::uint64_t total = cumulative_.back();
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % total);
    if (x >= limit) {
        // The top partial block of 2^64 (a chance below total / 2^64): redraw from a generator of
        // its own, so that every later name keeps its outputs.
        TSplitMix64 again(x);
        // The redraw generator is seeded by x, so the same x always gives the same position.
        do {
            x = again.Next();
        } while (x >= limit);
    }
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), x % total);
    return positions_[static_cast<std::size_t>(it - cumulative_.begin())];
}

} // namespace hg::cli

// Line pieces and the assembler.
//
// Every layout is the same four pieces: surname piece 0, given-name piece 0, surname piece 1,
// given-name piece 1 (the last two empty for layouts of one line part). Each position of a
// table's walk gets its two pieces built once, in the output's bytes, in slots of equal width,
// so that a name costs four fixed-size copies and two steps.
#pragma once

#include "cp932.h"
#include "options.h"
#include "sequence.h"
#include "tables.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::cli {

// Texts into the bytes of the output's encoding.
class TEncoder {
public:
    explicit TEncoder(TEncoding encoding) : cp932_(encoding == TEncoding::Cp932) {}
    bool Cp932() const { return cp932_; }
    // A constant of ours, written in UTF-8.
    std::string Text(std::string_view utf8) const { return cp932_ ? base::cp932::FromUtf8(utf8) : std::string(utf8); }
    // A table value (code page 932 bytes): unchanged for cp932.
    std::optional<std::string> Value(std::string_view cp932Value) const
    {
        if (cp932_)
            return std::string(cp932Value);
        return Utf8(cp932Value);
    }
    // Code page 932 bytes in UTF-8, or nothing for bytes that are no code page 932 text. The same
    // as base::cp932::TryToUtf8, a character at a time through a cache: the tables hold a few
    // thousand different characters, and converting each once at start-up costs far less than a
    // conversion of every value.
    std::optional<std::string> Utf8(std::string_view cp932) const;
    // Code points of a converted reading.
    std::optional<std::string> CodePoints(const std::u32string& text) const
    {
        std::string utf8;
        for (char32_t c : text)
            base::AppendUtf8(utf8, c);
        if (!cp932_)
            return utf8;
        return base::cp932::TryFromUtf8(utf8);
    }

private:
    bool cp932_;
    mutable std::vector<std::uint32_t> cached_; // by character code: 0 unknown, else 1 + index into utf8_
    mutable std::vector<std::optional<std::string>> utf8_;
};

struct TLineParts {
    std::string kanjiGap, readingGap; // between surname and given name on a joined line
    std::string eol;
};

struct TPieceTable {
    std::size_t slot = 0;              // bytes per piece slot
    std::vector<char> arena;           // position p: piece 0 at 2p * slot, piece 1 at (2p + 1) * slot
    std::vector<std::uint16_t> length; // 2 per position
    std::vector<std::int32_t> record;  // the record each position uses
    std::vector<std::int32_t> badAt;   // positions whose record lacks a value (sorted)
    std::vector<std::string> badWhat;  // what is missing there (UTF-8)
    std::int32_t positions() const { return static_cast<std::int32_t>(record.size()); }
};

// The pieces of `records` (indexes into `table`) for the surname (`surname`) or given-name side.
// With `wrapRule` the walk has one more position, the last record again (the window's wrap).
TPieceTable BuildPieces(const TTable& table, const std::vector<std::int32_t>& records, bool surname,
                        const TOptions& o, const TEncoder& enc, const TLineParts& parts, bool wrapRule);

// Widens the slots of `t` to `slot` bytes, so that both tables copy the same width.
void Reslot(TPieceTable& t, std::size_t slot);

// n names along the two walks, into the buffer at `out`. W: the slot width copied per piece
// (a multiple of 16 that the compiler turns into a few vector moves), 0 for exact copies.
template <std::size_t W, bool FourPieces>
char* Assemble(char* out, std::int64_t n, const TPieceTable& s, const TPieceTable& g, std::int32_t& ps, std::int32_t& pg)
{
    const char* const sArena = s.arena.data();
    const char* const gArena = g.arena.data();
    const std::uint16_t* const sLen = s.length.data();
    const std::uint16_t* const gLen = g.length.data();
    const std::size_t sSlot = s.slot, gSlot = g.slot;
    const std::int32_t sLast = s.positions() - 1, gLast = g.positions() - 1;
    std::int32_t a = ps, b = pg;
    auto copy = [&out](const char* from, std::size_t length) {
        if constexpr (W != 0)
            std::memcpy(out, from, W);
        else
            std::memcpy(out, from, length);
        out += length;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        const char* sp = sArena + 2 * static_cast<std::size_t>(a) * sSlot;
        const char* gp = gArena + 2 * static_cast<std::size_t>(b) * gSlot;
        copy(sp, sLen[2 * a]);
        copy(gp, gLen[2 * b]);
        if constexpr (FourPieces) {
            copy(sp + sSlot, sLen[2 * a + 1]);
            copy(gp + gSlot, gLen[2 * b + 1]);
        }
        a = a == sLast ? 0 : a + 1;
        b = b == gLast ? 0 : b + 1;
    }
    ps = a;
    pg = b;
    return out;
}

using TAssembler = char* (*)(char*, std::int64_t, const TPieceTable&, const TPieceTable&, std::int32_t&, std::int32_t&);

// The assembler for the slot width; `four` for layouts of four pieces.
TAssembler PickAssembler(bool four, std::size_t slot);

// The first name (from 0) of a walk from `start` that lands on a position in `badAt`, or -1.
std::int64_t FirstBadName(const TPieceTable& t, std::int32_t start, std::int64_t count, std::size_t& which);

// Weighted draws over the positions of a piece table (no repeat of the last record): each
// record's weight is its frequency field; records without one are never drawn. Name i of a run
// draws its surname from generator output 2i and its given name from output 2i + 1, so that a
// run can begin anywhere in constant time.
class TWeighted {
public:
    TWeighted(const TTable& table, const std::vector<std::int32_t>& records, const TPieceTable& pieces);
    bool Empty() const { return cumulative_.empty(); }
    std::size_t Ranked() const { return cumulative_.size(); }
    // The position for the 64-bit output `x`.
    std::int32_t DrawFrom(std::uint64_t x) const;

private:
    std::vector<std::uint64_t> cumulative_;
    std::vector<std::int32_t> positions_;
};

} // namespace hg::cli

// The reader's common part: what both forms share, the dispatch by content and reading a file.
#include "cds.h"
#include "reader.h"

#include "file.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace hg::cds {

namespace detail {

// Every parser error ends here: the thrown EReadFailure unwinds to ReadTable, which turns its
// status, reason and byte offset into the TReadResult, so no parse step returns an error code of
// its own.
void Fail(TCdsReadStatus status, std::string reason, std::uint64_t offset)
{
    throw EReadFailure{status, std::move(reason), offset};
}

std::string Num(std::uint64_t v) { return std::to_string(v); }

// Gives "0x" and eight uppercase hex digits, zero-padded: 0xABCD becomes "0x0000ABCD"; ten
// characters and the terminator fit in the 16-byte buffer.
std::string Hex32(std::uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
    return buf;
}

// The index counts from zero but is shown counting from one, so index 0 named ID gives: field 1
// "ID".
std::string FieldLabel(std::size_t index, std::string_view name)
{
    return "field " + Num(index + 1) + " \"" + Printable(name) + "\"";
}

// Only control bytes (below 0x20 and 0x7F) are escaped, so a zero byte becomes \x00 and a tab
// \x09; bytes 0x80 and up pass through unchanged, which keeps code page 932 names readable in
// reasons.
std::string Printable(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Checks, without allocating, what the values would take after adding moreCells slices and
// moreText bytes: each slice costs sizeof(TSlice) bytes plus the text. For example, 1,000,000 more
// slices and no text need 8,000,000 bytes on top of what is held; past limit_ the read fails as
// TooLarge at `offset`.
void TRawTable::Reserve(std::uint64_t moreCells, std::uint64_t moreText, std::uint64_t offset) const
{
    const std::uint64_t need = (cells.size() + moreCells) * sizeof(TSlice) + text.size() + moreText;
    if (need > limit_)
        Fail(TCdsReadStatus::TooLarge,
             "the table's values need more than " + Num(limit_) + " bytes of memory (" + Num(cells.size() + moreCells) +
                 " values), more than a table of this size may take",
             offset);
}

// Turns the text appended since `start` into a slice. Both the value and the whole text must stay
// within kMaxValueBytes, because offset and length are cast to 32 bits. The limit is checked again
// because the text has just grown.
TSlice TRawTable::Since(std::size_t start, std::uint64_t offset)
{
    const std::uint64_t length = text.size() - start;
    if (length > kMaxValueBytes || text.size() > kMaxValueBytes)
        Fail(TCdsReadStatus::TooLarge, "the values hold more than " + Num(kMaxValueBytes) + " bytes of text", offset);
    Reserve(0, 0, offset);
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length)};
}

// Every replacement is counted, but only the first kMaxReportedReplacements positions are kept.
// Rows here are stored rows; Finish maps them to shown rows.
void TRawTable::NoteReplaced(std::size_t row, std::size_t field)
{
    ++replacedCount;
    if (replaced.size() < kMaxReportedReplacements)
        replaced.push_back({row, field});
}

namespace {

// Marks a row that replaces no earlier version, in `replaces` and during the walk.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Settles every "not changed" value through the change log and returns, for each stored row,
// the stored row of its record's first version (empty without a change log).
std::vector<std::uint32_t> ResolveChangeLog(TRawTable& raw, const TChangeLog& log)
{
    const std::size_t rows = raw.status.size();
    const std::size_t n = raw.fields.size();
    std::vector<TSlice>& cells = raw.cells;
    // Each entry is three numbers, of which only the first two are used: the 1-based row and the
    // 1-based row it replaces, where 0 means none.
    if (log.entries.size() % 3 != 0)
        Fail(TCdsReadStatus::Malformed,
             "CHANGE_LOG holds " + Num(log.entries.size()) + " numbers, not a whole number of triplets", log.offset);

    // root: the stored row of the first version of each row's record (empty without a change log).
    std::vector<std::uint32_t> root;
    if (!log.entries.empty()) {
        std::vector<std::uint32_t> replaces(rows, kNone); // the version each row replaces
        for (std::size_t k = 0; k < log.entries.size(); k += 3) {
            const std::uint32_t record = log.entries[k];
            const std::uint32_t previous = log.entries[k + 1];
            // The row must be 1 to rows and the replaced row 0 to rows. The reported offset points
            // at the bad triplet, log.stride bytes per entry.
            if (record == 0 || record > rows || previous > rows)
                Fail(TCdsReadStatus::Malformed,
                     "CHANGE_LOG entry " + Num(k / 3 + 1) + " names record " +
                         Num(record == 0 || record > rows ? record : previous) + ", but the packet has " + Num(rows) + " rows",
                     log.offset + (k / 3) * log.stride);
            // A later entry for the same row overwrites an earlier one.
            if (previous != 0)
                replaces[record - 1] = previous - 1;
        }
        // Each row is settled once, after the version it replaces: a "not changed" value then
        // copies one slice from a row whose values are final, however long the chain.
        root.assign(rows, kNone);
        // Walks each chain of `replaces` from r back to a settled row or a first version. Rows met
        // on the way are marked 1, and reaching a row still marked 1 means the chain loops. A row
        // joins `path` only once over the whole loop, so the work is linear in rows plus entries.
        std::vector<std::uint8_t> state(rows, 0); // 0 not seen, 1 on the current path, 2 settled
        std::vector<std::uint32_t> path;
        for (std::size_t r = 0; r < rows; ++r) {
            if (state[r] == 2)
                continue;
            path.clear();
            std::uint32_t x = static_cast<std::uint32_t>(r);
            while (x != kNone && state[x] == 0) {
                state[x] = 1;
                path.push_back(x);
                x = replaces[x];
            }
            // For example, row 1 replacing row 2 while row 2 replaces row 1.
            if (x != kNone && state[x] == 1)
                Fail(TCdsReadStatus::Malformed, "CHANGE_LOG chain of record " + Num(r + 1) + " loops", log.offset);
            // Settles the path from its oldest end. For stored rows where 2 replaces 1 and 1
            // replaces 0, row 0 gets root 0, then row 1 gets root[0] = 0, then row 2 gets 0.
            for (std::size_t i = path.size(); i-- > 0;) {
                const std::uint32_t y = path[i];
                const std::uint32_t p = replaces[y];
                root[y] = p == kNone ? y : root[p];
                state[y] = 2;
                // When no value was read as "not changed", only the roots are needed.
                if (!raw.anyNotChanged)
                    continue;
                for (std::size_t f = 0; f < n; ++f) {
                    TSlice& c = cells[std::size_t(y) * n + f];
                    // The replaced row is already settled, so copying its slice gives its final
                    // value and no text is duplicated. A first version has nothing to copy from,
                    // so it gets NULL.
                    if (c.length == kNotChangedLength)
                        c = p == kNone ? TSlice{0, kNullLength} : cells[std::size_t(p) * n + f];
                }
            }
        }
    } else if (raw.anyNotChanged) {
        // Without a change log a "not changed" value has nothing to come from.
        for (TSlice& c : cells)
            if (c.length == kNotChangedLength)
                c = {0, kNullLength};
    }

    return root;
}

// The current rows in the order they show, each edited one where its record first stood; empty
// when every stored row shows in stored order.
std::vector<std::uint32_t> CurrentOrder(const TRawTable& raw, const std::vector<std::uint32_t>& root, std::size_t visible)
{
    const std::size_t rows = raw.status.size();
    std::vector<std::uint32_t> order;
    // An empty order means each shown row is the stored row of the same number, which
    // TCdsTable::Cell reads from an empty rows_.
    if (root.empty() && visible == rows) {
    } else if (root.empty()) {
        order.reserve(visible);
        for (std::size_t r = 0; r < rows; ++r)
            if ((raw.status[r] & kRowNotCurrent) == 0)
                order.push_back(static_cast<std::uint32_t>(r));
    } else {
        // Counting sort of the current rows by root, stable. For stored rows A, B, A' where A'
        // replaces A and A is not current, root is [0,1,0] and the counts give next = [0,1,1,0],
        // then prefix sums [0,1,2,2]. Row 1 goes to slot 1 and row 2 to slot 0, so the order is
        // [2,1]: A' stands where A stood.
        std::vector<std::uint32_t> next(rows + 1, 0); // counting sort by root, stable
        for (std::size_t r = 0; r < rows; ++r)
            if ((raw.status[r] & kRowNotCurrent) == 0)
                ++next[root[r] + 1];
        for (std::size_t r = 0; r < rows; ++r)
            next[r + 1] += next[r];
        order.resize(visible);
        for (std::size_t r = 0; r < rows; ++r)
            if ((raw.status[r] & kRowNotCurrent) == 0)
                order[next[root[r]]++] = static_cast<std::uint32_t>(r);
    }
    return order;
}

} // namespace

// Settles "not changed" values, counts the current rows, orders them, maps the reported
// replacement positions to shown rows, then moves the text and slices into the table. The slices
// of old versions stay in the table and are reached only through `order`.
TReadResult Finish(TRawTable raw, const TChangeLog& log)
{
    const std::size_t rows = raw.status.size();
    const std::size_t n = raw.fields.size();
    const std::vector<std::uint32_t> root = ResolveChangeLog(raw, log);
    std::size_t visible = 0;
    for (std::size_t r = 0; r < rows; ++r)
        visible += (raw.status[r] & kRowNotCurrent) == 0;
    std::vector<std::uint32_t> order = CurrentOrder(raw, root, visible);

    TReadResult result;
    result.skipped = std::move(raw.skipped);
    result.replacedCount = raw.replacedCount;
    for (const TValuePosition& at : raw.replaced) {
        if (at.row == TValuePosition::kName) {
            result.replaced.push_back(at);
            continue;
        }
        // With the identity order, a stored row number is already the shown row number.
        if (order.empty() && visible == rows) {
            result.replaced.push_back(at);
            continue;
        }
        // Fewer than kMaxReportedReplacements positions are searched, so the scan stays small. A
        // position in a row that is not shown is dropped here but still counted in replacedCount.
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == at.row) {
                result.replaced.push_back({i, at.field});
                break;
            }
    }
    result.table.fields = std::move(raw.fields);
    // The row statuses are no longer needed, so their memory is freed before the table takes
    // ownership.
    raw.status = {};
    TTableAccess::Set(result.table, n, visible, std::move(raw.text), std::move(raw.cells), std::move(order));
    return result;
}

// Skips a UTF-8 byte order mark and ASCII blanks, then returns the offset of the first '<', or
// npos. For example, EF BB BF 20 3C gives 4.
std::size_t XmlStart(const std::uint8_t* data, std::size_t size) noexcept
{
    std::size_t p = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        p = 3;
    while (p < size && (data[p] == ' ' || data[p] == '\t' || data[p] == '\r' || data[p] == '\n'))
        ++p;
    return p < size && data[p] == '<' ? p : std::string_view::npos;
}

} // namespace detail

using detail::Fail;
using detail::EReadFailure;

// A value outside the enumerators gives "?".
const char* StatusName(TCdsReadStatus status) noexcept
{
    switch (status) {
    case TCdsReadStatus::Ok: return "Ok";
    case TCdsReadStatus::IoError: return "IoError";
    case TCdsReadStatus::NotATable: return "NotATable";
    case TCdsReadStatus::Truncated: return "Truncated";
    case TCdsReadStatus::Malformed: return "Malformed";
    case TCdsReadStatus::Unsupported: return "Unsupported";
    case TCdsReadStatus::TooLarge: return "TooLarge";
    }
    return "?";
}

// For IoError the offset means nothing, so only the reason is given. Other failures read like:
// CHANGE_LOG chain of record 3 loops at offset 120.
std::string TReadResult::Description() const
{
    if (status == TCdsReadStatus::Ok)
        return "ok";
    if (status == TCdsReadStatus::IoError)
        return reason;
    return reason + " at offset " + std::to_string(offset);
}

TReadResult ReadTable(const std::uint8_t* data, std::size_t size, const TReadOptions& options)
{
    try {
        if (size == 0)
            Fail(TCdsReadStatus::NotATable, "the file is empty", 0);
        // The first four bytes are read little-endian, so the stored bytes 96 19 E0 BD make
        // 0xBDE01996. The second accepted value is stored as CD AB 00 00.
        if (size >= 4) {
            const std::uint32_t magic = data[0] | (std::uint32_t(data[1]) << 8) | (std::uint32_t(data[2]) << 16) |
                                        (std::uint32_t(data[3]) << 24);
            if (magic == 0xBDE01996u || magic == 0x0000ABCDu)
                return detail::ReadBinary(data, size, options);
        }
        // Anything without one of these magic numbers must open with '<' after an optional byte
        // order mark and blanks.
        if (detail::XmlStart(data, size) == std::string_view::npos)
            Fail(TCdsReadStatus::NotATable, "the file is neither a binary table (96 19 E0 BD) nor XML", 0);
        return detail::ReadXml(data, size, options);
    } catch (const EReadFailure& f) {
        TReadResult result;
        result.status = f.status;
        result.reason = f.reason;
        result.offset = f.offset;
        return result;
    } catch (const std::bad_alloc&) {
        TReadResult result;
        result.status = TCdsReadStatus::TooLarge;
        result.reason = "not enough memory to hold the table";
        return result;
    } catch (const std::invalid_argument& e) {
        // The only one: TReadOptions::codePage names a code page the system does not know.
        TReadResult result;
        result.status = TCdsReadStatus::Unsupported;
        result.reason = e.what();
        return result;
    }
}

namespace {

// The offset stays 0, since no bytes were parsed.
TReadResult IoFailure(TCdsReadStatus status, std::string reason)
{
    TReadResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

std::string SystemReason(int error) { return std::strerror(error); }

TReadResult TooLargeFile(std::uint64_t size)
{
    TReadResult result = IoFailure(TCdsReadStatus::TooLarge, "the file is " + std::to_string(size) +
                                                            " bytes; a table file may take at most " +
                                                            std::to_string(kMaxFileSize) + " bytes");
    // The offset is set to the limit itself, so the description ends "at offset 268435456".
    result.offset = kMaxFileSize;
    return result;
}

} // namespace

TReadResult ReadTableFile(const std::string& path, const TReadOptions& options)
{
    // The limit is passed down so an oversized file is refused before its bytes are read.
    const base::TFileContents file = base::ReadWholeFile(path, kMaxFileSize);
    switch (file.status) {
    case base::TReadStatus::Ok: break;
    case base::TReadStatus::CannotOpen:
        return IoFailure(TCdsReadStatus::IoError, "cannot open the file: " + SystemReason(file.error));
    case base::TReadStatus::CannotStat:
        return IoFailure(TCdsReadStatus::IoError, "cannot read the file's status: " + SystemReason(file.error));
    case base::TReadStatus::Folder: return IoFailure(TCdsReadStatus::IoError, "a folder, not a file");
    case base::TReadStatus::NotRegular: return IoFailure(TCdsReadStatus::IoError, "not a regular file");
    case base::TReadStatus::TooLarge: return TooLargeFile(file.size);
    // Treated like bad_alloc in ReadTable: the file could not be held, so the status is TooLarge
    // rather than IoError.
    case base::TReadStatus::NoMemory: return IoFailure(TCdsReadStatus::TooLarge, "not enough memory to read the file");
    case base::TReadStatus::ReadFailed:
        // With no system error number, the reason carries no system text.
        return IoFailure(TCdsReadStatus::IoError, file.error ? "reading failed: " + SystemReason(file.error) : "reading failed");
    case base::TReadStatus::Shrunk:
        return IoFailure(TCdsReadStatus::IoError, "the file became shorter while it was read");
    }
    return ReadTable(file.bytes.data(), file.bytes.size(), options);
}

} // namespace hg::cds

// Reader and writer of client dataset table files (".cds"): the binary packet and both XML forms.
//
// The reader distrusts its input: every length and count is checked against what is left of
// the file before it is used, and a file that is not a valid table gives an error with a reason
// and the byte offset where reading stopped, never a crash or an unbounded allocation. It takes
// time linear in the file's size whatever the file's shape, and memory bounded by the file's size
// (TableMemoryLimit).
//
// What it reads: flat tables. The fields of an ADT (a structured field of a binary packet) are
// ordinary fields of the table, named "ADT.FIELD" as the dataset names them; the ADT itself holds
// no value and is not listed. A nested table field is left out with its rows and named in
// TReadResult::skipped; array and reference fields, and nested structures in XML, are refused as
// Unsupported. String fields keep their bytes, cut at the first zero byte, so a stored "01 00"
// and a zero-length value are both "" and only the blank bits make NULL. Wide-string fields
// (UTF-16), character references in the plain XML form, UTF-8 field names of a binary packet and
// the text of a UTF-8 XML packet are converted to the table's code page (TReadOptions, 932 unless
// told); a character that code page lacks becomes "?" and the result counts it
// (TReadResult::replacedCount). Values of the other types are held as text, in the form the XML
// packet writes them (see TFieldKind::Other).
//
// Rows that are an older version, deleted or unused are left out. A value marked "not changed" is
// taken from the version of the row it replaces, following the packet's CHANGE_LOG; with no
// earlier version it is NULL (in XML, an attribute missing from a modified row means "not
// changed", as in the runtime). An edited row stands where the first version of its record stood,
// so records keep their visible order; all other rows keep their stored order.
//
// Field names in a binary packet are taken as UTF-8 when they are valid UTF-8, else as the table's
// code page; a FIELDNAME parameter overrides them. XML declared as UTF-8 that is not valid UTF-8 is
// read in the table's code page, again as the runtime does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::cds {

enum class TFieldKind {
    String,     // ZSTRING: value bytes as stored (code page 932 for our tables)
    WideString, // UNICODE (UTF-16): values converted to code page 932
    Int32,
    Int16,
    // Any other type the reader could skip. Its values are text in the XML packet's form:
    // integers in decimal, doubles to 15 significant digits with no trailing zeros (the shortest
    // text that reads back the same when there is one that short; 134.85, not
    // 134.85000000000002), singles as the shortest text that reads back the same, booleans
    // TRUE/FALSE, dates YYYYMMDD, times HH:MM:SSmmm, timestamps YYYYMMDD or YYYYMMDDTHH:MM:SSmmm,
    // BCD as a decimal number, text memos as their text, other byte values in base64.
    Other
};

struct TFieldDef {
    std::string name;       // code page 932 bytes, whatever encoding the file used
    TFieldKind kind = TFieldKind::String;
    std::uint32_t typeWord = 0;  // as stored (binary) or as derived (XML)
    std::int32_t width = 0;      // declared width of a string field (WIDTH), else the value size
};

// A value of one field in one row: nothing (NULL) or text. Integers are held as their decimal text.
using TValue = std::optional<std::string>;

// A table as plain values, one std::string per value: what the writer takes and what tools and
// tests build tables from.
struct TTableData {
    std::vector<TFieldDef> fields;
    std::vector<std::vector<TValue>> rows; // one TValue per field
};

namespace detail {
struct TTableAccess;
// Where one value lies in a table's text: `length` bytes from `offset`, or NULL.
struct TSlice {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};
inline constexpr std::uint32_t kNullLength = 0xFFFFFFFFu;
} // namespace detail

// A table as the reader gives it: its fields and its current rows in order. The values lie in one
// block of text, so a value costs 8 bytes besides its own bytes, and a NULL nothing more.
class TCdsTable {
public:
    std::vector<TFieldDef> fields;

    TCdsTable() = default;
    // The same table in this compact form (the writer's shape converts implicitly, so code that
    // has TTableData can hand it wherever a TCdsTable is wanted). Throws std::invalid_argument for a
    // row whose value count differs from the field count, std::length_error beyond 4 GiB of text.
    TCdsTable(const TTableData& data);

    std::size_t RowCount() const noexcept { return rowCount_; }
    // The value of `field` (as counted when the table was made) in `row`; no value when the row
    // holds NULL there or either index is out of range. The view lives as long as the table.
    std::optional<std::string_view> Cell(std::size_t row, std::size_t field) const noexcept
    {
        if (row >= rowCount_ || field >= width_)
            return std::nullopt;
        const std::size_t stored = rows_.empty() ? row : rows_[row];
        const detail::TSlice s = cells_[stored * width_ + field];
        if (s.length == detail::kNullLength)
            return std::nullopt;
        return std::string_view(text_.data() + s.offset, s.length);
    }
    // The table in the writer's shape (a copy).
    TTableData Data() const;

private:
    friend struct detail::TTableAccess;
    std::size_t width_ = 0;             // values per row in cells_
    std::size_t rowCount_ = 0;
    std::string text_;                  // every value's bytes
    std::vector<detail::TSlice> cells_;  // stored rows one after the other, `width_` slices each
    std::vector<std::uint32_t> rows_;   // the stored row shown as each row of the table; empty
                                        // when that is the row of the same number
};

enum class TCdsReadStatus { Ok, IoError, NotATable, Truncated, Malformed, Unsupported, TooLarge };

// Which form the file had.
enum class TTableForm { Binary, Xml, XmlUtf8 };

// A value in which the reader replaced characters by "?".
struct TValuePosition {
    static constexpr std::size_t kName = static_cast<std::size_t>(-1);
    std::size_t row = 0;   // row of the table; kName when it is the field's name
    std::size_t field = 0;
};

// A field the reader left out of the table with its values: a nested table.
struct TSkippedField {
    std::string name;       // "ORDERS", or "ADDRESS.ORDERS" inside an ADT; table's code page
    std::uint64_t rows = 0; // rows of the nested table in all rows read, its own nested ones included
};

struct TReadOptions {
    // The code page of the table's text: what wide strings, character references and UTF-8
    // names and XML are converted to.
    int codePage = 932;
};

struct TReadResult {
    TCdsReadStatus status = TCdsReadStatus::Ok;
    std::string reason;       // English, for logs and tools; empty when Ok. Field names in it are
                              // code page 932, like every text of the tool, with control bytes
                              // written as \xNN (a name may hold a zero byte).
    std::uint64_t offset = 0; // byte offset at which the problem was found
    TCdsTable table;
    TTableForm form = TTableForm::Binary;
    // Values (and field names) of the file in which a character code page 932 lacks was written
    // as "?", and where the first kMaxReportedReplacements of them are in the table (values of
    // rows the table leaves out are counted but not listed).
    std::uint64_t replacedCount = 0;
    std::vector<TValuePosition> replaced;
    std::vector<TSkippedField> skipped;
    explicit operator bool() const noexcept { return status == TCdsReadStatus::Ok; }
    std::string Description() const; // "reason at offset N"; for IoError the reason alone
};

inline constexpr std::size_t kMaxReportedReplacements = 16;

// "Ok", "Truncated", ...: the enumerator's name, for logs and test output.
const char* StatusName(TCdsReadStatus status) noexcept;

// Reads a table from bytes in memory: binary, XML (raw code page 932) or XML (UTF-8), by content.
TReadResult ReadTable(const std::uint8_t* data, std::size_t size, const TReadOptions& options = {});
// Opens the file read-only, refuses what is not a regular file or is larger than kMaxFileSize,
// reads it whole and parses it. Never writes the file.
TReadResult ReadTableFile(const std::string& path, const TReadOptions& options = {});

inline constexpr std::uint64_t kMaxFileSize = 256u * 1024u * 1024u;
// The most memory the values of a table read from `fileSize` bytes may take: 8 bytes per value
// (rows × fields, old versions of edited rows included) plus the bytes of their text. A NULL takes
// two bits in a binary file but 8 bytes in memory, so the file size alone does not bound memory;
// a table that needs more is refused as TooLarge. With the file's own bytes this keeps a read
// within four times the file's size and 64 MiB.
constexpr std::uint64_t TableMemoryLimit(std::uint64_t fileSize) { return 3 * fileSize + 48u * 1024u * 1024u; }
// The most fields a table may have (the binary form counts them in 16 bits).
inline constexpr std::size_t kMaxFields = 0xFFFF;

// Writes the binary form of a flat table of String and Int32 fields: every row with status 0,
// no change log, string values of at most 253 bytes with a 1-byte length prefix (wider fields
// get a 2-byte prefix), "" written as 01 00, field names written as code page 932 bytes, the
// packet parameter LCID = 1041 (Japanese).
// Throws std::invalid_argument for a field kind it does not write, a field name outside 1-31
// bytes, a string width outside 1-65535, a value longer than its width or holding a zero byte,
// an Int32 value that is not decimal int32 text, or a row whose value count differs from the
// field count.
std::vector<std::uint8_t> WriteBinary(const TTableData& table);

} // namespace hg::cds

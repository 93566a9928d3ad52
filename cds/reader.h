// What the binary and the XML reader share: failures, the rows as read, and the step that turns
// them into a TCdsTable (change log, visible rows, their order).
#pragma once

#include "cds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hg::cds::detail {

// Failures travel as an exception inside the reader and leave it as a TReadResult.
struct EReadFailure {
    TCdsReadStatus status;
    std::string reason;
    std::uint64_t offset;
};

[[noreturn]] void Fail(TCdsReadStatus status, std::string reason, std::uint64_t offset);

std::string Num(std::uint64_t v);
std::string Hex32(std::uint32_t v);
// "field 2 "姓"": numbers count from 1, the name is code page 932 like every text of the tool.
std::string FieldLabel(std::size_t index, std::string_view name);
// A name for a message: control bytes (a zero byte would end the message wherever it is shown
// as a C string) as \xNN, every other byte as it is (a backslash can be the trail byte of a
// double-byte character).
std::string Printable(std::string_view name);

// A value slot before the change log is applied: "not changed" still to be resolved.
inline constexpr std::uint32_t kNotChangedLength = 0xFFFFFFFEu;
// The longest value a table holds (a slice's length must stay below the two marks above).
inline constexpr std::uint64_t kMaxValueBytes = 0xFFFFFFF0u;

// Row status bits that take a row out of the current table: an older version of an edited
// row, a deleted row, an unused slot.
inline constexpr std::uint8_t kRowNotCurrent = 0x01 | 0x02 | 0x20;
inline constexpr std::uint8_t kRowModified = 0x08;

// The rows as stored, before the change log is applied; filled by either reader.
class TRawTable {
public:
    explicit TRawTable(std::uint64_t fileSize) : limit_(TableMemoryLimit(fileSize)) {}

    std::vector<TFieldDef> fields;
    std::string text;             // the bytes of every value
    std::vector<TSlice> cells;     // row after row, one slice per field
    std::vector<std::uint8_t> status;
    bool anyNotChanged = false;

    // Refuses (TooLarge, at `offset`) a table whose cells and text would pass the memory limit
    // once `moreCells` slices and `moreText` bytes are added.
    void Reserve(std::uint64_t moreCells, std::uint64_t moreText, std::uint64_t offset) const;
    // The slice of text appended since `start` (after a check against the limit).
    TSlice Since(std::size_t start, std::uint64_t offset);
    TSlice Add(std::string_view value, std::uint64_t offset)
    {
        const std::size_t start = text.size();
        Reserve(0, value.size(), offset);
        text.append(value);
        return Since(start, offset);
    }

    // A value in which characters were replaced by "?": stored row (or TValuePosition::kName) and field.
    void NoteReplaced(std::size_t row, std::size_t field);
    std::uint64_t replacedCount = 0;
    std::vector<TValuePosition> replaced; // positions by stored row, at most kMaxReportedReplacements
    std::vector<TSkippedField> skipped;

private:
    std::uint64_t limit_;
};

// CHANGE_LOG: triplets (record, record it replaces or 0, action), records numbered from 1.
struct TChangeLog {
    std::vector<std::uint32_t> entries;
    std::uint64_t offset = 0; // of the first entry (binary) or of the attribute value (XML)
    std::uint64_t stride = 0; // bytes per triplet in the file (12 in binary, 0 in XML)
};

// Resolves "not changed" values, leaves out the rows that are not current and puts edited rows
// where their record first stood. Time and extra memory linear in rows × fields.
TReadResult Finish(TRawTable raw, const TChangeLog& log);

TReadResult ReadBinary(const std::uint8_t* data, std::size_t size, const TReadOptions& options);
TReadResult ReadXml(const std::uint8_t* data, std::size_t size, const TReadOptions& options);
// Where the XML form starts: "<" after an optional UTF-8 byte order mark and white space; npos
// when the bytes are not XML.
std::size_t XmlStart(const std::uint8_t* data, std::size_t size) noexcept;

struct TTableAccess {
    // `rows` empty: the table shows every stored row in stored order.
    static void Set(TCdsTable& table, std::size_t width, std::size_t rowCount, std::string text, std::vector<TSlice> cells,
                    std::vector<std::uint32_t> rows);
};

} // namespace hg::cds::detail

/*
 * Converts CDS tables to and from tab-separated UTF-8 text. WriteTsv decodes each field name and
 * cell from the table's code page, escapes it and streams the text in pieces; TableToTsv gathers
 * those pieces into one string. TsvToTable goes the other way: it drops a UTF-8 byte order mark,
 * turns the first line into column definitions, then unescapes, checks and converts every later
 * cell to code page 932. Widths of untyped string columns are settled only after all rows are
 * read. Bad input throws std::runtime_error, mostly through Fail with a 1-based line number.
 */
#include "tsv.h"

#include "cp932.h"
#include "decimal.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace hg::tools {

namespace {

// Compared against whole cells only; since AppendEscaped doubles each backslash, a value whose
// text is \N is written as \\N and reads back as text, not NULL.
constexpr std::string_view kNull = "\\N";

// Only these four characters could split a cell or a line; Unescape reverses exactly these four
// and refuses any other escape.
void AppendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// Written after each header name so that a dump reads back with the same type and width; the kinds
// other than string and int32 are written so that ParseHeaderCell can recognise and refuse them.
std::string TypeSuffix(const cds::TFieldDef& field)
{
    switch (field.kind) {
    case cds::TFieldKind::String: return ":string(" + std::to_string(field.width) + ")";
    case cds::TFieldKind::Int32: return ":int32";
    case cds::TFieldKind::Int16: return ":int16";
    case cds::TFieldKind::WideString: return ":widestring";
    case cds::TFieldKind::Other: break;
    }
    return ":other";
}

[[noreturn]] void Fail(std::size_t line, const std::string& message)
{
    throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

// A line with k tabs gives k + 1 cells, so an empty line is one empty cell and a trailing tab adds
// an empty last cell.
std::vector<std::string_view> SplitCells(std::string_view line)
{
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return cells;
        start = tab + 1;
    }
}

// The cell's text with escapes resolved; nothing for \N.
std::optional<std::string> Unescape(std::string_view cell, std::size_t line)
{
    if (cell == kNull)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (cell[i] != '\\') {
            out += cell[i];
            continue;
        }
        // A backslash at the end of the cell sees '\0' here and goes to the default case, so it is
        // refused rather than read past the end.
        const char next = i + 1 < cell.size() ? cell[i + 1] : '\0';
        switch (next) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 'N': Fail(line, "\\N stands for NULL only as a whole cell");
        default: Fail(line, "unknown escape \"\\" + std::string(1, next) + "\" (use \\\\ for a backslash)");
        }
        // Skips the character after the backslash, which the switch has already used.
        ++i;
    }
    return out;
}

std::string ToCp932(const std::string& utf8, std::size_t line, const std::string& what)
{
    auto converted = base::cp932::TryFromUtf8(utf8);
    if (!converted)
        Fail(line, what + " \"" + utf8 + "\" is not UTF-8 that code page 932 can hold");
    return *std::move(converted);
}

// autoWidth marks a string column without "(W)"; its width is set after every row is read.
struct TColumn {
    std::string utf8Name;
    cds::TFieldDef field;
    bool autoWidth = false;
};

// "name", "name:string", "name:string(W)", "name:int32"; "name:int16" and "name:other" are
// recognised and refused.
TColumn ParseHeaderCell(std::string_view cell, std::size_t column)
{
    const std::optional<std::string> text = Unescape(cell, 1);
    if (!text)
        Fail(1, "field " + std::to_string(column) + " has no name");
    TColumn c;
    c.utf8Name = *text;
    c.field.kind = cds::TFieldKind::String;
    c.autoWidth = true;
    // The last colon decides: "a:b:int32" is an int32 field named "a:b", while "time:10" has no
    // known type and becomes a string field named "time:10".
    const std::size_t colon = text->rfind(':');
    if (colon != std::string::npos) {
        const std::string type = text->substr(colon + 1);
        bool known = true;
        if (type == "string") {
        } else if (type == "int32") {
            c.field.kind = cds::TFieldKind::Int32;
            c.autoWidth = false;
        } else if (type == "int16" || type == "widestring" || type == "other") {
            Fail(1, "field \"" + text->substr(0, colon) + "\" is " + type + "; only string and int32 fields can be written");
        } else if (type.size() > 8 && type.compare(0, 7, "string(") == 0 && type.back() == ')') {
            const auto width = base::ParseDecimal(std::string_view(type).substr(7, type.size() - 8), 1, 65535, {.minusSign = false});
            if (!width)
                Fail(1, "field \"" + text->substr(0, colon) + "\": the width in \"" + type + "\" is not 1 to 65535");
            c.field.width = static_cast<std::int32_t>(*width);
            c.autoWidth = false;
        } else {
            known = false; // a colon that belongs to the name
        }
        if (known)
            c.utf8Name = text->substr(0, colon);
    }
    // The 31-byte limit counts code page 932 bytes after conversion, so a name of 16 two-byte
    // kanji is refused.
    c.field.name = ToCp932(c.utf8Name, 1, "field name");
    if (c.field.name.empty() || c.field.name.size() > 31)
        Fail(1, "field name \"" + c.utf8Name + "\" takes " + std::to_string(c.field.name.size()) +
                    " bytes in code page 932; 1 to 31 are allowed");
    return c;
}

bool IsInt32(std::string_view s) { return base::ParseDecimal<std::int32_t>(s).has_value(); }

} // namespace

void WriteTsv(const cds::TCdsTable& table, std::vector<std::string>& warnings, int codePage,
              const std::function<void(std::string_view)>& write)
{
    base::TCodePageDecoder decoder(codePage);
    std::size_t moreWarnings = 0;
    std::string utf8;
    // `where` is a callable so the location text is built only when a warning is recorded. The cap
    // counts every entry already in `warnings`, including any the caller put there.
    auto append = [&](std::string& out, std::string_view text, auto&& where) {
        if (!decoder.ToUtf8(text, utf8)) {
            if (warnings.size() < kMaxTsvWarnings)
                warnings.push_back(where() + ": bytes that are not code page " + std::to_string(codePage) +
                                   " were written as U+FFFD");
            else
                ++moreWarnings;
        }
        AppendEscaped(out, utf8);
    };
    // The buffer is flushed only after whole rows, so each piece ends at a line feed and may
    // exceed kPiece by up to one row.
    constexpr std::size_t kPiece = 1u << 20;
    std::string out;
    out.reserve(kPiece + 4096);
    for (std::size_t f = 0; f < table.fields.size(); ++f) {
        if (f)
            out += '\t';
        append(out, table.fields[f].name, [&] { return "field " + std::to_string(f + 1); });
        AppendEscaped(out, TypeSuffix(table.fields[f]));
    }
    out += '\n';
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t f = 0; f < table.fields.size(); ++f) {
            if (f)
                out += '\t';
            const std::optional<std::string_view> value = table.Cell(r, f);
            // NULL cells skip the decoder and escaping, so they can never produce a warning.
            if (!value) {
                out += kNull;
                continue;
            }
            append(out, *value, [&] { return "row " + std::to_string(r + 1) + " field " + std::to_string(f + 1); });
        }
        out += '\n';
        if (out.size() >= kPiece) {
            write(out);
            out.clear();
        }
    }
    if (!out.empty())
        write(out);
    // One summary line follows the capped warnings, e.g. 130 bad values give 100 lines plus "and
    // 30 more ...".
    if (moreWarnings != 0)
        warnings.push_back("and " + std::to_string(moreWarnings) + " more values with bytes that are not code page " +
                           std::to_string(codePage));
}

std::string TableToTsv(const cds::TCdsTable& table, std::vector<std::string>& warnings, int codePage)
{
    std::string text;
    WriteTsv(table, warnings, codePage, [&](std::string_view piece) { text.append(piece); });
    return text;
}

// The loop stops when start reaches the end, so a final line feed adds no empty line: "a\nb\n"
// gives two lines and "a\n\nb" gives three. Only one trailing CR is removed per line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

cds::TTableData TsvToTable(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::vector<std::string_view> lines = SplitLines(text);
    // Text that is empty or holds only the byte order mark has no lines and no header.
    if (lines.empty())
        throw std::runtime_error("the text is empty; its first line must name the fields");

    std::vector<TColumn> columns;
    for (std::string_view cell : SplitCells(lines[0]))
        columns.push_back(ParseHeaderCell(cell, columns.size() + 1));

    cds::TTableData table;
    // Starting at 1 gives an auto-width column that holds only NULLs or empty strings a width of
    // 1, never 0.
    std::vector<std::size_t> longest(columns.size(), 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t line = i + 1;
        const std::vector<std::string_view> cells = SplitCells(lines[i]);
        if (cells.size() != columns.size())
            Fail(line, std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") + ", but the first line names " +
                           std::to_string(columns.size()) + " fields");
        std::vector<cds::TValue> row;
        for (std::size_t f = 0; f < cells.size(); ++f) {
            std::optional<std::string> value = Unescape(cells[f], line);
            const TColumn& c = columns[f];
            // int32 values stay as their decimal text and are only checked, not converted; NULL
            // passes through for both kinds.
            if (value && c.field.kind == cds::TFieldKind::Int32) {
                if (!IsInt32(*value))
                    Fail(line, "\"" + *value + "\" in field \"" + c.utf8Name + "\" is not an int32");
            } else if (value) {
                const std::string utf8 = *value;
                value = ToCp932(utf8, line, "value");
                // The zero-byte check runs after conversion, on the bytes the table will hold.
                if (value->find('\0') != std::string::npos)
                    Fail(line, "a value in field \"" + c.utf8Name + "\" holds a zero character");
                // Recorded for every string column, but it is used only for autoWidth columns.
                longest[f] = std::max(longest[f], value->size());
                if (!c.autoWidth && value->size() > std::size_t(c.field.width))
                    Fail(line, "\"" + utf8 + "\" takes " + std::to_string(value->size()) + " bytes; field \"" + c.utf8Name +
                                   "\" is " + std::to_string(c.field.width) + " bytes wide");
            }
            row.push_back(std::move(value));
        }
        table.rows.push_back(std::move(row));
    }
    // Field definitions are built after the rows because auto widths need every value.
    for (std::size_t f = 0; f < columns.size(); ++f) {
        cds::TFieldDef field = columns[f].field;
        if (columns[f].autoWidth) {
            // 65535 is the same upper bound the header accepts for an explicit string(W).
            if (longest[f] > 65535)
                throw std::runtime_error("field \"" + columns[f].utf8Name + "\" has a value longer than 65535 bytes");
            field.width = static_cast<std::int32_t>(longest[f]);
        }
        table.fields.push_back(std::move(field));
    }
    return table;
}

} // namespace hg::tools

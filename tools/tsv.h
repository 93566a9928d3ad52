// Tables as tab-separated UTF-8 text, so that they can be read and edited without the
// platform that made the format.
//
// The first line names the fields, each with its type: "name:string(W)" (a string field of
// W bytes in code page 932), "name:string" (width taken from the longest value), "name:int32".
// A name without a type is a string field. Dumps also show "name:int16", "name:widestring" and
// "name:other" for fields of other types, which cannot be written back; their values are text
// (see cds::TFieldKind).
// Every further line is one row, one cell per field. A cell that is exactly \N is NULL; an empty
// cell is the empty string. In values and names, \\ \t \n \r stand for a backslash, a tab, a line
// feed and a carriage return.
#pragma once

#include "cds.h"
#include "codepage.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::tools {

// `warnings` receives a line for each value that is not valid text in its code page (written
// with U+FFFD in its place), the first kMaxTsvWarnings of them and then one line with the count
// of the rest. Every value and field name is read in `codePage`, the code page the table was
// read in (wide strings and UTF-8 text included).
std::string TableToTsv(const cds::TCdsTable& table, std::vector<std::string>& warnings, int codePage = 932);
// The same text handed to `write` in pieces of about 1 MiB as it is made, so that a large table
// never exists twice in memory.
void WriteTsv(const cds::TCdsTable& table, std::vector<std::string>& warnings, int codePage,
              const std::function<void(std::string_view)>& write);
inline constexpr std::size_t kMaxTsvWarnings = 100;

// Throws std::runtime_error ("line N: ...") for text that is not a table of the form above.
cds::TTableData TsvToTable(std::string_view utf8Text);

// The lines of a text, each without its LF or CR LF.
std::vector<std::string_view> SplitLines(std::string_view text);

} // namespace hg::tools

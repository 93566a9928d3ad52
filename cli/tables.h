// korokoro's reading of the two name tables: each file once, through the window's table, into
// the texts of the fields korokoro uses.
#pragma once

#include "cds.h"
#include "datafiles.h"
#include "korokoro.h"
#include "options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hg::cli {

struct TRecordTexts {
    std::optional<std::string> kanji, reading; // code page 932; none: the record has no value
    std::optional<std::string> gender;         // read only when asked for
    std::optional<std::string> frequency;      // read only when asked for
};

struct TTable {
    std::string file; // "SEI.cds"
    std::string path; // native
    std::vector<cds::TFieldDef> fields;
    std::vector<TRecordTexts> records;
};

// What one table is to give.
struct TTableFields {
    const char* file;        // kSurnameTableFile or kGivenNameTableFile
    const char* tableName;   // "tblSei", "tblMei": the window's name, in the table's own errors
    const char* kanji;       // UTF-8 field names
    const char* reading;
    bool gender = false;     // read the gender field, where the table has one
    bool frequency = false;  // read the frequency field, where the table has one
};

// Where the tables are: in the folder --tables names, else where the window finds them
// (datafiles.h: an installed copy looks in the data folders, a portable one beside itself).
names::TNameTablePaths TablePaths(const TOptions& o, const TEnvironment& env);

// Reads `fields.file` from the folder `dir` ("" when `fields.file` is the whole path). Fails (TFailure) when the file cannot be read, has
// no records, or lacks the kanji or reading field.
TTable LoadTable(const std::string& dir, const TTableFields& fields);

bool HasField(const TTable& table, std::string_view utf8Name);

// Fails, naming `option`, when the table lacks the field.
void RequireField(const TTable& table, const char* utf8Field, const char* option);

} // namespace hg::cli

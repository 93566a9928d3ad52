/*
 * Reads a name table file into per-record texts and finds the table folder. LoadTable reads the
 * file with the cds reader and turns a failure into a Japanese reason through ReadReason. It then
 * hands the table to a names::TNameTable and walks it record by record, copying the kanji and
 * reading values, and the gender and frequency values when asked for. HasField and RequireField
 * check field names against the field list copied from the file.
 */
#include "tables.h"

#include "failure.h"
#include "file.h"
#include "nametable.h"
#include "output.h"
#include "pathtext.h"
#include "tablenames.h"

#include <algorithm>
#include <cerrno>

namespace hg::cli {

namespace {

bool SameFieldName(const std::string& cp932Name, std::string_view utf8Name)
{
    // The UTF-8 name is converted to CP932 and compared with ASCII letters matched regardless of
    // case.
    return base::cp932::EqualsIgnoreAsciiCase(cp932Name, base::cp932::FromUtf8(utf8Name));
}

// Why a table could not be read, in Japanese.
std::string ReadReason(const cds::TReadResult& read, const std::string& path)
{
    // Only the truncated, malformed and unsupported reasons append this byte offset.
    const std::string at = " (" + std::to_string(read.offset) + " バイト目)";
    switch (read.status) {
    case cds::TCdsReadStatus::IoError: {
        // The reader words the system's reason in English: ask the system again for its number.
        const base::TPathInfo info = base::InspectPath(path);
        if (info.kind == base::TPathKind::Missing)
            return Utf8(base::IoErrorReason(info.error));
        if (info.kind == base::TPathKind::Folder)
            return Utf8(base::IoErrorReason(EISDIR));
        if (info.kind == base::TPathKind::Other)
            return "通常のファイルではありません";
        // Any other kind gives no system reason to report.
        return "読み込みに失敗しました";
    }
    case cds::TCdsReadStatus::NotATable: return "名前の表のファイルではありません";
    case cds::TCdsReadStatus::Truncated: return "ファイルが途中で切れています" + at;
    case cds::TCdsReadStatus::Malformed: return "ファイルの内容が壊れています" + at;
    case cds::TCdsReadStatus::Unsupported: return "この形式の表には対応していません" + at;
    case cds::TCdsReadStatus::TooLarge: return "表が大きすぎます";
    default: return "読めない理由は不明です";
    }
}

} // namespace

bool HasField(const TTable& table, std::string_view utf8Name)
{
    return std::any_of(table.fields.begin(), table.fields.end(),
                       [&](const cds::TFieldDef& f) { return SameFieldName(f.name, utf8Name); });
}

names::TNameTablePaths TablePaths(const TOptions& o, const TEnvironment& env)
{
    using base::pathtext::Join;
    // A --tables folder is taken as given, without a search; a missing file fails later in
    // LoadTable.
    if (o.tablesDir)
        return {Join(*o.tablesDir, names::kSurnameTableFile), Join(*o.tablesDir, names::kGivenNameTableFile)};
    return names::FindNameTables(names::TDataEnvironment::OfProcess(env.exeDir));
}

// Record by record through the window's table, so that both read a table alike.
TTable LoadTable(const std::string& dir, const TTableFields& fields)
{
    TTable table;
    table.file = fields.file;
    table.path = base::pathtext::Join(dir, fields.file);
    cds::TReadResult read = cds::ReadTableFile(table.path);
    if (!read)
        Fail("表ファイル「" + PathText(table.path) + "」を読めません: " + ReadReason(read, table.path));
    // The field list is copied before read.table is moved into the name table.
    table.fields = read.table.fields;
    names::TNameTable nameTable(fields.tableName);
    nameTable.Assign(std::move(read.table));
    // An empty table fails here, before the field checks below.
    if (nameTable.Count() == 0)
        Fail("表ファイル「" + PathText(table.path) + "」にはレコードがありません");
    for (const char* field : {fields.kanji, fields.reading})
        if (!HasField(table, field))
            Fail("表ファイル「" + PathText(table.path) + "」に項目「" + field + "」がありません");
    const std::string kanji = base::cp932::FromUtf8(fields.kanji), reading = base::cp932::FromUtf8(fields.reading);
    const std::string gender = base::cp932::FromUtf8(names::kFieldGender), frequency = base::cp932::FromUtf8(names::kFieldFrequency);
    // An optional field is read only when asked for and present; otherwise every record's value
    // stays nullopt.
    const bool wantGender = fields.gender && HasField(table, names::kFieldGender);
    const bool wantFrequency = fields.frequency && HasField(table, names::kFieldFrequency);
    // One entry per record: the loop steps the name table from GoFirst with one GoNext per entry,
    // so entries follow the table's record order.
    table.records.resize(static_cast<std::size_t>(nameTable.Count()));
    nameTable.GoFirst();
    for (TRecordTexts& record : table.records) {
        // A record without a value gives nullopt, not an empty string.
        auto text = [](const names::TFieldValue& v) { return v ? std::optional<std::string>(std::string(*v)) : std::nullopt; };
        record.kanji = text(nameTable.FieldValue(kanji));
        record.reading = text(nameTable.FieldValue(reading));
        if (wantGender)
            record.gender = text(nameTable.FieldValue(gender));
        if (wantFrequency)
            record.frequency = text(nameTable.FieldValue(frequency));
        nameTable.GoNext();
    }
    return table;
}

void RequireField(const TTable& table, const char* utf8Field, const char* option)
{
    // Unlike LoadTable's check, the message names the option that needs the field.
    if (!HasField(table, utf8Field))
        Fail(std::string(option) + ": 表ファイル「" + PathText(table.path) + "」に項目「" + utf8Field +
             "」がありません (この指定には「" + utf8Field + "」のある表が必要です)");
}

} // namespace hg::cli

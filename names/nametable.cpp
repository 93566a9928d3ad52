/*
 * Keeps one CDS table in memory with a record cursor and an end flag, and drives a surname table
 * and a given-name table together. Load or Assign puts a table in place with the cursor on its
 * first record; LoadNameTables then moves each cursor forward by an amount drawn from the random
 * source, and AdvanceNameTables steps both, going back to the first record after the end.
 */
#include "nametable.h"

#include "cp932.h"
#include "errors.h"
#include "random.h"
#include "tablenames.h"

#include <algorithm>

namespace hg::names {

TNameTable::TNameTable(std::string name) : name_(std::move(name)) {}

void TNameTable::Load(const std::string& path)
{
    // Closing first leaves the table inactive and empty when reading throws.
    Close();
    cds::TReadResult result = cds::ReadTableFile(path);
    if (!result) {
        throw EHanagumoError(name_ + ": ", path, ": " + result.Description());
    }
    Assign(std::move(result.table));
}

void TNameTable::Assign(cds::TCdsTable table)
{
    data_ = std::move(table);
    active_ = true;
    cursor_ = 0;
    // An empty table starts at its end.
    atEnd_ = data_.RowCount() == 0;
}

void TNameTable::GoFirst() noexcept
{
    cursor_ = 0;
    atEnd_ = Count() == 0;
}

void TNameTable::MoveForward(std::int32_t k) noexcept
{
    if (k <= 0 || atEnd_)
        return;
    // Moving stops at the last record: with 3 records, MoveForward(5) from the first reaches the
    // third after two steps, and the next step only sets the end flag.
    const std::int32_t last = Count() - 1;
    for (; k > 0; --k) {
        if (cursor_ >= last) {
            atEnd_ = true; // a step from the last record does not move
            return;
        }
        ++cursor_;
    }
}

void TNameTable::SetPosition(std::int32_t position) noexcept
{
    GoFirst();
    if (position >= Count())
        MoveForward(Count()); // onto the last record, then the step that finds the end
    else
        MoveForward(position);
}

std::int32_t TNameTable::Count() const noexcept
{
    return static_cast<std::int32_t>(data_.RowCount());
}

TFieldValue TNameTable::FieldValue(std::string_view fieldName) const
{
    for (std::size_t i = 0; i < data_.fields.size(); ++i) {
        const std::string& name = data_.fields[i].name;
        // Names of different lengths never match; equal-length ones match exactly or ignoring
        // ASCII case.
        if (name.size() != fieldName.size() ||
            (!std::equal(name.begin(), name.end(), fieldName.begin()) && !base::cp932::EqualsIgnoreAsciiCase(name, fieldName)))
            continue;
        return data_.Cell(static_cast<std::size_t>(cursor_), i); // no value when the table has no records
    }
    throw EHanagumoError(name_ + ": " + HG_SJIS("項目 '") + std::string(fieldName) + HG_SJIS("' が見つかりません"));
}

void TNameTable::Close() noexcept
{
    active_ = false;
    data_ = cds::TCdsTable();
    cursor_ = 0;
    atEnd_ = true;
}

void LoadNameTables(TNameTable& sei, TNameTable& mei, const std::string& exeDir, TRandom& random)
{
    // The paths are the executable's folder joined with the table file names, with no search of
    // data folders.
    LoadNameTables(sei, mei, exeDir + kSurnameTableFile, exeDir + kGivenNameTableFile, random);
}

void LoadNameTables(TNameTable& sei, TNameTable& mei, const std::string& seiPath, const std::string& meiPath,
                    TRandom& random)
{
    sei.Load(seiPath);
    mei.Load(meiPath);
    random.Randomize();
    sei.GoFirst();
    sei.MoveForward(random.Random(sei.Count()));
    mei.GoFirst();
    mei.MoveForward(random.Random(mei.Count()));
}

void AdvanceNameTables(TNameTable& sei, TNameTable& mei) noexcept
{
    for (TNameTable* table : {&sei, &mei}) {
        if (table->AtEnd())
            table->GoFirst();
        else
            table->GoNext();
    }
}

void CloseNameTables(TNameTable& sei, TNameTable& mei) noexcept
{
    sei.Close();
    mei.Close();
}

} // namespace hg::names

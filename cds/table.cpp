/*
 * Builds a TCdsTable from owned rows and turns one back into owned rows. The constructor packs
 * every present value into one text buffer and keeps one slice (offset, length) per cell, row
 * after row. A NULL cell gets the null length and no text. TTableAccess::Set lets the readers
 * install the text, the slices and the visible-row order they produced, without copying them.
 */
#include "cds.h"
#include "reader.h"

#include <limits>
#include <stdexcept>

namespace hg::cds {

TCdsTable::TCdsTable(const TTableData& data) : fields(data.fields), width_(data.fields.size()), rowCount_(data.rows.size())
{
    // First pass: check each row's width and total the text. This lets the limits be checked
    // before anything is copied, and lets the buffer be reserved once.
    std::size_t bytes = 0;
    for (const std::vector<TValue>& row : data.rows) {
        if (row.size() != width_)
            throw std::invalid_argument("a row has " + std::to_string(row.size()) + " values for " +
                                        std::to_string(width_) + " fields");
        for (const TValue& v : row)
            bytes += v ? v->size() : 0;
    }
    // Keeping the text within kMaxValueBytes means every offset and length below fits the 32-bit
    // casts.
    if (bytes > detail::kMaxValueBytes || data.rows.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a table holds at most 4 GiB of text in at most 2^32 rows");
    text_.reserve(bytes);
    cells_.reserve(data.rows.size() * width_);
    // Second pass: rows_ is left empty, so the built table shows every row in the given order.
    for (const std::vector<TValue>& row : data.rows) {
        for (const TValue& v : row) {
            if (!v) {
                cells_.push_back({0, detail::kNullLength});
                continue;
            }
            cells_.push_back({static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(v->size())});
            text_ += *v;
        }
    }
}

TTableData TCdsTable::Data() const
{
    TTableData data;
    data.fields = fields;
    data.rows.reserve(RowCount());
    for (std::size_t r = 0; r < RowCount(); ++r) {
        std::vector<TValue>& row = data.rows.emplace_back();
        row.reserve(width_);
        for (std::size_t f = 0; f < width_; ++f) {
            const auto v = Cell(r, f);
            // Each present value is copied into its own string, so the result does not depend on
            // the table's buffer.
            row.push_back(v ? TValue(std::string(*v)) : std::nullopt);
        }
    }
    return data;
}

namespace detail {

void TTableAccess::Set(TCdsTable& table, std::size_t width, std::size_t rowCount, std::string text,
                       std::vector<TSlice> cells, std::vector<std::uint32_t> rows)
{
    table.width_ = width;
    table.rowCount_ = rowCount;
    table.text_ = std::move(text);
    table.cells_ = std::move(cells);
    table.rows_ = std::move(rows);
}

} // namespace detail

} // namespace hg::cds

// libFuzzer entry point for the table reader, binary and XML. Built only with -DHANAGUMO_FUZZ=ON
// under clang (tools/fuzz.sh); not part of the test run.
#include "cds.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const hg::cds::TReadResult result = hg::cds::ReadTable(data, size);
    if (result) {
        // What the reader accepts is a table with one value (or NULL) per field in every row,
        // and everything it lists as replaced lies inside the table.
        const hg::cds::TCdsTable& table = result.table;
        for (std::size_t r = 0; r < table.RowCount(); ++r)
            for (std::size_t f = 0; f < table.fields.size(); ++f)
                if (const auto v = table.Cell(r, f); v && v->size() > size * 4 + 64)
                    __builtin_trap();
        if (table.Cell(table.RowCount(), 0) || result.replaced.size() > result.replacedCount)
            __builtin_trap();
        for (const hg::cds::TValuePosition& at : result.replaced)
            if ((at.row != hg::cds::TValuePosition::kName && at.row >= table.RowCount()) || at.field >= table.fields.size())
                __builtin_trap();
    } else if (result.offset > size) {
        __builtin_trap(); // an error must point inside the input
    }
    return 0;
}

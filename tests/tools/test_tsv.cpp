// The table text form that cdstool dumps and builds.
#include "tsv.h"

#include "cp932.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace hg;
using cds::TFieldKind;

namespace {

std::string ErrorOf(const std::string& text)
{
    try {
        tools::TsvToTable(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

// Each header form: the kind and width it gives.
TEST(Tsv, Header_Read_GivesKindAndWidth)
{
    const struct {
        const char* header;
        const char* value;
        TFieldKind kind;
        std::int32_t width;
    } cases[] = {
        {"姓:string(8)", "山田", TFieldKind::String, 8},
        {"姓:string", "佐々木", TFieldKind::String, 6}, // width of the longest value, in code page 932 bytes
        {"姓", "林", TFieldKind::String, 2},            // no type: a string field
        {"SEED1:int32", "-12", TFieldKind::Int32, 0}, // the writer sizes int32 fields
    };
    for (const auto& c : cases) {
        const cds::TTableData t = tools::TsvToTable(std::string(c.header) + "\n" + c.value + "\n");
        ASSERT_EQ(t.fields.size(), 1u) << c.header;
        EXPECT_EQ(t.fields[0].kind, c.kind) << c.header;
        EXPECT_EQ(t.fields[0].width, c.width) << c.header;
        ASSERT_EQ(t.rows.size(), 1u) << c.header;
        EXPECT_EQ(t.rows[0][0], base::cp932::FromUtf8(c.value)) << c.header;
    }
}

// \N alone is NULL, an empty cell the empty string; escapes stand for their characters; CR LF
// ends a line like LF.
TEST(Tsv, Cells_Read_NullEmptyAndEscapes)
{
    const cds::TTableData t = tools::TsvToTable("a\tb\r\n\\N\t\r\nx\\ty\\\\\tl1\\nl2\\r\n");
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][0], std::nullopt);
    EXPECT_EQ(t.rows[0][1], std::string());
    EXPECT_EQ(t.rows[1][0], std::string("x\ty\\"));
    EXPECT_EQ(t.rows[1][1], std::string("l1\nl2\r"));
}

TEST(Tsv, Table_RoundTrip_GivesTheSameText)
{
    const std::string text = "名:string(10)\t頻度:int32\n陽菜\t\\N\n\t42\na\\tb\t-1\n";
    const cds::TTableData data = tools::TsvToTable(text);
    const std::vector<std::uint8_t> bytes = cds::WriteBinary(data);
    const cds::TReadResult read = cds::ReadTable(bytes.data(), bytes.size());
    ASSERT_TRUE(read) << read.Description();
    std::vector<std::string> warnings;
    EXPECT_EQ(tools::TableToTsv(read.table, warnings), text);
    EXPECT_TRUE(warnings.empty());
}

// Errors name the line and what is wrong.
TEST(Tsv, BadText_Read_NamesTheLine)
{
    const struct {
        const char* text;
        const char* error; // the start of the message
    } cases[] = {
        {"", "the text is empty"},
        {"a\tb\nx\n", "line 2: 1 cell, but"},
        {"n:int32\n12x\n", "line 2: \"12x\" in field \"n\" is not an int32"},
        {"n:string(2)\nabc\n", "line 2: \"abc\" takes 3 bytes"},
        {"n:int16\n1\n", "line 1: field \"n\" is int16"},
        {"n:string(0)\n", "line 1: field \"n\": the width"},
        {"n\nab\\N\n", "line 2: \\N stands for NULL only as a whole cell"},
        {"n\na\\q\n", "line 2: unknown escape"},
        {"n\n\xED\x95\x9C\n", "line 2: value"}, // 한: not in code page 932
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.text).rfind(c.error, 0), 0u) << c.text << " gave: " << ErrorOf(c.text);
}

} // namespace

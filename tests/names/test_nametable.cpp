/*
 * Tests the name tables: how the surname and given-name tables step together through
 * AdvanceNameTables, how one table moves, reads its fields and reports its end, and how
 * LoadNameTables reads the two table files from a folder. The in-memory tables come from Surnames
 * and GivenNames, whose records carry their own number in the text, so the order in which records
 * are used can be read back from the values. The loading tests write real files with
 * cds::WriteBinary into a folder of their own and check what is active, positioned and drawn
 * afterwards.
 */
#include "nametable.h"

#include "errors.h"
#include "tabletestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace hg;
using namespace hg::names;
using namespace hg::test;

namespace {

// Record numbers used by successive names: the name's record, then AdvanceNameTables.
std::vector<int> RecordsUsed(int n, int k, int names)
{
    TNameTable sei("tblSei");
    TNameTable mei("tblMei");
    // The given-name table has a single record, so only the surname table's stepping shows in the
    // result; sei starts k records past the first.
    sei.Assign(Surnames(n));
    mei.Assign(GivenNames(1));
    sei.GoFirst();
    sei.MoveForward(k);
    std::vector<int> used;
    for (int i = 0; i < names; ++i) {
        // The field read here holds "S" and the record number, so dropping the first character and
        // parsing the rest gives the record index that was in use.
        used.push_back(std::stoi(std::string(sei.FieldValue("\x90\xA9").value()).substr(1)));
        AdvanceNameTables(sei, mei);
    }
    return used;
}

// One wrap case: a table of n records, a start k records in, and the record numbers expected for
// each successive name.
struct TWrapCase {
    int n, k;
    std::vector<int> expected;
};

class TNameTableWrap : public testing::TestWithParam<TWrapCase> {};

// At each wrap the last record is used once more before the table returns to record 0. For n=5 and
// k=0 the names use 0, 1, 2, 3, 4, 4, 0, 1; a one-record table uses record 0 every time.
TEST_P(TNameTableWrap, Advance_UsesLastRecordTwiceAtEveryWrap)
{
    const TWrapCase& c = GetParam();
    EXPECT_EQ(RecordsUsed(c.n, c.k, int(c.expected.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TNameTableWrap,
                         testing::Values(TWrapCase{5, 0, {0, 1, 2, 3, 4, 4, 0, 1}},
                                         TWrapCase{5, 2, {2, 3, 4, 4, 0, 1, 2, 3, 4, 4, 0}},
                                         TWrapCase{5, 4, {4, 4, 0, 1, 2, 3, 4, 4, 0}},
                                         TWrapCase{1, 0, {0, 0, 0, 0}}));

// Both tables step at once and each repeats its last record at a wrap, so surnames cycle every 4
// names (S0 S1 S2 S2) and given names every 3 (G0 G1 G1). The pairs therefore repeat after 12
// names, and the 13th is S0G0 again.
TEST(NameTable, Advance_ThreeAndTwoRecordsRepeatAfterTwelveNames)
{
    TNameTable sei("tblSei");
    TNameTable mei("tblMei");
    sei.Assign(Surnames(3));
    mei.Assign(GivenNames(2));
    std::vector<std::string> pairs;
    for (int i = 0; i < 13; ++i) {
        pairs.push_back(std::string(*sei.FieldValue(base::cp932::FromUtf8("姓"))) + std::string(*mei.FieldValue(base::cp932::FromUtf8("名"))));
        AdvanceNameTables(sei, mei);
    }
    const std::vector<std::string> expected = {"S0G0", "S1G1", "S2G1", "S2G0", "S0G1", "S1G1",
                                               "S2G0", "S2G1", "S0G1", "S1G0", "S2G1", "S2G1", "S0G0"};
    EXPECT_EQ(pairs, expected);
}

// Landing on the last record leaves AtEnd false; only a move asked for while already on the last
// record sets it, and the record stays the last. A move of 0 changes nothing, GoFirst clears the
// flag, and a move longer than the table stops on the last record.
TEST(NameTable, MoveForward_SetsEndOnlyWhenSteppingFromTheLastRecord)
{
    TNameTable table("tblSei");
    table.Assign(Surnames(3));
    table.GoFirst();
    table.MoveForward(2);
    EXPECT_FALSE(table.AtEnd()) << "reaching the last record does not set the end flag";
    table.MoveForward(0);
    EXPECT_FALSE(table.AtEnd());
    table.MoveForward(5);
    EXPECT_TRUE(table.AtEnd());
    EXPECT_EQ(*table.FieldValue(base::cp932::FromUtf8("姓")), "S2");
    table.GoFirst();
    EXPECT_FALSE(table.AtEnd());
    table.MoveForward(10);
    EXPECT_EQ(*table.FieldValue(base::cp932::FromUtf8("姓")), "S2") << "an overlong move stops on the last record";
}

// An empty table is at its end right after GoFirst and gives no value, an empty optional, for a
// field that does exist.
TEST(NameTable, GoFirst_OnEmptyTableSetsEndAndReadsNoValue)
{
    TNameTable table("tblSei");
    table.Assign(Surnames(0));
    table.GoFirst();
    EXPECT_TRUE(table.AtEnd());
    EXPECT_EQ(table.Count(), 0);
    EXPECT_FALSE(table.FieldValue(base::cp932::FromUtf8("姓")).has_value());
}

// Field names match without regard to case and the first matching field wins ("Kana" comes before
// "KANA"); a null cell gives no value, while an empty string gives "".
TEST(NameTable, FieldValue_IgnoresCaseTakesFirstMatchAndKeepsNullApartFromEmpty)
{
    cds::TTableData data;
    data.fields = {StringField("Kana"), StringField("KANA"), StringField("Empty")};
    data.rows = {{std::string("first"), std::string("second"), std::string()}, {std::nullopt, std::string("x"), std::nullopt}};
    TNameTable table("tblMei");
    table.Assign(data);
    EXPECT_EQ(table.FieldValue("kana"), "first");
    EXPECT_EQ(table.FieldValue("EMPTY"), "");
    table.GoNext();
    EXPECT_FALSE(table.FieldValue("Kana").has_value());
    EXPECT_FALSE(table.FieldValue("empty").has_value());
}

// A field the table lacks and any field of a closed table both throw EHanagumoError with the
// table's name and the field's name in its text. Closing a table twice is allowed.
TEST(NameTable, FieldValue_UnknownFieldAndClosedTableGiveFieldNotFound)
{
    TNameTable mei("tblMei");
    cds::TTableData data = GivenNames(2);
    data.fields.pop_back(); // no "名よみ"
    data.rows = {{std::string("a")}};
    mei.Assign(data);
    try {
        (void)mei.FieldValue(base::cp932::FromUtf8("名よみ"));
        FAIL() << "expected the field-not-found error";
    } catch (const EHanagumoError& e) {
        EXPECT_EQ(e.what(), base::cp932::FromUtf8("tblMei: 項目 '名よみ' が見つかりません"));
    }
    TNameTable sei("tblSei");
    sei.Assign(Surnames(1));
    sei.Close();
    sei.Close(); // closing a closed table does nothing
    try {
        (void)sei.FieldValue(base::cp932::FromUtf8("姓"));
        FAIL() << "expected the field-not-found error";
    } catch (const EHanagumoError& e) {
        EXPECT_EQ(e.what(), base::cp932::FromUtf8("tblSei: 項目 '姓' が見つかりません"));
    }
}

// The folder name holds characters that code page 932 lacks or maps elsewhere: the tables are
// found beside an executable wherever it lies (a path is UTF-8 on Windows).
const std::string kFolderPrefix = "hg_load_café〜_";

// Each test gets a folder of its own whose name holds characters outside code page 932, so the
// loader has to open the path by its UTF-8 bytes.
class TLoadNameTablesTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = kFolderPrefix + testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name is made a u8string so that the path is read as UTF-8 on every platform, not in
        // the system's narrow code page.
        dir_ = std::filesystem::temp_directory_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Write stores the table in the binary form that the loader reads.
    void Write(const char* name, const cds::TTableData& table)
    {
        const std::vector<std::uint8_t> bytes = cds::WriteBinary(table);
        std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Dir gives the folder as UTF-8 bytes with a trailing slash, the form LoadNameTables is given.
    std::string Dir() const
    {
        const std::u8string utf8 = dir_.u8string();
        return std::string(utf8.begin(), utf8.end()) + "/";
    }
    std::filesystem::path dir_;
};

// The draws 4 and 1 put the surname table on S4 and the given-name table on G1. The random source
// is seeded once and asked for the surname count (5) before the given-name count (3), and the
// file's time is compared to show the load left the file untouched.
TEST_F(TLoadNameTablesTest, Load_PlacesEachTableOnItsDrawSurnameFirst)
{
    Write("SEI.cds", Surnames(5));
    Write("MEI.cds", GivenNames(3));
    const auto before = std::filesystem::last_write_time(dir_ / "SEI.cds");
    TNameTable sei("tblSei"), mei("tblMei");
    TScriptedRandom random({4, 1});
    LoadNameTables(sei, mei, Dir(), random);
    EXPECT_EQ(random.seeded, 1);
    EXPECT_EQ(random.asked, (std::vector<std::int32_t>{5, 3}));
    EXPECT_EQ(*sei.FieldValue(base::cp932::FromUtf8("姓")), "S4");
    EXPECT_FALSE(sei.AtEnd());
    EXPECT_EQ(*mei.FieldValue(base::cp932::FromUtf8("名")), "G1");
    EXPECT_EQ(std::filesystem::last_write_time(dir_ / "SEI.cds"), before) << "loading never writes a table";
}

// A table with no records still loads and is active, and its end flag stays set after it has been
// placed.
TEST_F(TLoadNameTablesTest, Load_EmptyTableKeepsItsEndFlag)
{
    Write("SEI.cds", Surnames(0));
    Write("MEI.cds", GivenNames(1));
    TNameTable sei("tblSei"), mei("tblMei");
    TScriptedRandom random({});
    LoadNameTables(sei, mei, Dir(), random);
    EXPECT_TRUE(sei.AtEnd());
    EXPECT_TRUE(sei.Active());
}

// Without SEI.cds the load throws before the given-name file is read or the random source is
// seeded. A file that is not a table throws as well.
TEST_F(TLoadNameTablesTest, Load_MissingOrBrokenSurnameFileStopsBeforeTheRest)
{
    Write("MEI.cds", GivenNames(3));
    TNameTable sei("tblSei"), mei("tblMei");
    TScriptedRandom random({});
    EXPECT_THROW(LoadNameTables(sei, mei, Dir(), random), EHanagumoError);
    EXPECT_FALSE(mei.Active()) << "the given-name table is not loaded after the surname table failed";
    EXPECT_EQ(random.seeded, 0);

    // The same sei object is used again, so the check shows that a failed load does not leave the
    // table active.
    std::ofstream(dir_ / "SEI.cds", std::ios::binary) << "not a table";
    EXPECT_THROW(LoadNameTables(sei, mei, Dir(), random), EHanagumoError);
    EXPECT_FALSE(sei.Active());
}

} // namespace

namespace {

// Every prefix of a valid file, from zero bytes up to one byte short of the whole, must fail to
// load and leave the table closed; the null reading in record 1 puts a null cell among the cut
// points. The whole file then loads with 3 records, so the same object still loads after all those
// failures.
TEST_F(TLoadNameTablesTest, Load_TableTruncatedAtEveryByteFailsAndLeavesTheTableClosed)
{
    cds::TTableData data = Surnames(3);
    data.rows[1][1] = std::nullopt;
    const std::vector<std::uint8_t> bytes = cds::WriteBinary(data);
    TNameTable table("tblSei");
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        std::ofstream(dir_ / "SEI.cds", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
        EXPECT_THROW(table.Load(Dir() + "SEI.cds"), EHanagumoError) << "cut after " << length << " bytes";
        EXPECT_FALSE(table.Active());
    }
    Write("SEI.cds", data);
    table.Load(Dir() + "SEI.cds");
    EXPECT_EQ(table.Count(), 3);
}

} // namespace

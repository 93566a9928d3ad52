/*
 * Tests the table reader and writer for the binary and XML table forms. Binary inputs are built
 * byte by byte with TPacket, whose little-endian helpers follow the layout the reader expects, and
 * go to ReadTable through Read; XML inputs are plain strings, and fixture files come through
 * ReadTableFile. Successful reads are compared as whole rows of optional text, where nullopt is a
 * NULL and non-string types come out as text. Broken inputs run as parameterized cases that check
 * the status, the exact byte offset, and that a failed read leaves no fields or rows.
 */
#include "cds.h"

#include "colliding_names.h"
#include "cp932.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace hg;
using cds::TFieldKind;
using cds::TCdsReadStatus;
using cds::TValue;

namespace {

// The code page 932 bytes the reader gives for names and string values; expected texts are written
// in UTF-8 and converted here.
std::string Sjis(const char* utf8) { return base::cp932::FromUtf8(utf8); }

using TRows = std::vector<std::vector<TValue>>;

// The table's rows as plain values, to compare whole tables.
TRows RowsOf(const cds::TCdsTable& table) { return table.Data().rows; }

// A hand-made binary packet, built field by field, little-endian.
struct TPacket {
    // The packet so far; the appending helpers add bytes in call order, so a packet is written in
    // file order.
    std::vector<std::uint8_t> b;

    // Appends the low byte of v; every appending helper returns *this so calls chain.
    TPacket& U8(unsigned v)
    {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    // Least significant byte first: 0x1234 gives 34 12.
    TPacket& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    TPacket& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TPacket& Raw(std::string_view s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A one-byte length, then the bytes; the length must fit in one byte.
    TPacket& Name(std::string_view s) { return U8(unsigned(s.size())).Raw(s); }
    // 24 bytes: the magic word, a version word at 4 (NewerVersion raises it), the header size 24
    // at 8, the column count at 12 and the row count at 14, then words the tests leave alone.
    TPacket& Header(unsigned columns, std::uint32_t rows)
    {
        return U32(0xBDE01996u).U16(1).U16(0).U32(24).U16(columns).U32(rows).U32(3).U16(0);
    }
    // Name, type word, a zero word and the count of field parameters that must follow, such as one
    // Width.
    TPacket& Field(std::string_view name, std::uint32_t word, unsigned params = 0)
    {
        return Name(name).U32(word).U16(0).U16(params);
    }
    // A WIDTH field parameter with a 2-byte width: 12 bytes, which BasePacket's offsets count on.
    TPacket& Width(unsigned w) { return Name("WIDTH").U32(0x00020002).U16(w); }
    // A string value with a one-byte length, the form of fields with type word 0x00490001.
    TPacket& Str(std::string_view s) { return U8(unsigned(s.size())).Raw(s); }
    // Overwrites bytes already written, so a broken case can spoil one item of a good packet at
    // its known offset.
    void Set16(std::size_t at, unsigned v)
    {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(v >> 8);
    }
    void Set32(std::size_t at, std::uint32_t v)
    {
        Set16(at, v & 0xFFFF);
        Set16(at + 2, v >> 16);
    }
};

// Both overloads read from memory; the string_view one takes XML text.
cds::TReadResult Read(const std::vector<std::uint8_t>& bytes) { return cds::ReadTable(bytes.data(), bytes.size()); }
cds::TReadResult Read(std::string_view text)
{
    return cds::ReadTable(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A field definition for the writer; width is used by String fields and stays 0 for Int32.
cds::TFieldDef Field(std::string name, TFieldKind kind, std::int32_t width = 0)
{
    cds::TFieldDef f;
    f.name = std::move(name);
    f.kind = kind;
    f.width = width;
    return f;
}

// On failure prints the status name and the description; it is a stream, so callers can append a
// label with <<.
#define ASSERT_READ_OK(result) ASSERT_TRUE(result) << cds::StatusName((result).status) << ": " << (result).Description()

// HG_FIXTURE_DIR is a build definition naming the folder of the fixture files.
std::string FixturePath(const char* name) { return std::string(HG_FIXTURE_DIR) + "/" + name; }

// ---------------------------------------------------------------------------------------------
// Writer and reader together

TEST(CdsBinary, Write_SmallTable_GivesTheRuntimeLayoutByteForByte)
{
    cds::TTableData t;
    t.fields = {Field("A", TFieldKind::String, 3), Field("N", TFieldKind::Int32)};
    // An empty string and a NULL must stay different, and "-1" must come out as FF FF FF FF.
    t.rows = {{std::string(), std::string("-1")}, {std::nullopt, std::nullopt}};
    // The writer's header counts 2 columns and 2 rows, and it adds an LCID field parameter. Row
    // 1's empty string is a one-byte length holding a single zero byte. Row 2's blank-bit byte
    // 0x05 marks both fields NULL, two bits per field.
    const std::vector<std::uint8_t> expected = {
        0x96, 0x19, 0xE0, 0xBD, 1, 0, 0, 0, 24, 0, 0, 0, 2, 0, 2, 0, 0, 0, 3, 0, 0, 0, 71, 0, // header
        1, 'A', 0x01, 0x00, 0x49, 0x00, 0, 0, 1, 0,                                           // "A" string
        5, 'W', 'I', 'D', 'T', 'H', 0x02, 0x00, 0x02, 0x00, 3, 0,                             //   WIDTH 3
        1, 'N', 0x04, 0x00, 0x01, 0x00, 0, 0, 0, 0,                                           // "N" int32
        1, 0, 4, 'L', 'C', 'I', 'D', 0x04, 0x00, 0x01, 0x00, 0x11, 0x04, 0, 0,                // LCID 1041
        0, 0x00, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF,                                                 // "" as 01 00, -1
        0, 0x05,                                                                               // both NULL
    };
    EXPECT_EQ(cds::WriteBinary(t), expected);
}

TEST(CdsBinary, RoundTrip_KeepsCp932TextEmptyNullAndInt32Extremes)
{
    cds::TTableData t;
    t.fields = {Field(Sjis("姓"), TFieldKind::String, 8), Field(Sjis("姓よみ"), TFieldKind::String, 14),
                Field("SEED1", TFieldKind::Int32)};
    // Covers code page 932 text, a value whose trail bytes are 0x5C, empty versus NULL in both
    // string fields, and both int32 extremes.
    t.rows = {
        {Sjis("山田"), Sjis("やまだ"), std::string("0")},
        {Sjis("表ソ"), std::string(), std::string("-2147483648")}, // trail bytes 0x5C
        {std::string(), std::nullopt, std::string("2147483647")},
        {std::nullopt, Sjis("ななもじのよみ"), std::nullopt},
    };
    const cds::TReadResult r = Read(cds::WriteBinary(t));
    ASSERT_READ_OK(r);
    ASSERT_EQ(r.table.fields.size(), 3u);
    EXPECT_EQ(r.table.fields[0].name, Sjis("姓"));
    EXPECT_EQ(r.table.fields[1].width, 14);
    EXPECT_EQ(r.table.fields[2].kind, TFieldKind::Int32);
    // The round trip must give back every name, width, kind and value.
    EXPECT_EQ(RowsOf(r.table), t.rows);
}

TEST(CdsBinary, RoundTrip_ManyRowsAndAFieldWiderThan253)
{
    cds::TTableData t;
    t.fields = {Field("Wide", TFieldKind::String, 300), Field("N", TFieldKind::Int32), Field("Short", TFieldKind::String, 2)};
    // Lengths cycle through 0..300, so the wide field sees every length. Int32 values start at
    // -20000000 and stay in range for 5000 rows, and every third Short value is NULL.
    for (int i = 0; i < 5000; ++i)
        t.rows.push_back({std::string(std::size_t(i % 301), char('a' + i % 26)), std::to_string(i * 7919 - 20000000),
                          i % 3 ? TValue(Sjis("名")) : std::nullopt});
    const cds::TReadResult r = Read(cds::WriteBinary(t));
    ASSERT_READ_OK(r);
    EXPECT_EQ(r.table.fields[0].typeWord, 0x00490002u) << "width 300 needs a 2-byte length prefix";
    EXPECT_EQ(r.table.fields[2].typeWord, 0x00490001u);
    EXPECT_EQ(RowsOf(r.table), t.rows);
}

TEST(CdsBinary, Write_RejectsWhatItCannotWrite)
{
    struct TCase {
        const char* name;
        std::function<void(cds::TTableData&)> spoil;
    };
    // The writer refuses int16 and other kinds, a value over its width ("abcd" in width 3), zero
    // bytes in strings, int32 text that is not a whole number in range, short rows, and names
    // empty or over 31 bytes.
    const TCase cases[] = {
        {"int16 field", [](cds::TTableData& t) { t.fields[1].kind = TFieldKind::Int16; }},
        {"other field", [](cds::TTableData& t) { t.fields[1].kind = TFieldKind::Other; }},
        {"value longer than width", [](cds::TTableData& t) { t.rows[0][0] = "abcd"; }},
        {"zero byte in a string", [](cds::TTableData& t) { t.rows[0][0] = std::string("a\0b", 3); }},
        {"int32 text not a number", [](cds::TTableData& t) { t.rows[0][1] = "12a"; }},
        {"int32 out of range", [](cds::TTableData& t) { t.rows[0][1] = "2147483648"; }},
        {"row with too few values", [](cds::TTableData& t) { t.rows[0].pop_back(); }},
        {"empty field name", [](cds::TTableData& t) { t.fields[0].name.clear(); }},
        {"field name over 31 bytes", [](cds::TTableData& t) { t.fields[0].name = std::string(32, 'x'); }},
        {"string width 0", [](cds::TTableData& t) { t.fields[0].width = 0; }},
    };
    for (const TCase& c : cases) {
        cds::TTableData t;
        t.fields = {Field("A", TFieldKind::String, 3), Field("N", TFieldKind::Int32)};
        t.rows = {{std::string("abc"), std::string("1")}};
        // Each case makes a fresh table and first proves it writes, so the later throw can only
        // come from the one spoilt part.
        ASSERT_NO_THROW(cds::WriteBinary(t));
        c.spoil(t);
        EXPECT_THROW(cds::WriteBinary(t), std::invalid_argument) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Binary packets the writer does not make

TEST(CdsBinary, Read_Int16OtherTypesAndBothFormsOfEmptyString)
{
    TPacket p;
    // Five fields of types the writer never makes. Five fields need 10 blank bits, so each row is
    // a status byte, two blank-bit bytes, then the values.
    p.Header(5, 3)
        .Field("S", 0x00010002)
        .Field("D", 0x00040008)    // double
        .Field("B", 0x004B0004)    // varying bytes, 4-byte prefix: base64
        .Field("Z", 0x00490001, 1) // string
        .Width(20)
        .Field("F", 0x00090004) // fixed-size string of 4 bytes
        .U16(0);
    // Row 1: int16 -2, a double, three bytes with a 4-byte length (read back as base64), Z with
    // length 0, and F's fixed 4 bytes, whose zero padding is dropped.
    p.U8(0).U8(0).U8(0).U16(0xFFFE).U32(0).U32(0x3FF80000).U32(3).Raw("xyz").U8(0).Raw(std::string_view("ab\0\0", 4));
    // Row 2: blank bits 0x0C mark D as NULL, so D takes no bytes. Z has length 1 holding a single
    // zero byte, the second form of an empty string.
    p.U8(0).U8(0x0C).U8(0).U16(0x7FFF).U32(0).U8(1).U8(0).Raw("abcd"); // D is NULL
    // Row 3: Z holds "x\0y" and F begins with a zero byte; a string ends at its first zero byte,
    // giving "x" and "".
    p.U8(0).U8(0).U8(0).U16(0x8000).U32(0).U32(0xBFD00000).U32(0).Str(std::string_view("x\0y", 3)).Raw(std::string_view("\0bcd", 4));
    const cds::TReadResult r = Read(p.b);
    ASSERT_READ_OK(r);
    std::vector<TFieldKind> kinds;
    for (const cds::TFieldDef& f : r.table.fields)
        kinds.push_back(f.kind);
    EXPECT_EQ(kinds, (std::vector<TFieldKind>{TFieldKind::Int16, TFieldKind::Other, TFieldKind::Other, TFieldKind::String,
                                             TFieldKind::String}));
    EXPECT_EQ(r.table.fields[3].width, 20);
    // Types with no kind of their own read as Other with text values, and the fixed-size string's
    // width is its byte size.
    EXPECT_EQ(r.table.fields[4].width, 4);
    const TRows expected = {
        {"-2", "1.5", "eHl6", "", "ab"},
        {"32767", std::nullopt, "", "", "abcd"},
        {"-32768", "-0.25", "", "x", ""},
    };
    EXPECT_EQ(RowsOf(r.table), expected);
}

TEST(CdsBinary, Read_FieldNameInCp932Utf8OrFieldnameParamGivesCp932)
{
    struct TCase {
        const char* label;
        std::function<void(TPacket&)> field;
        std::string expected;
    };
    // UTF-16LE bytes of s, for a FIELDNAME parameter stored as wide text.
    auto unicode = [](std::u16string_view s) {
        std::string bytes;
        for (char16_t c : s) {
            bytes += char(c & 0xFF);
            bytes += char(c >> 8);
        }
        return bytes;
    };
    // A name stored in code page 932 or in UTF-8, or given by a FIELDNAME parameter that replaces
    // the stored name ("xF0", "Mei"), must all come out as code page 932 bytes.
    const TCase cases[] = {
        {"code page 932", [](TPacket& p) { p.Field("\x90\xA9", 0x00010004); }, Sjis("姓")},
        {"UTF-8", [](TPacket& p) { p.Field("\xE5\xA7\x93\xE3\x82\x88\xE3\x81\xBF", 0x00010004); }, Sjis("姓よみ")},
        {"ASCII", [](TPacket& p) { p.Field("SEED1", 0x00010004); }, "SEED1"},
        {"FIELDNAME in UTF-8 with its NUL",
         [](TPacket& p) {
             // The parameter's value ends in a zero byte, which must not stay in the name.
             p.Field("xF0", 0x00010004, 1).Name("FIELDNAME").U32(0x00490001).Str(std::string("\xE5\x90\x8D", 3) + '\0');
         },
         Sjis("名")},
        {"FIELDNAME in code page 932",
         [](TPacket& p) { p.Field("Mei", 0x00010004, 1).Name("FIELDNAME").U32(0x00490002).U16(2).Raw("\x96\xBC"); },
         Sjis("名")},
        {"FIELDNAME in UTF-16",
         [&](TPacket& p) {
             p.Field("Mei", 0x00010004, 1).Name("FIELDNAME").U32(0x004A0002).U16(6).Raw(unicode(u"名よみ"));
         },
         Sjis("名よみ")},
    };
    // Header(1, 0): one field and no rows, so the field list is followed by a packet parameter
    // count of zero and nothing else.
    for (const TCase& c : cases) {
        TPacket p;
        p.Header(1, 0);
        c.field(p);
        p.U16(0);
        const cds::TReadResult r = Read(p.b);
        ASSERT_READ_OK(r) << c.label;
        EXPECT_EQ(r.table.fields.at(0).name, c.expected) << c.label;
    }
}

TEST(CdsBinary, Read_SkipsOriginalDeletedAndUnusedRowsKeepingStoredOrder)
{
    // Of these status bytes only rows with 0x00, 0x04, 0x08, 0x0C and 0x40 are kept (r0, r3, r4,
    // r7, r8), in stored order; 0x01, 0x02, 0x20 and 0x21 are dropped.
    const unsigned statuses[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x20, 0x21, 0x0C, 0x40};
    TPacket p;
    p.Header(1, std::size(statuses)).Field("A", 0x00490001, 1).Width(4).U16(0);
    int i = 0;
    for (unsigned status : statuses)
        p.U8(status).U8(0).Str("r" + std::to_string(i++));
    const cds::TReadResult r = Read(p.b);
    ASSERT_READ_OK(r);
    EXPECT_EQ(RowsOf(r.table), (TRows{{"r0"}, {"r3"}, {"r4"}, {"r7"}, {"r8"}}));
}

TEST(CdsBinary, Read_NotChangedTakesTheValueOfTheReplacedVersionElseNull)
{
    // Row 1 was edited into row 2 and then into row 3; row 4 was inserted.
    TPacket p;
    p.Header(2, 4).Field("A", 0x00490001, 1).Width(4).Field("B", 0x00490001, 1).Width(4);
    // A CHANGE_LOG packet parameter: its type word, the count of values, then triples of a record
    // number (from 1), the record it replaces (0 for none) and a third value, 8 for the edits and
    // 4 for the insert here.
    p.U16(1).Name("CHANGE_LOG").U32(0x00820004).U32(9);
    for (std::uint32_t v : {2u, 1u, 8u, 3u, 2u, 8u, 4u, 0u, 4u})
        p.U32(v);
    // Row 1 (status 0x01) is dropped from the table, but its values still feed the rows that
    // replace it.
    p.U8(0x01).U8(0x00).Str("a").Str("x");
    // Blank bits 0x08 mark B, field 1, as not changed, so B stores no bytes and takes row 1's
    // value.
    p.U8(0x09).U8(0x08).Str("b");       // B not changed
    // Row 3 stores no values: A comes from row 2 and B from row 1, through two links of the chain.
    p.U8(0x08).U8(0x0A);                // A and B not changed
    p.U8(0x04).U8(0x08).Str("new");     // B not changed, but nothing came before
    const cds::TReadResult r = Read(p.b);
    ASSERT_READ_OK(r);
    // Only the newest version of the edited record shows, with values gathered along its chain;
    // the insert's not-changed value has no chain and is NULL.
    EXPECT_EQ(RowsOf(r.table), (TRows{{"b", "x"}, {"new", std::nullopt}}));

    // Without a change log a "not changed" value has nothing to come from.
    TPacket q;
    // One field, a packet parameter count of 0, one row with status 0x08 and blank bits 0x02, not
    // changed.
    q.Header(1, 1).Field("A", 0x00490001).U16(0).U8(0x08).U8(0x02);
    const cds::TReadResult noLog = Read(q.b);
    ASSERT_READ_OK(noLog);
    EXPECT_EQ(RowsOf(noLog.table), (TRows{{std::nullopt}}));

    // A change log whose chain runs in a circle is refused, not followed forever.
    TPacket loop;
    // Records 1 and 2 each replace the other, so the chain never ends at stored values.
    loop.Header(1, 2).Field("A", 0x00490001).U16(1).Name("CHANGE_LOG").U32(0x00820004).U32(6);
    for (std::uint32_t v : {1u, 2u, 8u, 2u, 1u, 8u})
        loop.U32(v);
    loop.U8(0x08).U8(0x02).U8(0x01).U8(0x02);
    EXPECT_EQ(Read(loop.b).status, TCdsReadStatus::Malformed);
}

TEST(CdsBinary, Read_ValuesOfOtherTypesAreTextInTheXmlForm)
{
    struct TCase {
        const char* label;
        std::uint32_t word;
        std::string bytes; // the value as stored, length prefix included
        const char* expected;
        unsigned params = 0;
        std::string paramBytes = {};
    };
    // The low n bytes of v, least significant first.
    auto le = [](std::uint64_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i)
            b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // A SUBTYPE field parameter whose string value ends in a zero byte. With "Text" the
    // 4-byte-length bytes read as text; with "WideText" they read as UTF-16, then convert to code
    // page 932.
    auto subtype = [](std::string_view name) {
        TPacket p;
        p.Name("SUBTYPE").U32(0x00490002).U16(unsigned(name.size() + 1)).Raw(name).U8(0);
        return std::string(p.b.begin(), p.b.end());
    };
    // Each value is turned into text as the XML form writes it: booleans as TRUE or FALSE, dates
    // as yyyymmdd, times and date-times with a T and the milliseconds run on after the seconds,
    // bytes as base64.
    const TCase cases[] = {
        {"int8", 0x00010001, le(0xFE, 1), "-2"},
        {"int64", 0x00010008, le(0x8000000000000000u, 8), "-9223372036854775808"},
        {"uint32", 0x00020004, le(0xFFFFFFFFu, 4), "4294967295"},
        {"boolean", 0x00030002, le(1, 2), "TRUE"},
        {"boolean false", 0x00030002, le(0, 2), "FALSE"},
        {"double", 0x00040008, le(0x4060DB3333333333u, 8), "134.85"},
        // Doubles as the XML form writes them: at most 15 significant digits, so the neighbour
        // of 134.85 (134.85000000000002) reads as its XML twin does.
        {"double next to 134.85", 0x00040008, le(0x4060DB3333333334u, 8), "134.85"},
        {"double 0.1 + 0.2", 0x00040008, le(0x3FD3333333333334u, 8), "0.3"},
        {"double 1/3", 0x00040008, le(0x3FD5555555555555u, 8), "0.333333333333333"},
        {"double 33292.9375", 0x00040008, le(0x40E0419E00000000u, 8), "33292.9375"},
        {"double 1e20", 0x00040008, le(0x4415AF1D78B58C40u, 8), "1e+20"},
        {"single", 0x001B0004, le(0x3FC00000u, 4), "1.5"},
        {"extended", 0x0004000A, le(0xC000000000000000u, 8) + le(0x3FFF, 2), "1.5"},
        {"date", 0x00060004, le(728326, 4), "19950202"},
        {"time", 0x00070004, le(36000000, 4), "10:00:00000"},
        {"dateTime at midnight", 0x00080008, le(0x42CC9DB5A9140000u, 8), "19950202"},
        {"dateTime", 0x00080008, le(0x42CC9DB5C6DB0C00u, 8), "19950202T01:05:03000"},
        {"BCD", 0x00050012, std::string("\x05\x82\x12\x34\x50", 5) + std::string(13, '\0'), "-123.45"},
        {"SQL timestamp", 0x00110010, le(1995, 2) + le(2, 2) + le(2, 2) + le(1, 2) + le(5, 2) + le(3, 2) + le(7, 4),
         "19950202T01:05:03007"},
        {"bytes", 0x004B0004, le(3, 4) + "xyz", "eHl6"},
        {"text memo", 0x004B0004, le(4, 4) + "memo", "memo", 1, subtype("Text")},
        {"wide memo", 0x004B0004, le(4, 4) + std::string("\x0D\x54\x00\x00", 4), "\x96\xBC", 1, subtype("WideText")},
    };
    for (const TCase& c : cases) {
        TPacket p;
        // One field and its parameters, a packet parameter count of 0, then one row: status 0, one
        // blank-bit byte 0, and the value.
        p.Header(1, 1).Field("V", c.word, c.params).Raw(c.paramBytes).U16(0).U8(0).U8(0).Raw(c.bytes);
        const cds::TReadResult r = Read(p.b);
        ASSERT_READ_OK(r) << c.label;
        EXPECT_EQ(r.table.fields[0].kind, TFieldKind::Other) << c.label;
        EXPECT_EQ(r.table.Cell(0, 0), std::optional<std::string_view>(c.expected)) << c.label;
    }
}

// UTF-16LE bytes of a UTF-8 text (characters of the basic plane only).
std::string Utf16(std::string_view utf8)
{
    // Each code point becomes one 16-bit unit, low byte first.
    std::string out;
    for (char32_t c : base::Utf8CodePoints(utf8)) {
        out += char(c & 0xFF);
        out += char((c >> 8) & 0xFF);
    }
    return out;
}

TEST(CdsBinary, Read_WideStringFieldsAreTextInCp932WithQuestionMarksForTheRest)
{
    TPacket p;
    // Two wide-string fields: each value is a 2-byte length in bytes, then its UTF-16LE units.
    p.Header(2, 3).Field(Sjis("姓"), 0x004A0002).Field("City", 0x004A0002).U16(0);
    // í and ō have no code page 932 form and become ?. The replacements are listed once per value,
    // by row and field, so "Tōkyō" counts once despite its two.
    for (const auto& [name, city] : {std::pair<const char*, const char*>{"山田", "Brasília"}, {"ソ表", ""}, {"", "Tōkyō"}}) {
        p.U8(0).U8(0);
        p.U16(unsigned(Utf16(name).size())).Raw(Utf16(name));
        p.U16(unsigned(Utf16(city).size())).Raw(Utf16(city));
    }
    const cds::TReadResult r = Read(p.b);
    ASSERT_READ_OK(r);
    EXPECT_EQ(r.table.fields[0].kind, TFieldKind::WideString);
    EXPECT_EQ(RowsOf(r.table), (TRows{{Sjis("山田"), "Bras?lia"}, {Sjis("ソ表"), ""}, {"", "T?ky?"}}));
    EXPECT_EQ(r.replacedCount, 2u);
    ASSERT_EQ(r.replaced.size(), 2u);
    EXPECT_EQ(r.replaced[0].row, 0u);
    EXPECT_EQ(r.replaced[1].row, 2u);
    EXPECT_EQ(r.replaced[1].field, 1u);
}

// Stored rows: 1 "a" (original), 2 "b", 3 "c" (original), 4 "a1" (edit of 1, itself edited),
// 5 "new" (inserted), 6 "c1" (edit of 3), 7 "a2" (edit of 4). The table shows a2, b, c1, new:
// each edited record where it first stood.
const TRows kEditedInPlace = {{"a2", "x"}, {"b", "y"}, {"c1", "z"}, {"new", std::nullopt}};

TEST(CdsBinary, Read_EditedRowTakesThePlaceOfTheRowItReplaces)
{
    TPacket p;
    p.Header(2, 7).Field("A", 0x00490001).Field("B", 0x00490001);
    // Triples: 4 replaces 1, 5 is inserted, 6 replaces 3, 7 replaces 4.
    p.U16(1).Name("CHANGE_LOG").U32(0x00820004).U32(12);
    for (std::uint32_t v : {4u, 1u, 8u, 5u, 0u, 4u, 6u, 3u, 8u, 7u, 4u, 8u})
        p.U32(v);
    p.U8(0x01).U8(0x00).Str("a").Str("x");
    p.U8(0x00).U8(0x00).Str("b").Str("y");
    p.U8(0x01).U8(0x00).Str("c").Str("z");
    // Row 4 (0x09) is itself replaced by row 7, so it is dropped like the originals, and its A
    // never shows.
    p.U8(0x09).U8(0x08).Str("a1"); // B not changed
    p.U8(0x04).U8(0x04).Str("new"); // B NULL
    p.U8(0x08).U8(0x08).Str("c1");
    p.U8(0x08).U8(0x08).Str("a2");
    const cds::TReadResult r = Read(p.b);
    ASSERT_READ_OK(r);
    // Each newest version takes the place of the record its chain starts at, and the insert comes
    // last in stored order.
    EXPECT_EQ(RowsOf(r.table), kEditedInPlace);
}

// 200,000 rows, each an edit of the one before that marks every value "not changed" and stays
// current (a hostile file, but a valid one): the values come from the first row at the end of a
// chain as long as the table. Following each row's chain anew would take minutes here.
TEST(CdsBinary, Read_LongChainOfNotChangedValuesLoads)
{
    constexpr std::uint32_t kRows = 200000;
    TPacket p;
    // Three strings and an int32; four fields need one blank-bit byte.
    p.Header(4, kRows).Field("A", 0x00490001).Field("B", 0x00490001).Field("C", 0x00490001).Field("D", 0x00010004);
    // 3 (kRows - 1) values: one triple for each edited record.
    p.U16(1).Name("CHANGE_LOG").U32(0x00820004).U32(3 * (kRows - 1));
    for (std::uint32_t row = 2; row <= kRows; ++row) // stored from the newest edit to the oldest
        p.U32(row).U32(row - 1).U32(8);
    // Only row 1 stores values: blank bits 0x10 mark C NULL, and D follows as 42.
    p.U8(0x01).U8(0x10).Str("alpha").Str("beta"); // C NULL
    p.U32(42);
    for (std::uint32_t row = 2; row <= kRows; ++row)
        p.U8(0x08).U8(0xAA);
    const cds::TReadResult r = Read(p.b);
    ASSERT_READ_OK(r);
    // Row 1 (0x01) is dropped and every edit (0x08) stays, so kRows - 1 rows show, and first,
    // middle and last must all reach row 1's values.
    ASSERT_EQ(r.table.RowCount(), kRows - 1);
    for (std::size_t row : {std::size_t(0), std::size_t(kRows / 2), std::size_t(kRows - 2)}) {
        EXPECT_EQ(r.table.Cell(row, 0), "alpha") << row;
        EXPECT_EQ(r.table.Cell(row, 1), "beta") << row;
        EXPECT_EQ(r.table.Cell(row, 2), std::nullopt) << row;
        EXPECT_EQ(r.table.Cell(row, 3), "42") << row;
    }
}

// ---------------------------------------------------------------------------------------------
// Structured fields (fixtures written by fixtures/make_structured.py)

std::string XmlWithRows(const std::string& rows, const std::string& prolog = "");

cds::TReadResult ReadFixture(const char* name) { return cds::ReadTableFile(FixturePath(name)); }

std::vector<std::string> NamesOf(const cds::TCdsTable& table)
{
    std::vector<std::string> names;
    for (const cds::TFieldDef& f : table.fields)
        names.push_back(f.name);
    return names;
}

TEST(CdsStructured, Read_AdtFieldsAreFieldsOfTheTableNamedAdtDotField)
{
    const cds::TReadResult r = ReadFixture("adt_address.cds");
    ASSERT_READ_OK(r);
    // Each ADT subfield becomes a field named ADT.field in place of the ADT, and the fields after
    // it keep their order.
    EXPECT_EQ(NamesOf(r.table), (std::vector<std::string>{"CustNo", "Name", "Address.Street", "Address.City",
                                                          "Address.Zip", "Phone"}));
    EXPECT_EQ(r.table.fields[2].width, 30);
    const TRows expected = {
        {"1", "Kumagai", "1-2-3 Ginza", "Chuo-ku", "104-0061", "03-1234-5678"},
        {"2", Sjis("山田　花子"), Sjis("大手町1-1"), Sjis("千代田区"), "100-0004", std::nullopt},
        {"3", "Nobody", std::nullopt, std::nullopt, std::nullopt, "06-0000-0000"}, // the ADT is NULL
    };
    EXPECT_EQ(RowsOf(r.table), expected);
    // ADTs load in full, so nothing is reported as skipped.
    EXPECT_TRUE(r.skipped.empty());
}

TEST(CdsStructured, Read_AdtInsideAdtAndTheFieldAfterThem)
{
    const cds::TReadResult r = ReadFixture("adt_nested.cds");
    ASSERT_READ_OK(r);
    // Names join at each nesting level, and an inner field keeps its own kind (Person.Age is
    // Int16).
    EXPECT_EQ(NamesOf(r.table),
              (std::vector<std::string>{"Id", "Person.Name.First", "Person.Name.Last", "Person.Age", "Note"}));
    EXPECT_EQ(r.table.fields[3].kind, TFieldKind::Int16);
    EXPECT_EQ(RowsOf(r.table), (TRows{{"10", "Taro", "Yamada", "42", "first"}, {"11", std::nullopt, "Suzuki", std::nullopt, ""}}));
}

TEST(CdsStructured, Read_NestedTableIsSkippedWithItsRowsAndTheOtherFieldsLoad)
{
    // Items holds two rows in order 1001, the first with a nested table of its own (two rows);
    // it is NULL in order 1002.
    const cds::TReadResult r = ReadFixture("nested_dataset.cds");
    ASSERT_READ_OK(r);
    EXPECT_EQ(NamesOf(r.table), (std::vector<std::string>{"OrderNo", "Total"}));
    EXPECT_EQ(RowsOf(r.table), (TRows{{"1001", "134.85"}, {"1002", "2777815"}}));
    // The skipped field is reported by name, with its rows counted at every level: two in order
    // 1001 and the two of the inner table.
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].name, "Items");
    EXPECT_EQ(r.skipped[0].rows, 4u);
}

TEST(CdsStructured, Read_BrokenNestedRowsAreRefused)
{
    std::ifstream in(FixturePath("nested_dataset.cds"), std::ios::binary);
    const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(whole.empty());
    // Cut inside the nested rows: Truncated, never a read past the end.
    for (std::size_t cut = whole.size() - 40; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        const cds::TReadResult r = Read(part);
        EXPECT_FALSE(r) << cut;
        // The reported offset must lie within the bytes given, proving the reader stopped inside
        // them.
        EXPECT_LE(r.offset, cut) << cut;
    }
}

// ---------------------------------------------------------------------------------------------
// Field names and text

TEST(CdsXml, Read_FieldNamesThatCollideInTheStandardHashGetTheirOwnValues)
{
    // CollidingNames gives strings with one std::hash value, so any lookup keyed on that hash must
    // tell them apart by the names themselves.
    const std::vector<std::string> names = bench::CollidingNames(64);
    for (const std::string& name : names) // the names do what they are for
        ASSERT_EQ(std::hash<std::string_view>{}(name), std::hash<std::string_view>{}(names[0]));
    std::string xml = "<DATAPACKET><METADATA><FIELDS>";
    for (const std::string& name : names)
        xml += "<FIELD attrname=\"" + name + "\" fieldtype=\"i4\"/>";
    xml += "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW";
    for (std::size_t f = names.size(); f-- > 0;) // reverse order: every lookup goes through the table
        if (f != 7)
            xml += " " + names[f] + "=\"" + std::to_string(f * 3) + "\"";
    xml += "/><ROW";
    for (std::size_t f = 0; f < names.size(); ++f) // field order, with one name twice
        xml += " " + names[f] + "=\"" + std::to_string(f) + "\"" + (f == 5 ? " " + names[2] + "=\"-1\"" : "");
    xml += "/></ROWDATA></DATAPACKET>";
    const cds::TReadResult r = Read(xml);
    ASSERT_READ_OK(r);
    ASSERT_EQ(r.table.fields.size(), names.size());
    for (std::size_t f = 0; f < names.size(); ++f) {
        EXPECT_EQ(r.table.fields[f].name, names[f]);
        EXPECT_EQ(r.table.Cell(0, f), f == 7 ? std::nullopt : std::optional<std::string>(std::to_string(f * 3))) << f;
        EXPECT_EQ(r.table.Cell(1, f), f == 2 ? "-1" : std::to_string(f)) << f;
    }
}

TEST(CdsXml, Read_FieldNamedTwiceGivesItsValuesToTheFirst)
{
    // Two fields share the attrname A: every A attribute goes to the first, and the second stays
    // NULL.
    const cds::TReadResult r = Read(std::string("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"
                                                "<FIELD attrname=\"A\" fieldtype=\"i4\"/><FIELD attrname=\"B\" fieldtype=\"i4\"/>"
                                                "</FIELDS></METADATA><ROWDATA><ROW A=\"1\" B=\"2\"/></ROWDATA></DATAPACKET>"));
    ASSERT_READ_OK(r);
    EXPECT_EQ(RowsOf(r.table), (TRows{{"1", std::nullopt, "2"}}));
}

TEST(CdsText, Read_ConvertedTextGoesToTheCodePageAskedForWithQuestionMarksCounted)
{
    // "Brasília": í is 0xED in code page 1252 and missing from code page 932.
    TPacket utf8Name;
    // The field name is stored as UTF-8 bytes inside a binary packet.
    utf8Name.Header(1, 0).Field("Bras\xC3\xADlia", 0x00010004).U16(0);
    TPacket wide;
    // 16 bytes: the eight UTF-16 units of "Brasília".
    wide.Header(1, 1).Field("City", 0x004A0002).U16(0).U8(0).U8(0).U16(16).Raw(Utf16("Brasília"));
    const std::string reference = XmlWithRows("<ROW A=\"Bras&#237;lia\"/>");
    const std::string utf8Xml = XmlWithRows("<ROW A=\"Bras\xC3\xADlia\"/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    struct TCase {
        const char* label;
        std::vector<std::uint8_t> bytes;
        bool name; // the text is the field's name, else the first value
    };
    const TCase cases[] = {
        {"UTF-8 field name in a binary packet", utf8Name.b, true},
        {"wide string", wide.b, false},
        {"character reference", std::vector<std::uint8_t>(reference.begin(), reference.end()), false},
        {"UTF-8 XML", std::vector<std::uint8_t>(utf8Xml.begin(), utf8Xml.end()), false},
    };
    for (const TCase& c : cases) {
        // All four sources must agree under each target code page, in the replacement count as
        // well as the text.
        for (const int codePage : {932, 1252}) {
            cds::TReadOptions options;
            options.codePage = codePage;
            const cds::TReadResult r = cds::ReadTable(c.bytes.data(), c.bytes.size(), options);
            ASSERT_READ_OK(r) << c.label;
            const std::string text = c.name ? r.table.fields[0].name : std::string(*r.table.Cell(0, 0));
            EXPECT_EQ(text, codePage == 932 ? "Bras?lia" : "Bras\xEDlia") << c.label << " " << codePage;
            EXPECT_EQ(r.replacedCount, codePage == 932 ? 1u : 0u) << c.label << " " << codePage;
            // A replacement in a field name is listed with TValuePosition::kName as its row.
            if (codePage == 932 && c.name) {
                ASSERT_EQ(r.replaced.size(), 1u);
                EXPECT_EQ(r.replaced[0].row, cds::TValuePosition::kName);
            }
        }
    }
}

TEST(CdsText, Read_OneWayCharactersAreQuestionMarksAndAnUnknownCodePageIsRefused)
{
    // U+2014 has no code page 932 form of its own (0x815C reads back as U+2015); U+2015 has.
    auto wide = [](std::string_view utf8) {
        TPacket p;
        const std::string units = Utf16(utf8);
        p.Header(1, 1).Field("A", 0x004A0002).U16(0).U8(0).U8(0).U16(std::uint16_t(units.size())).Raw(units);
        return p.b;
    };
    auto xml = [](const char* row) {
        const std::string text = XmlWithRows(row);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    const struct {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* expected;
        std::uint64_t replaced;
    } cases[] = {
        {"wide U+2014", wide("a\xE2\x80\x94" "b"), "a?b", 1},
        {"wide U+2015", wide("a\xE2\x80\x95" "b"), "a\x81\x5C" "b", 0},
        {"reference U+2014", xml("<ROW A=\"a&#8212;b\"/>"), "a?b", 1},
        {"reference U+2015", xml("<ROW A=\"a&#8213;b\"/>"), "a\x81\x5C" "b", 0},
    };
    for (const auto& c : cases) {
        // Default options read to code page 932, as the expected ? for U+2014 shows.
        const cds::TReadResult r = cds::ReadTable(c.bytes.data(), c.bytes.size());
        ASSERT_READ_OK(r) << c.label;
        EXPECT_EQ(r.table.Cell(0, 0), c.expected) << c.label;
        EXPECT_EQ(r.replacedCount, c.replaced) << c.label;

        cds::TReadOptions unknown;
        unknown.codePage = 99999;
        // Every case is also read with code page 99999, which must be refused as Unsupported with
        // the number in the reason.
        const cds::TReadResult refused = cds::ReadTable(c.bytes.data(), c.bytes.size(), unknown);
        EXPECT_EQ(refused.status, cds::TCdsReadStatus::Unsupported) << c.label;
        EXPECT_NE(refused.reason.find("99999"), std::string::npos) << refused.reason;
    }
}

TEST(CdsText, Read_ZeroByteInAFieldNameIsWrittenOutInTheMessage)
{
    TPacket binary;
    // The name "A\0B" holds a zero byte; the int32 value gets only two bytes, so the read fails
    // with a message that names the field.
    binary.Header(1, 1).Field(std::string_view("A\0B", 3), 0x00010004).U16(0).U8(0).U8(0).U16(7); // value cut short
    const std::string xml = std::string("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldname=\"A&#1;B\" "
                                        "fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>");
    std::string rawXml = xml;
    // The same name with a raw zero byte in the XML text instead of a character reference.
    rawXml.replace(rawXml.find("&#1;"), 4, std::string(1, '\0'));
    for (const cds::TReadResult& r : {Read(binary.b), Read(rawXml)}) {
        ASSERT_FALSE(r);
        // The zero byte must show as \x00 inside the quoted name.
        EXPECT_NE(r.reason.find("\"A\\x00B\""), std::string::npos) << r.reason;
        EXPECT_EQ(std::string(r.reason.c_str()), r.reason); // nothing cuts it short
    }
}

// ---------------------------------------------------------------------------------------------
// XML

const TRows kXmlRows = {
    {Sjis("山田"), Sjis("やまだ"), "1", "-2", "1.5"},
    {"<&>\"'", "", "-2147483648", std::nullopt, std::nullopt},
    {Sjis("表\\Aあ"), Sjis("ソ"), "4", "32767", std::nullopt},
};

// One check for the three fixture forms (plain code page 932, UTF-8, UTF-8 with a byte order
// mark), which must all read to the same fields and kXmlRows.
void ExpectXmlFixtureTable(const cds::TReadResult& r)
{
    ASSERT_READ_OK(r);
    std::vector<std::string> names;
    for (const cds::TFieldDef& f : r.table.fields)
        names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{Sjis("姓"), Sjis("姓よみ"), "No", "Small", "Price"}));
    EXPECT_EQ(r.table.fields[0].kind, TFieldKind::String);
    EXPECT_EQ(r.table.fields[1].width, 14);
    EXPECT_EQ(r.table.fields[2].kind, TFieldKind::Int32);
    EXPECT_EQ(r.table.fields[3].kind, TFieldKind::Int16);
    // Price has neither a string nor an integer type, so it reads as Other, with 1.5 as text.
    EXPECT_EQ(r.table.fields[4].kind, TFieldKind::Other);
    EXPECT_EQ(RowsOf(r.table), kXmlRows);
}

TEST(CdsXml, ReadFile_PlainFormWithMangledNamesAndRawCp932)
{
    ExpectXmlFixtureTable(cds::ReadTableFile(FixturePath("plain_cp932.xml")));
}

TEST(CdsXml, ReadFile_Utf8FormWithAndWithoutByteOrderMark)
{
    ExpectXmlFixtureTable(cds::ReadTableFile(FixturePath("utf8.xml")));

    std::ifstream in(FixturePath("utf8.xml"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A byte order mark put in front of the same text must not change the table.
    ExpectXmlFixtureTable(Read("\xEF\xBB\xBF" + text));
}

TEST(CdsXml, Read_DeclaredUtf8ThatIsNotUtf8IsReadAsCp932)
{
    // The declaration says UTF-8, but the value holds code page 932 bytes that are not UTF-8; the
    // reader keeps them as they are.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET><METADATA><FIELDS>"
                              "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"8\"/></FIELDS></METADATA>"
                              "<ROWDATA><ROW A=\"" + Sjis("鈴木") + "\"/></ROWDATA></DATAPACKET>";
    const cds::TReadResult r = Read(text);
    ASSERT_READ_OK(r);
    EXPECT_EQ(RowsOf(r.table), (TRows{{Sjis("鈴木")}}));
}

TEST(CdsXml, Read_AbsentValueInModifiedRowIsNotChanged)
{
    const std::string text = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\"/>"
                             "<FIELD attrname=\"B\" fieldtype=\"string\"/></FIELDS><PARAMS CHANGE_LOG=\"2 1 8\"/>"
                             "</METADATA><ROWDATA><ROW RowState=\"1\" A=\"a\" B=\"x\"/><ROW RowState=\"8\" A=\"b\"/>"
                             "<ROW RowState=\"4\" A=\"c\"/></ROWDATA></DATAPACKET>";
    // In XML a modified row (RowState 8) leaves out B, which is then not changed and comes from
    // row 1; the inserted row (RowState 4) has no chain, so its B is NULL.
    const cds::TReadResult r = Read(text);
    ASSERT_READ_OK(r);
    EXPECT_EQ(RowsOf(r.table), (TRows{{"b", "x"}, {"c", std::nullopt}}));
}

TEST(CdsXml, Read_EditedRowTakesThePlaceOfTheRowItReplaces)
{
    const std::string text = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\"/>"
                             "<FIELD attrname=\"B\" fieldtype=\"string\"/></FIELDS>"
                             "<PARAMS CHANGE_LOG=\"4 1 8 5 0 4 6 3 8 7 4 8\"/></METADATA><ROWDATA>"
                             "<ROW RowState=\"1\" A=\"a\" B=\"x\"/><ROW A=\"b\" B=\"y\"/><ROW RowState=\"1\" A=\"c\" B=\"z\"/>"
                             "<ROW RowState=\"9\" A=\"a1\"/><ROW RowState=\"4\" A=\"new\"/>"
                             "<ROW RowState=\"8\" A=\"c1\"/><ROW RowState=\"8\" A=\"a2\"/></ROWDATA></DATAPACKET>";
    // The XML twin of the binary case: RowState attributes stand for the status bytes, and
    // CHANGE_LOG is a list of numbers in PARAMS.
    const cds::TReadResult r = Read(text);
    ASSERT_READ_OK(r);
    EXPECT_EQ(RowsOf(r.table), kEditedInPlace);
}

TEST(CdsXml, Read_CharacterCp932LacksBecomesQuestionMarkAndIsReported)
{
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
                             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"City\" fieldtype=\"string\"/>"
                             "<FIELD attrname=\"Wide\" fieldtype=\"string.uni\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
                             "<ROW City=\"東京\" Wide=\"ソ\"/><ROW City=\"Brasília\" Wide=\"&#x1F600;x\"/></ROWDATA></DATAPACKET>";
    const cds::TReadResult r = Read(utf8);
    ASSERT_READ_OK(r);
    // The declaration makes the XML UTF-8 form.
    EXPECT_EQ(r.form, cds::TTableForm::XmlUtf8);
    EXPECT_EQ(r.table.fields[1].kind, TFieldKind::WideString);
    // í and the emoji become ?, each listed once with its row and field.
    EXPECT_EQ(RowsOf(r.table), (TRows{{Sjis("東京"), Sjis("ソ")}, {"Bras?lia", "?x"}}));
    EXPECT_EQ(r.replacedCount, 2u);
    ASSERT_EQ(r.replaced.size(), 2u);
    EXPECT_EQ(r.replaced[0].row, 1u);
    EXPECT_EQ(r.replaced[0].field, 0u);
    EXPECT_EQ(r.replaced[1].field, 1u);

    // The plain form writes such characters as references.
    const cds::TReadResult plain = Read(XmlWithRows("<ROW A=\"Bras&#237;lia\" N=\"1\"/>"));
    ASSERT_READ_OK(plain);
    EXPECT_EQ(plain.table.Cell(0, 0), "Bras?lia");
    EXPECT_EQ(plain.replacedCount, 1u);
}

// ---------------------------------------------------------------------------------------------
// Broken input: every failure has its status and the exact offset.

struct TBrokenCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    TCdsReadStatus status;
    // The byte offset the error must be reported at; Description() must name it too.
    std::uint64_t offset;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const TBrokenCase& c, std::ostream* os) { *os << c.name; }

// Case names become test names, so each must be a valid gtest name.
std::string CaseName(const testing::TestParamInfo<TBrokenCase>& param) { return param.param.name; }

class TCdsBroken : public testing::TestWithParam<TBrokenCase> {};

TEST_P(TCdsBroken, Read_ReportsStatusAndOffset)
{
    const TBrokenCase& c = GetParam();
    const cds::TReadResult r = Read(c.bytes);
    // Status names are compared as strings, so a failure prints readable names.
    EXPECT_EQ(cds::StatusName(r.status), std::string(cds::StatusName(c.status))) << r.Description();
    EXPECT_EQ(r.offset, c.offset) << r.Description();
    EXPECT_FALSE(r.reason.empty());
    // A failed read returns no partial table.
    EXPECT_TRUE(r.table.fields.empty() && r.table.RowCount() == 0);
    EXPECT_NE(r.Description().find(" at offset " + std::to_string(c.offset)), std::string::npos) << r.Description();
}

// Field "A" (string, WIDTH 8) and "N" (int32), one row ("abc", 7). Offsets:
//   0 header, 24 "A" (26 type word, 34 WIDTH), 46 "N" (48 type word), 56 packet parameter count,
//   58 row: 58 status, 59 blank bits, 60 length of "abc", 61 its bytes, 64 N, 68 end.
std::vector<std::uint8_t> BasePacket()
{
    TPacket p;
    p.Header(2, 1).Field("A", 0x00490001, 1).Width(8).Field("N", 0x00010004).U16(0);
    p.U8(0).U8(0).Str("abc").U32(7);
    return p.b;
}

TBrokenCase Binary(const char* name, const std::function<void(TPacket&)>& spoil, TCdsReadStatus status, std::uint64_t offset)
{
    // Starts from a fresh copy of the good packet, so each case spoils only its own bytes.
    TPacket p{BasePacket()};
    spoil(p);
    return {name, p.b, status, offset};
}

// 64 fields and 131073 rows of NULL (2.2 MB): 8.4 million values need 67 MB, more than
// TableMemoryLimit allows a file of that size.
TBrokenCase TooManyValues()
{
    TPacket p;
    p.Header(64, 131073);
    for (int i = 0; i < 64; ++i) {
        std::string name = "F"; // appended, not "F" + ...: mingw-w64's GCC 12 warns falsely (-Wrestrict) on that
        name += std::to_string(i);
        p.Field(name, 0x00490001);
    }
    p.U16(0);
    p.b.resize(p.b.size() + 131073u * 17u, 0xFF); // status and 16 bytes of blank bits per row
    // The refusal is reported at the row count at 14, judged from the header counts against the
    // file's size.
    return {"TooManyValues", p.b, TCdsReadStatus::TooLarge, 14};
}

// 40 ADT fields each holding the next, the last holding one int32 field.
TBrokenCase FieldsNestedTooDeep()
{
    TPacket p;
    // 41 columns: the 40 ADT fields and the innermost int32.
    p.Header(41, 0);
    for (int i = 0; i < 40; ++i)
        p.Field("S", 0x010C0001);
    p.Field("I", 0x00010004).U16(0);
    // Each S field takes 10 bytes, so 24 + 320 is the start of the 33rd field, where the nesting
    // is refused.
    return {"FieldsNestedTooDeep", p.b, TCdsReadStatus::Malformed, 24 + 32 * 10};
}

// Keeps only the first `size` bytes of the good packet.
auto CutAt(std::size_t size) { return [size](TPacket& p) { p.b.resize(size); }; }

std::vector<TBrokenCase> BinaryCases()
{
    using S = TCdsReadStatus;
    // A cut is reported at the start of the item it cuts into: cut at 10 gives 8, the header-size
    // word, and cut at 62 gives 61, the string bytes. A length or count that runs past the end is
    // reported where it takes effect, so a 200-byte string gives 61 and 1000 rows give 14.
    return {
        Binary("EmptyFile", CutAt(0), S::NotATable, 0),
        Binary("WrongMagic", [](TPacket& p) { p.b[3] = 0xBE; }, S::NotATable, 0),
        Binary("CutInHeader", CutAt(10), S::Truncated, 8),
        Binary("CutInFieldTypeWord", CutAt(50), S::Truncated, 48),
        Binary("CutInPacketParameterCount", CutAt(57), S::Truncated, 56),
        Binary("CutInStringValue", CutAt(62), S::Truncated, 61),
        Binary("CutInInt32Value", CutAt(66), S::Truncated, 64),
        Binary("NameLengthZero", [](TPacket& p) { p.b[24] = 0; }, S::Malformed, 24),
        Binary("RowCountPastTheEnd", [](TPacket& p) { p.Set32(14, 1000); }, S::Truncated, 14),
        Binary("HugeColumnCount", [](TPacket& p) { p.Set16(12, 0xFFFF); }, S::Truncated, 12),
        Binary("StringLengthPastTheEnd", [](TPacket& p) { p.b[60] = 200; }, S::Truncated, 61),
        Binary("ParameterLengthPastTheEnd", [](TPacket& p) { p.Set32(40, 0x00420004); }, S::Truncated, 48),
        Binary("ArrayFieldType", [](TPacket& p) { p.Set32(26, 0x010D0002); }, S::Unsupported, 26),
        Binary("AdtWithMoreFieldsThanTheHeaderCounts", [](TPacket& p) { p.Set32(26, 0x010C0002); }, S::Malformed, 26),
        Binary("NestedTableWithMoreFieldsThanTheHeaderCounts", [](TPacket& p) { p.Set32(26, 0x040E0005); }, S::Malformed,
               26),
        FieldsNestedTooDeep(),
        Binary("LengthPrefixOfThreeBytes", [](TPacket& p) { p.Set32(26, 0x00490003); }, S::Malformed, 26),
        Binary("HeaderSizeBelow24", [](TPacket& p) { p.Set32(8, 20); }, S::Malformed, 8),
        Binary("HeaderSizePastTheEnd", [](TPacket& p) { p.Set32(8, 5000); }, S::Truncated, 8),
        Binary("NewerVersion", [](TPacket& p) { p.Set16(4, 4); }, S::Unsupported, 4),
        Binary("BytesAfterTheLastRow", [](TPacket& p) { p.U8(0); }, S::Malformed, 68),
        Binary("ChangeLogNamesMissingRecord",
               [](TPacket& p) {
                   // Replaces the zero parameter count at 56 with a CHANGE_LOG of one triple
                   // naming record 5 in a one-row table; the error offset is the first log value,
                   // after the count, name, type word and value count.
                   TPacket tail;
                   tail.U16(1).Name("CHANGE_LOG").U32(0x00820004).U32(3).U32(1).U32(5).U32(8);
                   p.b.erase(p.b.begin() + 56, p.b.begin() + 58);
                   p.b.insert(p.b.begin() + 56, tail.b.begin(), tail.b.end());
               },
               S::Malformed, 56 + 2 + 11 + 4 + 4),
        TooManyValues(),
    };
}

INSTANTIATE_TEST_SUITE_P(Binary, TCdsBroken, testing::ValuesIn(BinaryCases()),
                         CaseName);

// An XML case: `at` is the text at whose start the error is reported ("" for the end).
TBrokenCase Xml(const char* name, const std::string& text, TCdsReadStatus status, const std::string& at)
{
    // An empty `at` expects the error at the end of the text; otherwise the text must hold `at`,
    // or the offset would be npos.
    const std::size_t offset = at.empty() ? text.size() : text.find(at);
    EXPECT_NE(offset, std::string::npos) << name;
    return {name, std::vector<std::uint8_t>(text.begin(), text.end()), status, offset};
}

std::string XmlWithRows(const std::string& rows, const std::string& prolog)
{
    // Two fields, A a string of width 8 and N an int32, so a row can be broken by its values
    // alone; the CdsText tests reuse it.
    return prolog + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"8\"/>"
                    "<FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA>" +
           rows + "</ROWDATA></DATAPACKET>";
}

std::vector<TBrokenCase> XmlCases()
{
    using S = TCdsReadStatus;
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  ";
    // Each case is reported where the trouble starts: the unclosed tag, the quote or bare value of
    // an attribute, the ampersand of a bad reference, or the end when no DATAPACKET comes.
    // DATAPACKET and 63 <a> make 64 levels, so <b> is one too deep.
    return {
        Xml("NoDatapacket", "<?xml version=\"1.0\" standalone=\"yes\"?>  ", S::NotATable, ""),
        Xml("OtherRoot", "<TABLE><ROW A=\"1\"/></TABLE>", S::NotATable, "<TABLE>"),
        Xml("NeitherBinaryNorXml", "TABLE", S::NotATable, "TABLE"),
        Xml("UnclosedElement", "<DATAPACKET><METADATA><FIELDS>", S::Malformed, "<FIELDS>"),
        Xml("TagCutOff", "<DATAPACKET Version=\"2.0\"", S::Malformed, "<DATAPACKET"),
        Xml("AttributeValueNotClosed", XmlWithRows("<ROW A=\"x/>"), S::Malformed, "\"x/>"),
        Xml("AttributeValueNotQuoted", XmlWithRows("<ROW A=x/>"), S::Malformed, "x/>"),
        Xml("MismatchedClosingTag", "<DATAPACKET><METADATA></DATAPACKET>", S::Malformed, "</DATAPACKET>"),
        Xml("CommentNotClosed", "<DATAPACKET><!-- <ROW/>", S::Malformed, "<!--"),
        Xml("UnknownEntity", XmlWithRows("<ROW A=\"x&nbsp;\"/>"), S::Malformed, "&nbsp;"),
        Xml("AmpersandWithoutReference", XmlWithRows("<ROW A=\"R&D\"/>"), S::Malformed, "&D"),
        Xml("SurrogateCharacterReference", XmlWithRows("<ROW A=\"&#xD800;\"/>"), S::Malformed, "&#xD800;"),
        Xml("Int32NotANumber", XmlWithRows("<ROW A=\"a\" N=\"12a\"/>"), S::Malformed, "12a"),
        Xml("Int32OutOfRange", XmlWithRows("<ROW N=\"2147483648\"/>"), S::Malformed, "2147483648"),
        Xml("RowStateNotANumber", XmlWithRows("<ROW RowState=\"x\"/>"), S::Malformed, "x\"/>"),
        Xml("RowDataBeforeMetadata", "<DATAPACKET><ROWDATA><ROW A=\"1\"/></ROWDATA><METADATA/></DATAPACKET>", S::Malformed,
            "<ROWDATA>"),
        Xml("RowOutsideRowData", "<DATAPACKET><ROW A=\"1\"/><METADATA/></DATAPACKET>", S::Malformed, "<ROW"),
        Xml("NoMetadata", "<DATAPACKET></DATAPACKET>", S::Malformed, "</DATAPACKET>"),
        Xml("ElementAfterDatapacket", XmlWithRows("") + "<ROW/>", S::Malformed, "<ROW/>"),
        Xml("FieldWithoutAttrname", "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/>", S::Malformed, "<FIELD "),
        Xml("ElementsNestedDeeperThan64", [] { std::string s = "<DATAPACKET>"; for (int i = 0; i < 63; ++i) s += "<a>"; return s + "<b>"; }(),
            S::Malformed, "<b>"),
        Xml("NestedField",
            "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"nested\"><FIELDS/></FIELD></FIELDS>"
            "</METADATA></DATAPACKET>",
            S::Unsupported, "nested"),
    };
}

INSTANTIATE_TEST_SUITE_P(Xml, TCdsBroken, testing::ValuesIn(XmlCases()),
                         CaseName);

// ---------------------------------------------------------------------------------------------
// Files

class TCdsFile : public testing::Test {
protected:
    void SetUp() override
    {
        // One folder per test, named after it, emptied before and after the test.
        dir_ = std::filesystem::temp_directory_path() /
               ("hg_cds_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(TCdsFile, ReadTableFile_RefusesWhatIsNotAReadableTableFile)
{
    // A missing path and a folder both give IoError.
    EXPECT_EQ(cds::ReadTableFile((dir_ / "missing.cds").string()).status, TCdsReadStatus::IoError);
    EXPECT_EQ(cds::ReadTableFile(dir_.string()).status, TCdsReadStatus::IoError);

    const std::filesystem::path big = dir_ / "big.cds";
    // The first 58 bytes of a good packet, up to its row; the resize makes the file one byte over
    // kMaxFileSize, so the size alone must refuse it.
    std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(BasePacket().data()), 58);
    std::filesystem::resize_file(big, cds::kMaxFileSize + 1); // sparse: costs no disk space
    const cds::TReadResult tooLarge = cds::ReadTableFile(big.string());
    EXPECT_EQ(tooLarge.status, TCdsReadStatus::TooLarge) << tooLarge.Description();

#ifndef _WIN32
    const std::filesystem::path fifo = dir_ / "fifo.cds";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cds::ReadTableFile(fifo.string()).status, TCdsReadStatus::IoError) << "a FIFO is refused, not waited on";
#endif
}

TEST_F(TCdsFile, ReadTableFile_ReadsABinaryTableWithoutChangingIt)
{
    const std::filesystem::path file = dir_ / "t.cds";
    const std::vector<std::uint8_t> bytes = BasePacket();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The write time before reading, to show the read leaves the file untouched.
    const auto before = std::filesystem::last_write_time(file);
    const cds::TReadResult r = cds::ReadTableFile(file.string());
    ASSERT_READ_OK(r);
    EXPECT_EQ(RowsOf(r.table), (TRows{{"abc", "7"}}));
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

} // namespace

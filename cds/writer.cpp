// The writer: the binary form of a flat table of string and int32 fields, as the runtime writes
// one after merging its change log.
#include "cds.h"

#include "decimal.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hg::cds {

namespace {

constexpr std::uint32_t kMagic = 0xBDE01996u;
// Bytes of the fixed header that WriteMetadata writes: 4 magic, 2 + 2, 4 header size, 2 field
// count, 4 row count, 4 properties, 2 data offset. That totals 24, with properties at 18 and the
// data offset at 22.
constexpr std::size_t kHeaderSize = 24;
constexpr std::uint32_t kWordInt32 = 0x00010004u;
constexpr std::uint32_t kWordUint16 = 0x00020002u;
constexpr std::uint32_t kWordZString1 = 0x00490001u;
constexpr std::uint32_t kWordZString2 = 0x00490002u;

std::string Num(std::uint64_t v) { return std::to_string(v); }

std::string FieldLabel(std::size_t index, const std::string& name)
{
    return "field " + Num(index + 1) + " \"" + name + "\"";
}

// ---------------------------------------------------------------------------------------------
// Writer helpers

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Little-endian, like every number of the binary form: 0x1234 is written 34 12.
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Overwrites bytes already written, for values known only once the metadata is complete.
void Patch16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = std::uint8_t(v & 0xFF);
    out[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}

void Patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    Patch16(out, at, v & 0xFFFF);
    Patch16(out, at + 2, v >> 16);
}

void PutBytes(std::vector<std::uint8_t>& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

std::optional<std::int32_t> ParseInt32(std::string_view s)
{
    return base::ParseDecimal<std::int32_t>(s); // decimal int32 text as the reader gives it: no plus sign
}

// Refuses a table that the binary form cannot hold.
void CheckFields(const TTableData& table)
{
    const std::size_t n = table.fields.size();
    // The field count is written in 16 bits and the row count in 32.
    if (n > 0xFFFF)
        throw std::invalid_argument("a table holds at most 65535 fields");
    if (table.rows.size() > 0xFFFFFFFFu)
        throw std::invalid_argument("too many rows");
    for (std::size_t f = 0; f < n; ++f) {
        const TFieldDef& field = table.fields[f];
        // The name's length is written in one byte.
        if (field.name.empty() || field.name.size() > 31)
            throw std::invalid_argument(FieldLabel(f, field.name) + ": a field name takes 1 to 31 bytes");
        if (field.kind == TFieldKind::String) {
            // The width goes into the WIDTH property as a 16-bit value.
            if (field.width < 1 || field.width > 0xFFFF)
                throw std::invalid_argument(FieldLabel(f, field.name) + ": a string field's width is 1 to 65535 bytes");
        } else if (field.kind != TFieldKind::Int32) {
            throw std::invalid_argument(FieldLabel(f, field.name) + ": only string and int32 fields can be written");
        }
    }
}

// The header, the field descriptors and the packet parameters.
std::vector<std::uint8_t> WriteMetadata(const TTableData& table)
{
    const std::size_t n = table.fields.size();
    std::vector<std::uint8_t> out;
    // The properties word and the data offset are written as 0 and patched below, once the
    // metadata's length is known.
    Put32(out, kMagic);
    Put16(out, 1);
    Put16(out, 0);
    Put32(out, kHeaderSize);
    Put16(out, static_cast<std::uint32_t>(n));
    Put32(out, static_cast<std::uint32_t>(table.rows.size()));
    Put32(out, 0); // properties, set below
    Put16(out, 0); // data offset, set below

    // Each descriptor is: a length byte and the name, the type word, then two 16-bit values, the
    // second being the number of properties that follow. That is 0 for int32, and 1 for a string,
    // whose WIDTH property has a length byte, a name, a type word and a 16-bit value.
    for (const TFieldDef& field : table.fields) {
        out.push_back(static_cast<std::uint8_t>(field.name.size()));
        PutBytes(out, field.name);
        if (field.kind == TFieldKind::Int32) {
            Put32(out, kWordInt32);
            Put16(out, 0);
            Put16(out, 0);
        } else {
            // A width of 253 or less takes the type word whose values carry a one-byte length,
            // matching PutValue.
            Put32(out, field.width <= 253 ? kWordZString1 : kWordZString2);
            Put16(out, 0);
            Put16(out, 1);
            out.push_back(5);
            PutBytes(out, "WIDTH");
            Put32(out, kWordUint16);
            Put16(out, static_cast<std::uint32_t>(field.width));
        }
    }
    Put16(out, 1); // packet parameters: the Japanese locale
    out.push_back(4);
    PutBytes(out, "LCID");
    Put32(out, kWordInt32);
    Put32(out, 1041);

    const std::size_t dataOffset = out.size();
    // The data offset has only 16 bits. When the metadata is longer, the properties word gets 1
    // instead of 3 and the offset stays 0.
    if (dataOffset <= 0xFFFF) {
        Patch32(out, 18, 3);
        Patch16(out, 22, static_cast<std::uint32_t>(dataOffset));
    } else {
        Patch32(out, 18, 1);
    }
    return out;
}

// One present value of row `r`, field `f`.
void PutValue(std::vector<std::uint8_t>& out, std::size_t r, std::size_t f, const TFieldDef& field, const std::string& v)
{
    auto where = [&] { return "row " + Num(r + 1) + " " + FieldLabel(f, field.name); };
    if (field.kind == TFieldKind::Int32) {
        const auto number = ParseInt32(v);
        if (!number)
            throw std::invalid_argument(where() + ": \"" + v + "\" is not an int32");
        // Stored as the two's-complement bit pattern of the parsed value.
        Put32(out, static_cast<std::uint32_t>(*number));
        return;
    }
    // The width counts bytes, not characters.
    if (v.size() > std::size_t(field.width))
        throw std::invalid_argument(where() + ": " + Num(v.size()) + " bytes exceed the width " +
                                    Num(std::uint64_t(field.width)));
    if (v.find('\0') != std::string::npos)
        throw std::invalid_argument(where() + ": a zero byte in a string");
    // The runtime writes "" as one zero byte, which readers take as an empty C string.
    const std::string_view stored = v.empty() ? std::string_view("\0", 1) : std::string_view(v);
    // A value never exceeds the width, so with a width of 253 or less its length, including the
    // one-byte empty form, always fits one byte.
    if (field.width <= 253)
        out.push_back(static_cast<std::uint8_t>(stored.size()));
    else
        Put16(out, static_cast<std::uint32_t>(stored.size()));
    PutBytes(out, stored);
}

} // namespace

std::vector<std::uint8_t> WriteBinary(const TTableData& table)
{
    // Every field is checked before anything is written. A bad row still throws part-way through,
    // and the partial buffer goes with the exception.
    CheckFields(table);
    const std::size_t n = table.fields.size();
    std::vector<std::uint8_t> out = WriteMetadata(table);
    // Two bitmap bits per field, four fields per byte: 5 fields take (5 + 3) / 4 = 2 bytes.
    const std::size_t bitmapBytes = (n + 3) / 4;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<TValue>& row = table.rows[r];
        if (row.size() != n)
            throw std::invalid_argument("row " + Num(r + 1) + " has " + Num(row.size()) + " values for " + Num(n) + " fields");
        // A status byte with none of the status bits set, so a reader keeps the row as current.
        out.push_back(0);
        const std::size_t bitmapAt = out.size();
        // The bitmap is reserved ahead of the row's values and filled in place as NULL fields are
        // met. A present field leaves its two bits at 0.
        out.resize(out.size() + bitmapBytes, 0);
        for (std::size_t f = 0; f < n; ++f) {
            // A NULL field sets the low bit of its pair: field 6 sets bit (6 % 4) * 2 = 4 of
            // bitmap byte 6 / 4 = 1.
            if (row[f])
                PutValue(out, r, f, table.fields[f], *row[f]);
            else
                out[bitmapAt + f / 4] = std::uint8_t(out[bitmapAt + f / 4] | (1u << ((f % 4) * 2)));
        }
    }
    return out;
}

} // namespace hg::cds

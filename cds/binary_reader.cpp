// The binary packet: header, field descriptors, packet parameters, rows.
#include "reader.h"

#include "cp932.h"
#include "utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace hg::cds::detail {

namespace {

using base::AppendUtf16LeAsUtf8;
using base::IsAscii;
using base::IsUtf8;
using Cp932Encoder = base::cp932::TEncoder;

// ---------------------------------------------------------------------------------------------
// The 32-bit type word of field descriptors and parameters

constexpr std::size_t kHeaderSize = 24;

constexpr std::uint32_t kSizeMask = 0x0000FFFFu;   // value size, prefix width or child count
constexpr std::uint32_t kBaseMask = 0x003F0000u;   // base type code
constexpr std::uint32_t kVarying = 0x00400000u;    // length-prefixed value
constexpr std::uint32_t kArray = 0x00800000u;      // u32 count, then count elements of `size`
constexpr std::uint32_t kComposite = 0x07000000u;  // pseudo field, compressed array, embedded table

enum TBaseType : std::uint32_t {
    kTypeUnknown = 0, kTypeInt = 1, kTypeUint = 2, kTypeBool = 3, kTypeFloat = 4, kTypeBcd = 5, kTypeDate = 6,
    kTypeTime = 7, kTypeTimestamp = 8, kTypeZString = 9, kTypeUnicode = 10, kTypeBytes = 11, kTypeAdt = 12,
    kTypeArray = 13, kTypeNested = 14, kTypeRef = 15, kTypeSqlTimestamp = 17, kTypeFmtBcd = 18, kTypeSingle = 27, kTypeDateTimeOffset = 36,
};

constexpr std::uint32_t BaseOf(std::uint32_t word) { return (word & kBaseMask) >> 16; }
constexpr std::uint32_t SizeOf(std::uint32_t word) { return word & kSizeMask; }

bool IsComposite(std::uint32_t word)
{
    const std::uint32_t base = BaseOf(word);
    return (word & kComposite) != 0 || (base >= kTypeAdt && base <= kTypeRef);
}

// Blank bits of one field in a row.
constexpr unsigned kBlankNull = 1;
constexpr unsigned kBlankNotChanged = 2;

// ---------------------------------------------------------------------------------------------
// Bytes in memory, read little-endian. `what` is a callable giving the name of the item being
// read; it is only called when reading fails.

class TByteReader {
public:
    TByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Pos() const { return pos_; }
    std::size_t Remaining() const { return size_ - pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }

    template <class What>
    void Need(std::uint64_t n, const What& what) const
    {
        if (n > Remaining())
            Fail(TCdsReadStatus::Truncated,
                 "the file ends inside " + what() + " (" + Num(n) + " bytes needed, " + Num(Remaining()) + " left)",
                 pos_);
    }
    template <class What>
    std::uint64_t Uint(std::size_t width, const What& what)
    {
        Need(width, what);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v |= std::uint64_t(data_[pos_ + i]) << (8 * i);
        pos_ += width;
        return v;
    }
    template <class What> std::uint8_t U8(const What& what) { return static_cast<std::uint8_t>(Uint(1, what)); }
    template <class What> std::uint16_t U16(const What& what) { return static_cast<std::uint16_t>(Uint(2, what)); }
    template <class What> std::uint32_t U32(const What& what) { return static_cast<std::uint32_t>(Uint(4, what)); }
    template <class What>
    std::string_view Bytes(std::uint64_t n, const What& what)
    {
        Need(n, what);
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::uint64_t LittleEndian(std::string_view bytes)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return v;
}

std::string_view CutAtNul(std::string_view s)
{
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// A field name as stored in a binary packet: newer writers put UTF-8 there, older ones the
// ANSI code page. Strict UTF-8 is taken as such and converted, a character the table's code page
// lacks becoming "?" (`replaced` is set); half-width katakana names can pass for UTF-8 by
// accident, full-width ones never do. Anything else is in the table's code page already.
std::string DecodeBinaryName(std::string_view raw, Cp932Encoder& encoder, bool& replaced)
{
    if (IsAscii(raw) || !IsUtf8(raw))
        return std::string(raw);
    std::string converted;
    replaced = encoder.AppendLossy(converted, raw) != 0 || replaced;
    return converted;
}

// One value encoded by the rule shared by parameters and record values: an array is a u32
// count and count elements of `size` bytes; a varying value is a length prefix of `size` bytes
// and that many bytes; anything else is `size` bytes. A 4-byte prefix with bit 31 set is a
// delayed blob: no bytes follow.
struct TEncodedValue {
    std::size_t offset = 0; // of the value's bytes (after count or prefix)
    std::string_view bytes;
    bool delayed = false;
};

template <class What>
TEncodedValue ReadEncoded(TByteReader& r, std::uint32_t word, const What& what)
{
    const std::uint32_t size = SizeOf(word);
    TEncodedValue v;
    std::uint64_t length = size;
    if (word & kArray) {
        const std::uint32_t count = r.U32([&] { return what() + " element count"; });
        length = std::uint64_t(count) * size;
    } else if (word & kVarying) {
        const std::size_t prefixAt = r.Pos();
        if (size != 1 && size != 2 && size != 4)
            Fail(TCdsReadStatus::Malformed, what() + " has a length prefix of " + Num(size) + " bytes (1, 2 or 4 expected)",
                 prefixAt);
        length = r.Uint(size, [&] { return what() + " length"; });
        if (size == 4 && (length & 0x80000000u)) {
            v.offset = r.Pos();
            v.delayed = true;
            return v;
        }
    }
    v.offset = r.Pos();
    v.bytes = r.Bytes(length, what);
    return v;
}

// ---------------------------------------------------------------------------------------------
// Values as text, in the form the XML packet writes them

// How the values of one field become text.
enum class TRender {
    String, Wide, Int, Uint, Bool, Float, Date, Time, Timestamp, Bcd, SqlTimestamp, DateTimeOffset, TextMemo,
    WideMemo, Base64
};

void AppendNumber(std::string& out, auto v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void AppendDigits(std::string& out, std::int64_t v, int width)
{
    char buf[24];
    int n = 0;
    std::uint64_t u = v < 0 ? 0 : std::uint64_t(v);
    do {
        buf[n++] = char('0' + u % 10);
        u /= 10;
    } while (u != 0 || n < width);
    while (n > 0)
        out += buf[--n];
}

// Proleptic Gregorian date of a day number where 1 is 0001-01-01 (H. Hinnant's civil_from_days).
void AppendDate(std::string& out, std::int64_t ordinal)
{
    const std::int64_t z = ordinal - 719163 + 719468; // days since 0000-03-01
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    if (y < 0)
        out += '-';
    AppendDigits(out, y < 0 ? -y : y, 4);
    AppendDigits(out, m, 2);
    AppendDigits(out, d, 2);
}

void AppendTime(std::string& out, std::int64_t ms)
{
    AppendDigits(out, ms / 3600000, 2);
    out += ':';
    AppendDigits(out, ms / 60000 % 60, 2);
    out += ':';
    AppendDigits(out, ms / 1000 % 60, 2);
    AppendDigits(out, ms % 1000, 3);
}

std::int64_t Signed(std::string_view bytes)
{
    const std::uint64_t v = LittleEndian(bytes);
    const unsigned bits = unsigned(bytes.size() * 8);
    if (bits >= 64 || bits == 0)
        return static_cast<std::int64_t>(v);
    const std::uint64_t sign = std::uint64_t(1) << (bits - 1);
    return static_cast<std::int64_t>((v ^ sign) - sign);
}

double Double(std::string_view bytes)
{
    const std::uint64_t v = LittleEndian(bytes);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

// The 80-bit extended format: sign and 15-bit exponent, then a 64-bit mantissa with its
// integer bit.
double Extended(std::string_view bytes)
{
    const std::uint64_t mantissa = LittleEndian(bytes.substr(0, 8));
    const unsigned top = unsigned(LittleEndian(bytes.substr(8, 2)));
    const int exponent = int(top & 0x7FFF);
    const double sign = (top & 0x8000) ? -1.0 : 1.0;
    if (exponent == 0x7FFF)
        return mantissa << 1 ? std::numeric_limits<double>::quiet_NaN() : sign * std::numeric_limits<double>::infinity();
    return sign * std::ldexp(double(mantissa), exponent - 16383 - 63);
}

// A double as the XML packet writes it: 15 significant digits at most, trailing zeros dropped.
// That is the shortest text that reads back to the same double whenever one of 15 digits or
// fewer exists (a double keeps 15 decimal digits), and the neighbour of a value typed as 134.85
// still gives "134.85", as in the XML twin of the same table.
void AppendFloat(std::string& out, double v)
{
    if (std::isnan(v)) {
        out += "NAN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-INF" : "INF";
        return;
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    out.append(buf, res.ptr);
}

// Delphi's TBcd: precision (digits), sign bit and decimal places, then the digits as nibbles,
// the first in the high half of the first byte. False when the bytes are no such value.
bool AppendBcd(std::string& out, std::string_view bytes)
{
    if (bytes.size() < 2)
        return false;
    const unsigned precision = static_cast<unsigned char>(bytes[0]);
    const unsigned flags = static_cast<unsigned char>(bytes[1]);
    const unsigned places = flags & 0x3F;
    if (precision > (bytes.size() - 2) * 2 || places > precision)
        return false;
    std::string digits;
    for (unsigned i = 0; i < precision; ++i) {
        const unsigned byte = static_cast<unsigned char>(bytes[2 + i / 2]);
        const unsigned nibble = i % 2 ? byte & 0x0F : byte >> 4;
        if (nibble > 9)
            return false;
        digits += char('0' + nibble);
    }
    std::string whole = digits.substr(0, precision - places);
    std::string fraction = digits.substr(precision - places);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    const bool zero = whole.empty() && fraction.empty();
    if ((flags & 0x80) && !zero)
        out += '-';
    out += whole.empty() ? "0" : whole;
    if (!fraction.empty())
        out += '.' + fraction;
    return true;
}

void AppendBase64(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v = (std::uint32_t(p[i]) << 16) | (two ? std::uint32_t(p[i + 1]) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// An SQL timestamp: year, month, day, hour, minute, second (16 bits each), milliseconds (32).
void AppendSqlTimestamp(std::string& out, std::string_view b)
{
    auto u16 = [&](std::size_t at) { return std::int64_t(LittleEndian(b.substr(at, 2))); };
    const std::int64_t year = Signed(b.substr(0, 2));
    if (year < 0)
        out += '-';
    AppendDigits(out, year < 0 ? -year : year, 4);
    AppendDigits(out, u16(2), 2);
    AppendDigits(out, u16(4), 2);
    out += 'T';
    AppendDigits(out, u16(6), 2);
    out += ':';
    AppendDigits(out, u16(8), 2);
    out += ':';
    AppendDigits(out, u16(10), 2);
    AppendDigits(out, std::int64_t(LittleEndian(b.substr(12, 4))), 3);
}

// What a descriptor describes: a field with values, an ADT whose `children` fields follow it in
// the same row, or a nested table whose `children` fields make rows of their own.
enum class TShape { Value, Adt, Nested };

struct TFieldReader {
    TFieldDef def;
    TRender render = TRender::Base64;
    TShape shape = TShape::Value;
    std::uint32_t children = 0;
    bool nameReplaced = false; // the UTF-8 name held characters the code page lacks
    std::size_t typeAt = 0;    // offset of the type word
};

// The text of one present value; false when the bytes do not fit the type (the caller then
// stores them in base64). Longer than most functions here: one short case for each rendering,
// kept in one switch so that the renderings read as one table.
bool AppendValue(std::string& out, TRender render, std::string_view b)
{
    const std::size_t n = b.size();
    switch (render) {
    case TRender::Int:
        if (n == 0 || n > 8)
            return false;
        AppendNumber(out, Signed(b));
        return true;
    case TRender::Uint:
        if (n == 0 || n > 8)
            return false;
        AppendNumber(out, LittleEndian(b));
        return true;
    case TRender::Bool:
        out += LittleEndian(b) != 0 ? "TRUE" : "FALSE";
        return true;
    case TRender::Float:
        if (n == 8)
            AppendFloat(out, Double(b));
        else if (n == 4) {
            const auto bits = static_cast<std::uint32_t>(LittleEndian(b));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            if (std::isnan(f) || std::isinf(f))
                AppendFloat(out, double(f));
            else
                AppendNumber(out, f);
        } else if (n == 10)
            AppendFloat(out, Extended(b));
        else
            return false;
        return true;
    case TRender::Date:
        if (n != 4)
            return false;
        AppendDate(out, Signed(b));
        return true;
    case TRender::Time: {
        if (n != 4)
            return false;
        const std::int64_t ms = Signed(b);
        if (ms < 0 || ms >= 86400000)
            return false;
        AppendTime(out, ms);
        return true;
    }
    case TRender::Timestamp: {
        if (n != 8)
            return false;
        const double ms = Double(b);
        if (!(std::fabs(ms) < 1e17))
            return false;
        const std::int64_t total = std::llround(ms);
        const std::int64_t day = total >= 0 ? total / 86400000 : -((-total + 86399999) / 86400000);
        const std::int64_t rest = total - day * 86400000;
        AppendDate(out, day);
        if (rest != 0) {
            out += 'T';
            AppendTime(out, rest);
        }
        return true;
    }
    case TRender::Bcd:
        return AppendBcd(out, b);
    case TRender::SqlTimestamp:
        if (n != 16)
            return false;
        AppendSqlTimestamp(out, b);
        return true;
    case TRender::DateTimeOffset: {
        if (n != 20)
            return false;
        AppendSqlTimestamp(out, b);
        const std::int64_t hours = Signed(b.substr(16, 2));
        const std::int64_t minutes = Signed(b.substr(18, 2));
        const bool negative = hours < 0 || minutes < 0;
        out += negative ? '-' : '+';
        AppendDigits(out, hours < 0 ? -hours : hours, 2);
        out += ':';
        AppendDigits(out, minutes < 0 ? -minutes : minutes, 2);
        return true;
    }
    case TRender::Base64:
        AppendBase64(out, b);
        return true;
    case TRender::String:
    case TRender::TextMemo:
    case TRender::Wide:
    case TRender::WideMemo:
        break; // handled by the caller
    }
    return false;
}

// The longest text a fixed-size value of `size` bytes can give (its base64 included, which
// stands in for bytes that do not fit their type).
std::uint64_t MaxText(TRender render, std::uint64_t size)
{
    const std::uint64_t base64 = (size + 2) / 3 * 4;
    std::uint64_t text = 0;
    switch (render) {
    case TRender::Int:
    case TRender::Uint:
    case TRender::Bool:
    case TRender::Float:
    case TRender::Date:
    case TRender::Time: text = 24; break;
    case TRender::Timestamp:
    case TRender::SqlTimestamp: text = 40; break;
    case TRender::DateTimeOffset: text = 48; break;
    case TRender::Bcd: text = 2 * size + 4; break;
    case TRender::String:
    case TRender::TextMemo: text = size; break;
    case TRender::Wide:
    case TRender::WideMemo: text = size + size / 2 + 4; break;
    case TRender::Base64: break;
    }
    return std::max(text, base64);
}

// ---------------------------------------------------------------------------------------------
// Descriptors and parameters

struct TParam {
    std::string_view name;
    std::uint32_t word = 0;
    TEncodedValue value;
};

template <class What>
TParam ReadParam(TByteReader& r, const What& what)
{
    TParam p;
    const std::size_t at = r.Pos();
    const std::uint8_t len = r.U8([&] { return what() + " name length"; });
    if (len == 0)
        Fail(TCdsReadStatus::Malformed, what() + " has a name of length 0", at);
    p.name = r.Bytes(len, [&] { return what() + " name"; });
    auto named = [&] { return what() + " \"" + Printable(p.name) + "\""; };
    p.word = r.U32([&] { return named() + " type word"; });
    if (IsComposite(p.word))
        Fail(TCdsReadStatus::Unsupported, named() + " has the composite type " + Hex32(p.word), r.Pos() - 4);
    p.value = ReadEncoded(r, p.word, named);
    return p;
}

bool IsPlainNumber(std::uint32_t word)
{
    const std::uint32_t base = BaseOf(word);
    const std::uint32_t size = SizeOf(word);
    return (base == kTypeInt || base == kTypeUint) && (word & (kVarying | kArray)) == 0 &&
           (size == 1 || size == 2 || size == 4);
}

// The field's kind, width and how its values are written, from its type word.
void SetKindAndRender(TFieldReader& reader, std::uint32_t word)
{
    const std::uint32_t size = SizeOf(word);
    const std::uint32_t base = BaseOf(word);
    const bool scalar = !(word & kArray);
    const bool fixed = !(word & (kVarying | kArray));
    reader.def.kind = TFieldKind::Other;
    reader.def.width = std::int32_t(size);
    if (base == kTypeZString && scalar) {
        reader.def.kind = TFieldKind::String;
        reader.def.width = (word & kVarying) ? 0 : std::int32_t(size);
        reader.render = TRender::String;
    } else if (base == kTypeUnicode && scalar) {
        reader.def.kind = TFieldKind::WideString;
        reader.def.width = (word & kVarying) ? 0 : std::int32_t(size);
        reader.render = TRender::Wide;
    } else if (base == kTypeInt && fixed && (size == 4 || size == 2)) {
        reader.def.kind = size == 4 ? TFieldKind::Int32 : TFieldKind::Int16;
        reader.render = TRender::Int;
    } else if (!fixed) {
        reader.render = TRender::Base64; // varying or array values of other types: their bytes
    } else {
        switch (base) {
        case kTypeInt: reader.render = TRender::Int; break;
        case kTypeUint: reader.render = TRender::Uint; break;
        case kTypeBool: reader.render = TRender::Bool; break;
        case kTypeFloat:
        case kTypeSingle: reader.render = TRender::Float; break;
        case kTypeDate: reader.render = TRender::Date; break;
        case kTypeTime: reader.render = TRender::Time; break;
        case kTypeTimestamp: reader.render = TRender::Timestamp; break;
        case kTypeBcd:
        case kTypeFmtBcd: reader.render = TRender::Bcd; break;
        case kTypeSqlTimestamp: reader.render = TRender::SqlTimestamp; break;
        case kTypeDateTimeOffset: reader.render = TRender::DateTimeOffset; break;
        default: reader.render = TRender::Base64; break;
        }
    }
}

// One field descriptor and its parameters, in the order the file holds them.
TFieldReader ReadField(TByteReader& r, std::size_t index, Cp932Encoder& encoder)
{
    const std::size_t at = r.Pos();
    auto numbered = [&] { return "field " + Num(index + 1); };
    const std::uint8_t len = r.U8([&] { return numbered() + " name length"; });
    if (len == 0)
        Fail(TCdsReadStatus::Malformed, numbered() + " has a name of length 0", at);
    TFieldReader reader;
    TFieldDef& field = reader.def;
    field.name = DecodeBinaryName(r.Bytes(len, [&] { return numbered() + " name"; }), encoder, reader.nameReplaced);
    auto label = [&] { return FieldLabel(index, field.name); };

    const std::size_t typeAt = r.Pos();
    reader.typeAt = typeAt;
    const std::uint32_t word = r.U32([&] { return label() + " type word"; });
    (void)r.U16([&] { return label() + " attributes"; });
    const std::uint16_t paramCount = r.U16([&] { return label() + " parameter count"; });
    field.typeWord = word;
    const std::uint32_t size = SizeOf(word);
    if (BaseOf(word) == kTypeAdt || BaseOf(word) == kTypeNested) {
        reader.shape = BaseOf(word) == kTypeAdt ? TShape::Adt : TShape::Nested;
        reader.children = size;
    } else if (IsComposite(word)) {
        Fail(TCdsReadStatus::Unsupported,
             label() + " has the composite type " + Hex32(word) + " (array and reference fields are not supported)",
             typeAt);
    }
    if (reader.shape == TShape::Value && (word & kVarying) && !(word & kArray) && size != 1 && size != 2 && size != 4)
        Fail(TCdsReadStatus::Malformed, label() + " has a length prefix of " + Num(size) + " bytes (1, 2 or 4 expected)", typeAt);

    SetKindAndRender(reader, word);
    const std::uint32_t base = BaseOf(word);

    std::string nameParam;
    bool hasNameParam = false, nameReplaced = false;
    for (std::uint16_t k = 0; k < paramCount; ++k) {
        const TParam p = ReadParam(r, [&] { return label() + " parameter " + Num(k + 1); });
        if (p.name == "WIDTH" && IsPlainNumber(p.word)) {
            field.width = std::int32_t(std::min<std::uint64_t>(LittleEndian(p.value.bytes), 0x7FFFFFFF));
        } else if (p.name == "FIELDNAME" && !(p.word & kArray)) {
            if (BaseOf(p.word) == kTypeZString) {
                nameReplaced = false;
                nameParam = DecodeBinaryName(CutAtNul(p.value.bytes), encoder, nameReplaced);
                hasNameParam = true;
            } else if (BaseOf(p.word) == kTypeUnicode) {
                std::string utf8;
                AppendUtf16LeAsUtf8(utf8, p.value.bytes);
                nameReplaced = false;
                nameParam = DecodeBinaryName(utf8, encoder, nameReplaced);
                hasNameParam = true;
            }
        } else if (p.name == "SUBTYPE" && BaseOf(p.word) == kTypeZString && base == kTypeBytes) {
            // Memos hold text: as stored (Text) or UTF-16 (WideText).
            const std::string_view subtype = CutAtNul(p.value.bytes);
            if (subtype == "Text" || subtype == "HMemo")
                reader.render = TRender::TextMemo;
            else if (subtype == "WideText")
                reader.render = TRender::WideMemo;
        }
    }
    // The descriptor holds at most 31 bytes of the name; FIELDNAME carries it whole.
    if (hasNameParam && !nameParam.empty()) {
        field.name = std::move(nameParam);
        reader.nameReplaced = nameReplaced;
    }
    return reader;
}

// ---------------------------------------------------------------------------------------------
// The tree of descriptors

// ADT and nested table fields may hold more of their kind; a table file needs a few levels.
constexpr unsigned kMaxFieldDepth = 32;

// One descriptor's part in a row of its level.
struct TColumn {
    TShape shape = TShape::Value;
    std::uint32_t typeWord = 0;
    TRender render = TRender::Base64;
    std::size_t field = 0;   // Value, top level: the table's field
    std::size_t level = 0;   // Nested: the level of its rows
    std::size_t skipped = 0; // Nested, top level: its entry in TRawTable::skipped
    std::string name;        // Nested: its name, for messages
};

// The fields whose values share one row: the table's own, or a nested table's.
struct TLevel {
    std::vector<TColumn> columns;
};

// Reads the descriptors depth first. An ADT's fields follow it and belong to its level, named
// "ADT.FIELD"; a nested table's fields follow it too, then the parameters of its level.
struct TDescriptors {
    TDescriptors(TByteReader& reader, Cp932Encoder& enc, TRawTable& table, std::size_t count)
        : r(reader), encoder(enc), raw(table), total(count)
    {
        levels.emplace_back();
    }

    void Read(std::size_t level, const std::string& prefix, unsigned depth)
    {
        const std::size_t index = read++;
        const std::size_t at = r.Pos();
        TFieldReader field = ReadField(r, index, encoder);
        auto label = [&] { return FieldLabel(index, field.def.name); };
        TColumn column;
        column.shape = field.shape;
        column.typeWord = field.def.typeWord;
        column.render = field.render;
        std::string name = prefix + field.def.name;
        if (field.shape != TShape::Value) {
            if (depth >= kMaxFieldDepth)
                Fail(TCdsReadStatus::Malformed, label() + " lies deeper than " + Num(kMaxFieldDepth) + " levels of ADT and nested table fields", at);
            if (field.children > total - read)
                Fail(TCdsReadStatus::Malformed,
                     label() + " has " + Num(field.children) + " fields of its own, more than the " + Num(total - read) +
                         " that the header's column count leaves",
                     field.typeAt);
        }
        switch (field.shape) {
        case TShape::Value:
            if (level == 0) {
                column.field = raw.fields.size();
                if (field.nameReplaced)
                    raw.NoteReplaced(TValuePosition::kName, column.field);
                field.def.name = std::move(name);
                raw.fields.push_back(std::move(field.def));
            }
            levels[level].columns.push_back(std::move(column));
            break;
        case TShape::Adt:
            levels[level].columns.push_back(std::move(column));
            for (std::uint32_t k = 0; k < field.children; ++k)
                Read(level, name + ".", depth + 1);
            break;
        case TShape::Nested: {
            column.level = levels.size();
            levels.emplace_back();
            if (level == 0) {
                column.skipped = raw.skipped.size();
                raw.skipped.push_back({name, 0});
            }
            column.name = name;
            const std::size_t child = column.level;
            levels[level].columns.push_back(std::move(column));
            for (std::uint32_t k = 0; k < field.children; ++k)
                Read(child, "", depth + 1);
            const std::uint16_t params = r.U16([&] { return "the parameter count of nested table \"" + Printable(name) + "\""; });
            for (std::uint16_t k = 0; k < params; ++k)
                (void)ReadParam(r, [&] { return "parameter " + Num(k + 1) + " of nested table \"" + Printable(name) + "\""; });
            break;
        }
        }
    }

    TByteReader& r;
    Cp932Encoder& encoder;
    TRawTable& raw;
    std::size_t total;
    std::size_t read = 0;
    std::vector<TLevel> levels;
};

// Passes over the rows a nested table field holds in one row: a u32 row count, then rows of
// the nested level (status, blank bits, values). Returns how many rows it passed, those of
// tables nested in it included.
std::uint64_t SkipNested(TByteReader& r, const std::vector<TLevel>& levels, const TColumn& nested)
{
    auto what = [&] { return "a row of nested table \"" + Printable(nested.name) + "\""; };
    const std::size_t countAt = r.Pos();
    const std::uint32_t count = r.U32([&] { return "the row count of nested table \"" + Printable(nested.name) + "\""; });
    const std::vector<TColumn>& columns = levels[nested.level].columns;
    const std::size_t bitmapBytes = (columns.size() + 3) / 4;
    if (std::uint64_t(count) * (1 + bitmapBytes) > r.Remaining())
        Fail(TCdsReadStatus::Truncated,
             "nested table \"" + Printable(nested.name) + "\" counts " + Num(count) + " rows, more than the " +
                 Num(r.Remaining()) + " bytes left can hold",
             countAt);
    std::uint64_t rows = count;
    for (std::uint32_t row = 0; row < count; ++row) {
        (void)r.U8(what);
        const std::string_view bitmap = r.Bytes(bitmapBytes, what);
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const unsigned bits = (static_cast<unsigned char>(bitmap[k / 4]) >> ((k % 4) * 2)) & 3u;
            const TColumn& column = columns[k];
            if (bits != 0 || column.shape == TShape::Adt)
                continue;
            if (column.shape == TShape::Nested)
                rows += SkipNested(r, levels, column);
            else
                (void)ReadEncoded(r, column.typeWord, what);
        }
    }
    return rows;
}

struct TPacketHeader {
    std::uint16_t columnCount;
    std::uint32_t rowCount;
};

// The 24-byte header; leaves `r` at the first field descriptor.
TPacketHeader ReadHeader(TByteReader& r, std::size_t size)
{
    auto header = [](const char* item) { return [item] { return std::string("the header (") + item + ")"; }; };
    (void)r.U32(header("magic"));
    const std::uint16_t major = r.U16(header("major version"));
    const std::uint16_t minor = r.U16(header("minor version"));
    if (major > 3 || minor > 3)
        Fail(TCdsReadStatus::Unsupported, "packet version " + Num(major) + "." + Num(minor) + " is newer than this reader knows", 4);
    const std::uint32_t headerSize = r.U32(header("header size"));
    const std::uint16_t columnCount = r.U16(header("column count"));
    const std::uint32_t rowCount = r.U32(header("row count"));
    const std::uint32_t properties = r.U32(header("properties"));
    (void)r.U16(header("data offset"));
    if (headerSize < kHeaderSize)
        Fail(TCdsReadStatus::Malformed, "header size " + Num(headerSize) + " is smaller than 24", 8);
    if (headerSize > size)
        Fail(TCdsReadStatus::Truncated, "header size " + Num(headerSize) + " runs past the end of the file (" + Num(size) + " bytes)", 8);
    if (!(properties & 1))
        Fail(TCdsReadStatus::Unsupported, "the packet carries no field descriptors (properties " + Hex32(properties) + ")", 18);
    r.Seek(headerSize);
    return {columnCount, rowCount};
}

// The packet parameters after the field descriptors: only CHANGE_LOG matters.
TChangeLog ReadChangeLog(TByteReader& r)
{
    TChangeLog log;
    log.stride = 12;
    const std::uint16_t packetParams = r.U16([] { return std::string("the packet parameter count"); });
    for (std::uint16_t k = 0; k < packetParams; ++k) {
        const TParam p = ReadParam(r, [&] { return "packet parameter " + Num(k + 1); });
        if (p.name != "CHANGE_LOG")
            continue;
        if (!(p.word & kArray) || SizeOf(p.word) != 4 || (BaseOf(p.word) != kTypeUint && BaseOf(p.word) != kTypeInt))
            Fail(TCdsReadStatus::Malformed, "CHANGE_LOG has the type " + Hex32(p.word) + ", not an array of 32-bit numbers",
                 p.value.offset);
        log.offset = p.value.offset;
        log.entries.resize(p.value.bytes.size() / 4); // bytes already present: bounded by the file
        for (std::size_t e = 0; e < log.entries.size(); ++e)
            log.entries[e] = static_cast<std::uint32_t>(LittleEndian(p.value.bytes.substr(4 * e, 4)));
    }
    // The data offset in the header (when present) always equals the end of the metadata in
    // files the runtime writes; the walk through the metadata is what counts here.
    return log;
}

// One value of a row that is present, into `raw.text`; `utf8` is scratch space.
TSlice ReadCell(TByteReader& r, TRawTable& raw, const TColumn& column, Cp932Encoder& encoder, std::string& utf8,
                std::size_t row, std::size_t f)
{
    auto what = [&] { return "row " + Num(row + 1) + " " + FieldLabel(f, raw.fields[f].name); };
    const TEncodedValue v = ReadEncoded(r, column.typeWord, what);
    const TRender render = column.render;
    if (v.delayed) {
        if (render == TRender::String || render == TRender::Wide)
            Fail(TCdsReadStatus::Unsupported, what() + " is a delayed value that the packet does not hold", v.offset - 4);
        return {0, kNullLength}; // a blob the packet does not carry
    }
    const std::size_t start = raw.text.size();
    switch (render) {
    case TRender::String:
    case TRender::TextMemo:
        return raw.Add(CutAtNul(v.bytes), v.offset);
    case TRender::Wide:
    case TRender::WideMemo:
        utf8.clear();
        AppendUtf16LeAsUtf8(utf8, v.bytes);
        raw.Reserve(0, utf8.size(), v.offset);
        if (encoder.AppendLossy(raw.text, utf8) != 0)
            raw.NoteReplaced(row, f);
        break;
    default:
        raw.Reserve(0, 64 + v.bytes.size() * 2, v.offset);
        if (!AppendValue(raw.text, render, v.bytes)) {
            raw.text.resize(start);
            AppendBase64(raw.text, v.bytes);
        }
        break;
    }
    return raw.Since(start, v.offset);
}

// Room for all the text of the rows at once, so that it never grows by copying (which would
// hold it twice): strings are copied bytes, wide strings take at most 3 bytes for 2 on their way
// to the code page, and a fixed-size value at most MaxText bytes. Untouched capacity costs
// address space only.
void ReserveRowText(TRawTable& raw, const std::vector<TColumn>& columns, std::uint64_t rowBytes, std::uint32_t rowCount,
                    std::size_t fileSize)
{
    std::uint64_t perRow = 0;
    bool wide = false;
    for (const TColumn& column : columns) {
        if (column.shape != TShape::Value)
            continue;
        wide = wide || column.render == TRender::Wide || column.render == TRender::WideMemo;
        if (!(column.typeWord & (kVarying | kArray))) {
            const std::uint64_t valueSize = SizeOf(column.typeWord);
            perRow += std::max<std::uint64_t>(MaxText(column.render, valueSize), valueSize) - valueSize;
        }
    }
    const std::uint64_t estimate = (wide ? rowBytes + rowBytes / 2 + 16 : rowBytes) + perRow * rowCount;
    const std::uint64_t limit = TableMemoryLimit(fileSize);
    const std::uint64_t room = limit - std::min<std::uint64_t>(limit, raw.cells.size() * sizeof(TSlice));
    raw.text.reserve(std::size_t(std::min(estimate, room)));
}

// The rows: a status byte, two blank bits per column, then the values that are present. An ADT
// holds no bytes of its own (its fields follow); a nested table's rows are passed over.
void ReadRows(TByteReader& r, TRawTable& raw, const std::vector<TLevel>& levels, Cp932Encoder& encoder, std::uint32_t rowCount,
              std::size_t fileSize)
{
    const std::vector<TColumn>& columns = levels[0].columns;
    const std::size_t n = raw.fields.size();
    const std::size_t bitmapBytes = (columns.size() + 3) / 4;
    const std::uint64_t minRow = 1 + bitmapBytes;
    if (std::uint64_t(rowCount) * minRow > r.Remaining())
        Fail(TCdsReadStatus::Truncated,
             "row count " + Num(rowCount) + " needs at least " + Num(std::uint64_t(rowCount) * minRow) +
                 " bytes of rows, but only " + Num(r.Remaining()) + " follow the metadata",
             14);
    raw.Reserve(std::uint64_t(rowCount) * n, 0, 14);
    raw.status.resize(rowCount);
    raw.cells.resize(std::size_t(rowCount) * n);
    ReserveRowText(raw, columns, r.Remaining(), rowCount, fileSize);

    std::string utf8; // a wide value on its way to the code page
    for (std::size_t row = 0; row < rowCount; ++row) {
        auto rowLabel = [&] { return "row " + Num(row + 1); };
        raw.status[row] = r.U8([&] { return rowLabel() + " status"; });
        const std::string_view bitmap = r.Bytes(bitmapBytes, [&] { return rowLabel() + " blank bits"; });
        TSlice* cells = raw.cells.data() + row * n;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const TColumn& column = columns[k];
            const unsigned bits = (static_cast<unsigned char>(bitmap[k / 4]) >> ((k % 4) * 2)) & 3u;
            if (column.shape != TShape::Value) {
                if (column.shape == TShape::Nested && bits == 0)
                    raw.skipped[column.skipped].rows += SkipNested(r, levels, column);
                continue;
            }
            const std::size_t f = column.field;
            if (bits & kBlankNull) {
                cells[f] = {0, kNullLength};
            } else if (bits == kBlankNotChanged) {
                cells[f] = {0, kNotChangedLength};
                raw.anyNotChanged = true;
            } else {
                cells[f] = ReadCell(r, raw, column, encoder, utf8, row, f);
            }
        }
    }
    if (r.Remaining() != 0)
        Fail(TCdsReadStatus::Malformed, Num(r.Remaining()) + " bytes follow the last row", r.Pos());
}

} // namespace

TReadResult ReadBinary(const std::uint8_t* data, std::size_t size, const TReadOptions& options)
{
    TByteReader r(data, size);
    const TPacketHeader header = ReadHeader(r, size);

    // A descriptor takes at least 10 bytes: name length, one name byte, type word, attributes,
    // parameter count.
    if (std::uint64_t(header.columnCount) * 10 > r.Remaining())
        Fail(TCdsReadStatus::Truncated,
             "column count " + Num(header.columnCount) + " needs at least " + Num(std::uint64_t(header.columnCount) * 10) +
                 " bytes of field descriptors, but only " + Num(r.Remaining()) + " follow the header",
             12);
    Cp932Encoder encoder(options.codePage);
    TRawTable raw(size);
    TDescriptors walk(r, encoder, raw, header.columnCount);
    while (walk.read < header.columnCount)
        walk.Read(0, "", 0);
    const TChangeLog log = ReadChangeLog(r);
    ReadRows(r, raw, walk.levels, encoder, header.rowCount, size);

    TReadResult result = Finish(std::move(raw), log);
    result.form = TTableForm::Binary;
    return result;
}

} // namespace hg::cds::detail

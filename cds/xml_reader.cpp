// The XML forms: a tolerant tokenizer of its own. Element and attribute names are any bytes up
// to white space, "=", "/" or ">" (the runtime writes names such as "Ｎｏ", and raw code page 932
// in the plain form); the trail bytes of code page 932 never fall in that range.
//
// Attributes are handed over one at a time as the tag is scanned, so a tag with millions of
// them costs no memory. A ROW attribute is first tried against the field after the one before it
// (rows list their values in field order), else found through a hash table keyed with a random
// number drawn once per process, so that no file can choose names that all fall together.
// Elements nest at most kMaxDepth deep; their stack is fixed, unknown elements included.
#include "reader.h"

#include "cp932.h"
#include "decimal.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <unordered_map>

namespace hg::cds::detail {

namespace {

using base::AppendUtf8;
using base::IsAscii;
using base::IsUtf8;
using Cp932Encoder = base::cp932::TEncoder;

// Decimal text with an optional sign, within [min, max]; nothing for anything else.
std::optional<std::int64_t> ParseInt(std::string_view s, std::int64_t min, std::int64_t max)
{
    // Unlike the writer's parser, this one accepts a leading "+".
    return base::ParseDecimal(s, min, max, {.plusSign = true});
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The bytes that end an element or attribute name, as a table (names are the bulk of a wide row).
struct TNameEnds {
    // Indexed by byte value and filled at compile time, so ReadName tests each byte with a single
    // lookup.
    bool at[256] = {};
    constexpr TNameEnds()
    {
        // Besides the XML delimiters, "<" and the quotes end a name. A tag left open or a stray
        // quote then shows up as an empty name.
        for (unsigned char c : {' ', '\t', '\r', '\n', '=', '/', '>', '<', '"', '\''})
            at[c] = true;
    }
};
constexpr TNameEnds kNameEnds;

// A field with no attribute in the current row yet.
constexpr std::uint32_t kAbsentLength = 0xFFFFFFFDu;

struct TXmlAttribute {
    std::string_view name;
    std::string_view raw; // between the quotes, references not yet decoded
    // Offset of the value's first byte in the whole data, so failures can point into the file.
    std::size_t valueOffset = 0;
    bool references = false; // raw holds "&"
};

struct TXmlTag {
    bool end = false;
    bool selfClosing = false; // known once NextAttribute has returned false
    std::string_view name;
    std::size_t offset = 0; // of "<"
};

// Moves through the data by position only and hands out views into it, copying nothing. Next and
// NextAttribute share that position, so a start tag's attributes must be consumed before the next
// Next.
class TXmlScanner {
public:
    TXmlScanner(std::string_view text, std::size_t start) : text_(text), pos_(start) {}

    std::size_t Pos() const { return pos_; }

    // The next start or end tag; false at the end of the data. Text, comments, processing
    // instructions, CDATA sections and the document type are passed over. A start tag's
    // attributes must then be taken with NextAttribute until it returns false.
    bool Next(TXmlTag& tag)
    {
        for (;;) {
            // Text between tags is passed over unread; this reader takes values from attributes
            // only.
            const std::size_t lt = text_.find('<', pos_);
            if (lt == std::string_view::npos) {
                pos_ = text_.size();
                return false;
            }
            pos_ = lt;
            // The longer openers are tried before the bare "<!", so comments and CDATA sections
            // are not taken for declarations.
            if (Skip("<?", "?>", "processing instruction") || Skip("<!--", "-->", "comment") ||
                Skip("<![CDATA[", "]]>", "CDATA section"))
                continue;
            if (text_.compare(pos_, 2, "<!") == 0) {
                SkipDeclaration();
                continue;
            }
            ReadTagStart(tag);
            return true;
        }
    }

    // The next attribute of the current start tag; false at its end ("/>" or ">").
    bool NextAttribute(TXmlTag& tag, TXmlAttribute& a)
    {
        SkipSpace();
        // Data that ends inside a tag fails at the tag's own offset.
        if (AtEnd())
            Unclosed(tag);
        const unsigned char c = Peek();
        if (c == '>') {
            ++pos_;
            return false;
        }
        if (c == '/') {
            ++pos_;
            if (AtEnd())
                Unclosed(tag);
            if (Peek() != '>')
                Fail(TCdsReadStatus::Malformed, "\"/\" in tag <" + Printable(tag.name) + "> is not followed by \">\"", pos_);
            ++pos_;
            tag.selfClosing = true;
            return false;
        }
        const std::size_t nameAt = pos_;
        a.name = ReadName();
        // An empty name means the byte is a name end that cannot start an attribute. "<" means the
        // tag was never closed; "=" or a quote is unexpected.
        if (a.name.empty()) {
            if (c == '<')
                Unclosed(tag);
            Fail(TCdsReadStatus::Malformed, "unexpected \"" + Printable(std::string(1, char(c))) + "\" in tag <" + Printable(tag.name) + ">",
                 nameAt);
        }
        SkipSpace();
        if (AtEnd())
            Unclosed(tag);
        if (Peek() != '=')
            Fail(TCdsReadStatus::Malformed, "attribute " + Printable(a.name) + " has no value", pos_);
        ++pos_;
        SkipSpace();
        if (AtEnd())
            Unclosed(tag);
        const char quote = static_cast<char>(Peek());
        if (quote != '"' && quote != '\'')
            Fail(TCdsReadStatus::Malformed, "value of attribute " + Printable(a.name) + " is not in quotes", pos_);
        // Values are mostly short: one pass finds the closing quote and notes any "&".
        const char* text = text_.data();
        const std::size_t size = text_.size();
        std::size_t close = pos_ + 1;
        bool amp = false;
        while (close < size && text[close] != quote) {
            amp |= text[close] == '&';
            ++close;
        }
        if (close >= size)
            Fail(TCdsReadStatus::Malformed, "value of attribute " + Printable(a.name) + " is not closed", pos_);
        a.valueOffset = pos_ + 1;
        // raw keeps references undecoded; valueOffset lets later failures point at the value.
        a.raw = text_.substr(pos_ + 1, close - pos_ - 1);
        a.references = amp;
        pos_ = close + 1;
        return true;
    }

    void SkipAttributes(TXmlTag& tag)
    {
        TXmlAttribute a;
        while (NextAttribute(tag, a)) {
        }
    }

    // The encoding named by the "<?xml ...?>" declaration at `at`, if there is one.
    static std::optional<std::string_view> DeclaredEncoding(std::string_view text, std::size_t at)
    {
        // Only a declaration exactly at `at` counts; otherwise ReadXml goes by the byte order mark
        // alone.
        if (text.compare(at, 5, "<?xml") != 0)
            return std::nullopt;
        const std::size_t end = text.find("?>", at);
        if (end == std::string_view::npos)
            return std::nullopt;
        std::size_t p = at + 5;
        // Pseudo-attributes are read as name = quoted value. The first malformed one ends the
        // search with no answer.
        while (p < end) {
            while (p < end && IsSpace(static_cast<unsigned char>(text[p])))
                ++p;
            const std::size_t nameStart = p;
            while (p < end && text[p] != '=' && !IsSpace(static_cast<unsigned char>(text[p])))
                ++p;
            const std::string_view name = text.substr(nameStart, p - nameStart);
            while (p < end && IsSpace(static_cast<unsigned char>(text[p])))
                ++p;
            if (p >= end || text[p] != '=')
                break;
            ++p;
            while (p < end && IsSpace(static_cast<unsigned char>(text[p])))
                ++p;
            if (p >= end || (text[p] != '"' && text[p] != '\''))
                break;
            const std::size_t close = text.find(text[p], p + 1);
            // A quote that closes beyond "?>" belongs to no pseudo-attribute of this declaration.
            if (close == std::string_view::npos || close > end)
                break;
            if (name == "encoding")
                return text.substr(p + 1, close - p - 1);
            p = close + 1;
        }
        return std::nullopt;
    }

private:
    bool Skip(std::string_view open, std::string_view close, const char* what)
    {
        if (text_.compare(pos_, open.size(), open) != 0)
            return false;
        // An unclosed comment, processing instruction or CDATA section fails at its opening.
        const std::size_t end = text_.find(close, pos_ + open.size());
        if (end == std::string_view::npos)
            Fail(TCdsReadStatus::Malformed, std::string(what) + " is not closed", pos_);
        pos_ = end + close.size();
        return true;
    }

    void SkipDeclaration()
    {
        // Brackets are counted so that the ">" of a declaration inside an internal subset, as in
        // <!DOCTYPE a [<!ELEMENT b ANY>]>, does not end the outer one.
        int depth = 0;
        for (std::size_t p = pos_ + 2; p < text_.size(); ++p) {
            if (text_[p] == '[')
                ++depth;
            else if (text_[p] == ']')
                --depth;
            else if (text_[p] == '>' && depth <= 0) {
                pos_ = p + 1;
                return;
            }
        }
        Fail(TCdsReadStatus::Malformed, "declaration \"<!\" is not closed", pos_);
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    unsigned char Peek() const { return static_cast<unsigned char>(text_[pos_]); }
    void SkipSpace()
    {
        while (!AtEnd() && IsSpace(Peek()))
            ++pos_;
    }
    std::string_view ReadName()
    {
        const std::size_t start = pos_;
        const std::size_t size = text_.size();
        const char* text = text_.data();
        std::size_t p = pos_;
        // The name may be empty; each caller decides what that means.
        while (p < size && !kNameEnds.at[static_cast<unsigned char>(text[p])])
            ++p;
        pos_ = p;
        return text_.substr(start, p - start);
    }

    [[noreturn]] void Unclosed(const TXmlTag& tag) const
    {
        Fail(TCdsReadStatus::Malformed, std::string("tag <") + (tag.end ? "/" : "") + Printable(tag.name) + " is not closed",
             tag.offset);
    }

    void ReadTagStart(TXmlTag& tag)
    {
        // The tag is reset so that end and selfClosing from the previous tag do not carry over.
        tag = TXmlTag();
        tag.offset = pos_;
        ++pos_; // "<"
        if (!AtEnd() && Peek() == '/') {
            tag.end = true;
            ++pos_;
        }
        tag.name = ReadName();
        if (tag.name.empty())
            Fail(TCdsReadStatus::Malformed, "\"<\" is not followed by an element name", tag.offset);
        // A start tag's attributes are left for NextAttribute. An end tag is finished here and may
        // hold only white space before ">".
        if (!tag.end)
            return;
        SkipSpace();
        if (AtEnd())
            Unclosed(tag);
        if (Peek() != '>')
            Fail(TCdsReadStatus::Malformed, "closing tag </" + Printable(tag.name) + "> has more than a name", pos_);
        ++pos_;
    }

    std::string_view text_;
    std::size_t pos_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    // Only ASCII letters are folded; other bytes must match exactly, which suffices for the
    // encoding names compared.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// SipHash-1-3 under a key drawn once per process: a file cannot know which names collide.
class TKeyHash {
public:
    using is_transparent = void;
    // With is_transparent and std::equal_to<>, keys_.find takes the attribute's string_view
    // without building a std::string for each attribute.
    std::size_t operator()(std::string_view s) const noexcept
    {
        // A function-local static: the key is drawn on first use, once per process, and
        // initialised once even with several threads.
        static const std::array<std::uint64_t, 2> key = RandomKey();
        // The key is mixed into the four-word state, which starts from the algorithm's fixed
        // constants.
        std::uint64_t v0 = 0x736f6d6570736575ull ^ key[0], v1 = 0x646f72616e646f6dull ^ key[1];
        std::uint64_t v2 = 0x6c7967656e657261ull ^ key[0], v3 = 0x7465646279746573ull ^ key[1];
        auto round = [&] {
            v0 += v1; v1 = Rotl(v1, 13); v1 ^= v0; v0 = Rotl(v0, 32);
            v2 += v3; v3 = Rotl(v3, 16); v3 ^= v2;
            v0 += v3; v3 = Rotl(v3, 21); v3 ^= v0;
            v2 += v1; v1 = Rotl(v1, 17); v1 ^= v2; v2 = Rotl(v2, 32);
        };
        const auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const std::size_t n = s.size();
        std::size_t i = 0;
        // Each full 8-byte block, read little-endian, goes through one round: the "1" of 1-3.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t m = 0;
            for (int b = 0; b < 8; ++b)
                m |= std::uint64_t(p[i + b]) << (8 * b);
            v3 ^= m;
            round();
            v0 ^= m;
        }
        // The last block holds the 0 to 7 remaining bytes, with the length's low byte in its top
        // byte. Example: a 10-byte name gives 0x0A << 56, with bytes 8 and 9 in the two low bytes.
        std::uint64_t last = std::uint64_t(n & 0xFF) << 56;
        for (int b = 0; i + b < n; ++b)
            last |= std::uint64_t(p[i + b]) << (8 * b);
        v3 ^= last;
        round();
        v0 ^= last;
        // Finalisation: v2 is marked, then three rounds follow, the "3" of 1-3.
        v2 ^= 0xFF;
        round();
        round();
        round();
        return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
    }

private:
    // Only called with 13, 16, 17, 21 and 32, so neither shift is by 64.
    static constexpr std::uint64_t Rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
    static std::array<std::uint64_t, 2> RandomKey()
    {
        // device() yields unsigned int, so two draws fill each 64-bit word.
        std::random_device device;
        std::array<std::uint64_t, 2> key{};
        for (std::uint64_t& k : key)
            k = (std::uint64_t(device()) << 32) ^ device();
        // Should the device be a fixed sequence, the clock and an address still vary per process.
        key[0] ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        key[1] ^= reinterpret_cast<std::uintptr_t>(&key);
        return key;
    }
};

class TXmlPacketReader {
public:
    // raw_ takes the data size, from which its memory limit is derived.
    TXmlPacketReader(std::string_view text, std::size_t start, bool utf8, int codePage)
        : text_(text), scanner_(text, start), utf8_(utf8), encoder_(codePage), raw_(text.size())
    {
    }

    TReadResult Read()
    {
        // What an open element needs when its end tag arrives: its name to match, its offset for
        // messages, and its role for Close.
        struct TOpen {
            std::string_view name;
            std::size_t offset = 0;
            TRole role = TRole::Other;
        };
        // Fixed: a packet needs five levels (DATAPACKET, ROWDATA, ROW, ...), and anything that
        // nests deeper than kMaxDepth is refused where it passes that depth.
        class TStack {
        public:
            bool empty() const { return size_ == 0; }
            std::size_t size() const { return size_; }
            TOpen& back() { return items_[size_ - 1]; }
            void pop_back() { --size_; }
            void push_back(const TOpen& open) { items_[size_++] = open; }

        private:
            std::array<TOpen, kMaxDepth> items_{};
            std::size_t size_ = 0;
        } stack;
        bool rootSeen = false, rootClosed = false;
        TXmlTag tag;
        while (scanner_.Next(tag)) {
            // Checked before the start tag is processed, so the 65th level fails at its own offset
            // even when self-closing.
            if (!tag.end && stack.size() == kMaxDepth)
                Fail(TCdsReadStatus::Malformed,
                     "<" + Printable(tag.name) + "> lies deeper than " + Num(kMaxDepth) + " levels of elements", tag.offset);
            if (tag.end) {
                if (stack.empty())
                    Fail(TCdsReadStatus::Malformed, "closing tag </" + Printable(tag.name) + "> has no opening tag", tag.offset);
                // Names are compared byte for byte as views into the data.
                if (stack.back().name != tag.name)
                    Fail(TCdsReadStatus::Malformed,
                         "closing tag </" + Printable(tag.name) + "> does not match <" + Printable(stack.back().name) +
                             "> at offset " + Num(stack.back().offset),
                         tag.offset);
                Close(stack.back().role, tag.offset);
                stack.pop_back();
                // The first start tag must be DATAPACKET, so the stack empties only when
                // DATAPACKET closes.
                rootClosed = stack.empty();
                continue;
            }
            if (rootClosed)
                Fail(TCdsReadStatus::Malformed, "element <" + Printable(tag.name) + "> follows the end of </DATAPACKET>", tag.offset);
            const TRole parent = stack.empty() ? TRole::Document : stack.back().role;
            // Start consumes the attributes; only after that is selfClosing known.
            const TRole role = Start(parent, tag); // takes the tag's attributes
            rootSeen = true;
            if (tag.selfClosing) {
                // A self-closing element is opened and closed at once, so its role still reaches
                // Close. A bare <DATAPACKET/> therefore fails there for lack of METADATA.
                Close(role, tag.offset);
                rootClosed = stack.empty();
            } else {
                stack.push_back({tag.name, tag.offset, role});
            }
        }
        // Data with no start tag at all is reported as not a table rather than as malformed.
        if (!rootSeen)
            Fail(TCdsReadStatus::NotATable, "the XML holds no <DATAPACKET> element", text_.size());
        if (!stack.empty())
            Fail(TCdsReadStatus::Malformed, "<" + Printable(stack.back().name) + "> is never closed", stack.back().offset);

        // raw_ is moved into Finish, which applies the change log and orders the rows.
        TReadResult result = Finish(std::move(raw_), log_);
        result.form = utf8_ ? TTableForm::XmlUtf8 : TTableForm::Xml;
        return result;
    }

private:
    static constexpr std::size_t kMaxDepth = 64;
    enum class TRole { Document, Packet, Metadata, Fields, Field, Params, RowData, Row, Other };

    TRole Start(TRole parent, TXmlTag& tag)
    {
        // The role depends on the parent's role, so a name counts only in its place: FIELD only
        // under FIELDS, ROW only under ROWDATA.
        const TRole role = RoleOf(parent, tag);
        switch (role) {
        // Each of these readers must consume every attribute, as the scanner requires; all other
        // roles skip them.
        case TRole::Params: ReadPacketParams(tag); break;
        case TRole::Field: ReadField(tag); break;
        case TRole::Row: ReadRow(tag); break;
        default: scanner_.SkipAttributes(tag); break;
        }
        return role;
    }

    TRole RoleOf(TRole parent, const TXmlTag& tag)
    {
        const std::string_view name = tag.name;
        // Checked before the switch, so a ROW anywhere else fails instead of becoming an ignored
        // element.
        if (name == "ROW" && parent != TRole::RowData)
            Fail(TCdsReadStatus::Malformed, "<ROW> outside <ROWDATA>", tag.offset);
        switch (parent) {
        case TRole::Document:
            if (name != "DATAPACKET")
                Fail(TCdsReadStatus::NotATable, "the XML starts with <" + Printable(name) + ">, not <DATAPACKET>", tag.offset);
            return TRole::Packet;
        case TRole::Packet:
            if (name == "METADATA") {
                if (metadataSeen_)
                    Fail(TCdsReadStatus::Malformed, "second <METADATA>", tag.offset);
                metadataSeen_ = true;
                return TRole::Metadata;
            }
            if (name == "ROWDATA") {
                // Rows are decoded as they arrive and need every field known, so METADATA must
                // already have closed.
                if (!metadataDone_)
                    Fail(TCdsReadStatus::Malformed, "<ROWDATA> before the end of <METADATA>", tag.offset);
                if (rowDataSeen_)
                    Fail(TCdsReadStatus::Malformed, "second <ROWDATA>", tag.offset);
                rowDataSeen_ = true;
                // The field count is final by now, so the row reservation can use it.
                ReserveRows(tag.offset);
                return TRole::RowData;
            }
            // Unknown children of DATAPACKET are accepted and ignored, together with everything
            // inside them.
            return TRole::Other;
        case TRole::Metadata:
            if (name == "FIELDS")
                return TRole::Fields;
            if (name == "PARAMS")
                return TRole::Params;
            return TRole::Other;
        case TRole::Fields:
            return name == "FIELD" ? TRole::Field : TRole::Other;
        case TRole::Field:
            // FIELDS inside a FIELD describes a nested structure, which is refused rather than
            // skipped.
            if (name == "FIELDS")
                Fail(TCdsReadStatus::Unsupported, "field with fields of its own (nested structures are not supported)", tag.offset);
            return TRole::Other;
        case TRole::RowData:
            return name == "ROW" ? TRole::Row : TRole::Other;
        case TRole::Params:
        case TRole::Row:
        case TRole::Other:
            return TRole::Other;
        }
        return TRole::Other;
    }

    void Close(TRole role, std::size_t offset)
    {
        // metadataDone_ is set only when METADATA closes; ROWDATA is accepted only after that.
        if (role == TRole::Metadata)
            metadataDone_ = true;
        // A packet that closes without a completed METADATA fails at its end tag.
        if (role == TRole::Packet && !metadataDone_)
            Fail(TCdsReadStatus::Malformed, "<DATAPACKET> has no <METADATA>", offset);
    }

    // Room for the rows ahead, counted by their "<ROW" (an upper bound), within the memory
    // limit; capacity that is never used costs address space only.
    void ReserveRows(std::size_t from)
    {
        std::size_t rows = 0;
        // "<ROW" also matches the ROWDATA tag itself and any "<ROW" inside a comment or an
        // attribute value, so the count can only overshoot.
        for (std::size_t p = text_.find("<ROW", from); p != std::string_view::npos; p = text_.find("<ROW", p + 4))
            ++rows;
        // Cell capacity is capped at what the memory limit allows, so a huge count cannot reserve
        // past it.
        const std::uint64_t limit = TableMemoryLimit(text_.size()) / sizeof(TSlice);
        raw_.cells.reserve(std::size_t(std::min<std::uint64_t>(std::uint64_t(rows) * raw_.fields.size(), limit)));
        raw_.status.reserve(rows);
        // No value grows when decoded, so the rest of the data bounds the text.
        raw_.text.reserve(text_.size() - from);
    }

    // Entity and character references decoded into `out`. The result is UTF-8 in the UTF-8 form
    // and code page 932 in the plain form.
    void DecodeInto(std::string& out, std::string_view raw, std::size_t offset)
    {
        for (std::size_t i = 0; i < raw.size();) {
            const std::size_t amp = raw.find('&', i);
            // Plain text is copied in whole runs up to the next "&".
            if (amp != i) {
                const std::size_t end = amp == std::string_view::npos ? raw.size() : amp;
                out.append(raw.substr(i, end - i));
                i = end;
                continue;
            }
            const std::size_t at = offset + i;
            const std::size_t semi = raw.find(';', i);
            // A reference is refused when ";" is more than 12 bytes after "&". "&#x10FFFF;" puts
            // it 9 bytes after, leaving room for leading zeros.
            if (semi == std::string_view::npos || semi - i > 12)
                Fail(TCdsReadStatus::Malformed, "\"&\" does not start an entity or character reference", at);
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            i = semi + 1;
            if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "amp") out += '&';
            else if (ref == "quot") out += '"';
            else if (ref == "apos") out += '\'';
            else if (ref.size() >= 2 && ref[0] == '#')
                AppendCharacter(out, ref, at);
            else
                Fail(TCdsReadStatus::Malformed, "unknown entity &" + Printable(ref) + ";", at);
        }
    }

    std::string Decode(std::string_view raw, std::size_t offset)
    {
        std::string out;
        DecodeInto(out, raw, offset);
        return out;
    }

    void AppendCharacter(std::string& out, std::string_view ref, std::size_t at)
    {
        // Examples: "#65" and "#x41" both give 0x41.
        const bool hex = ref[1] == 'x' || ref[1] == 'X';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint32_t cp = 0;
        bool ok = !digits.empty();
        for (char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9') d = unsigned(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
            else { ok = false; break; }
            cp = cp * (hex ? 16 : 10) + d;
            // Checking inside the loop stops cp before it can overflow: it is at most 0x10FFFF
            // whenever it is multiplied.
            if (cp > 0x10FFFF) { ok = false; break; }
        }
        // U+0000 and surrogate code points cannot be written as characters and are refused.
        if (!ok || cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            std::string message = "&"; // built in steps: GCC 12 warns wrongly on "&" + std::string
            message.append(Printable(ref)).append("; is not a valid character reference");
            Fail(TCdsReadStatus::Malformed, message, at);
        }
        // ASCII is written the same in both forms. In the UTF-8 form the whole value is converted
        // later, by AppendText.
        if (cp < 0x80 || utf8_) {
            AppendUtf8(out, cp);
            return;
        }
        std::string utf8;
        AppendUtf8(utf8, cp);
        // In the plain form the value is already code page 932, so only this character is
        // converted. A replacement is recorded for AppendText's caller.
        replacedInValue_ |= encoder_.AppendLossy(out, utf8) != 0;
    }

    // The attribute's text in code page 932, appended to `out`; true when characters were
    // replaced by "?".
    bool AppendText(std::string& out, const TXmlAttribute& a)
    {
        // Reset before decoding, because AppendCharacter may set it while references are decoded.
        replacedInValue_ = false;
        std::string_view text = a.raw;
        if (a.references) {
            scratch_.clear();
            DecodeInto(scratch_, a.raw, a.valueOffset);
            // scratch_ is reused across values, so decoding usually needs no new allocation.
            text = scratch_;
        }
        // The plain form's bytes are already code page 932 and go in as they are. ASCII is the
        // same in UTF-8 and needs no converter.
        if (!utf8_ || IsAscii(text))
            out.append(text);
        else
            replacedInValue_ |= encoder_.AppendLossy(out, text) != 0;
        return replacedInValue_;
    }

    std::string Text(const TXmlAttribute& a, std::size_t field)
    {
        std::string out;
        // A replaced character in a field name is recorded with kName in place of a row.
        if (AppendText(out, a))
            raw_.NoteReplaced(TValuePosition::kName, field);
        return out;
    }

    struct TXmlType {
        std::string_view name;
        std::uint32_t word;
    };

    void ReadField(TXmlTag& tag)
    {
        const std::size_t index = raw_.fields.size();
        if (index >= kMaxFields)
            Fail(TCdsReadStatus::Unsupported, "more than " + Num(kMaxFields) + " fields", tag.offset);
        std::optional<TXmlAttribute> attrname, tagname, fieldname, fieldtype, widthAttr;
        TXmlAttribute a;
        // Every attribute must be taken to move the scanner past the tag. For each wanted name
        // only the first occurrence is kept.
        while (scanner_.NextAttribute(tag, a)) {
            auto take = [&](std::optional<TXmlAttribute>& slot, std::string_view name) {
                if (!slot && a.name == name)
                    slot = a;
            };
            take(attrname, "attrname");
            take(tagname, "tagname");
            take(fieldname, "fieldname");
            take(fieldtype, "fieldtype");
            take(widthAttr, "WIDTH");
        }
        // attrname names the ROW attribute that carries the field's values; without it the field
        // cannot receive any.
        if (!attrname) {
            if (tagname)
                Fail(TCdsReadStatus::Unsupported, "field " + Num(index + 1) + " keeps its values in child elements (tagname), which only nested structures do",
                     tag.offset);
            Fail(TCdsReadStatus::Malformed, "<FIELD> number " + Num(index + 1) + " has no attrname", tag.offset);
        }
        TFieldDef field;
        // The key keeps the file's own encoding, to match ROW attribute names as they stand; the
        // displayed name is converted to code page 932 by Text.
        const std::string key = Decode(attrname->raw, attrname->valueOffset);
        // fieldname, when present, gives the displayed name; otherwise attrname does.
        field.name = Text(fieldname ? *fieldname : *attrname, index);
        auto label = [&] { return FieldLabel(index, field.name); };

        if (!fieldtype)
            Fail(TCdsReadStatus::Malformed, label() + " has no fieldtype", tag.offset);
        const std::string type = Decode(fieldtype->raw, fieldtype->valueOffset);
        if (type == "nested")
            Fail(TCdsReadStatus::Unsupported, label() + " is a nested table (not supported)", fieldtype->valueOffset);

        std::int32_t width = 0;
        if (widthAttr) {
            // A WIDTH from 0 to 2^31 - 1 is accepted.
            const auto v = ParseInt(Decode(widthAttr->raw, widthAttr->valueOffset), 0, 0x7FFFFFFF);
            if (!v)
                Fail(TCdsReadStatus::Malformed, label() + " has the WIDTH \"" + Printable(widthAttr->raw) + "\", not a number",
                     widthAttr->valueOffset);
            width = std::int32_t(*v);
        }

        // Type words of the binary form for the other XML type names; their low 16 bits give the
        // default width.
        static constexpr TXmlType kTypes[] = {
            {"i1", 0x00010001}, {"i2", 0x00010002}, {"i4", 0x00010004}, {"i8", 0x00010008},
            {"ui1", 0x00020001}, {"ui2", 0x00020002}, {"ui4", 0x00020004}, {"ui8", 0x00020008},
            {"boolean", 0x00030002}, {"r8", 0x00040008}, {"r10", 0x0004000A}, {"fixed", 0x00050012},
            {"date", 0x00060004}, {"time", 0x00070004}, {"dateTime", 0x00080008}, {"string.uni", 0x004A0002},
            {"bin.hex", 0x004B0004}, {"SQLdateTime", 0x00110010}, {"fixedFMT", 0x00120012}, {"r4", 0x001B0004},
            {"SQLdateTimeOffset", 0x00240014},
        };
        if (type == "string") {
            field.kind = TFieldKind::String;
            // Chosen as in the writer: a width of 253 or less takes the type word of one-byte
            // lengths.
            field.typeWord = width <= 253 ? 0x00490001u : 0x00490002u;
            field.width = width;
        } else {
            field.kind = TFieldKind::Other;
            for (const TXmlType& t : kTypes)
                if (t.name == type)
                    field.typeWord = t.word;
            // Only i4, i2 and string.uni get a kind of their own. Int32 and Int16 values are
            // parsed; those of every other type are stored as text.
            if (type == "i4")
                field.kind = TFieldKind::Int32;
            else if (type == "i2")
                field.kind = TFieldKind::Int16;
            else if (type == "string.uni")
                field.kind = TFieldKind::WideString;
            // Without WIDTH the width comes from the type word: "i4" gives 0x00010004 & 0xFFFF =
            // 4.
            field.width = width != 0 ? width : std::int32_t(field.typeWord & 0xFFFF);
        }
        // The first field of a name gets the values.
        const bool owner = keys_.try_emplace(key, index).second;
        // Only nonempty keys feed the two filters. Attribute names are never empty, so an empty
        // key never matches anyway.
        if (!key.empty()) {
            firstBytes_[static_cast<unsigned char>(key[0])] = true;
            // Lengths of 256 and more share the last slot.
            lengths_[std::min<std::size_t>(key.size(), 256)] = true;
        }
        // A later field whose name an earlier one owns gets "", which no attribute name equals, so
        // its cells stay absent.
        fieldKeys_.push_back(owner ? key : std::string());
        raw_.fields.push_back(std::move(field));
    }

    void ReadPacketParams(TXmlTag& tag)
    {
        std::optional<TXmlAttribute> changeLog;
        TXmlAttribute a;
        while (scanner_.NextAttribute(tag, a))
            if (!changeLog && a.name == "CHANGE_LOG")
                changeLog = a;
        if (!changeLog)
            return;
        // stride 0: the entries have no offset of their own and share the attribute's offset.
        log_.offset = changeLog->valueOffset;
        log_.stride = 0;
        const std::string text = Decode(changeLog->raw, changeLog->valueOffset);
        std::size_t i = 0;
        // White-space separated numbers, each from 0 to 0xFFFFFFFF; "3 0 4 2 1 8" gives six
        // entries, two triplets.
        while (i < text.size()) {
            if (IsSpace(static_cast<unsigned char>(text[i]))) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < text.size() && !IsSpace(static_cast<unsigned char>(text[i])))
                ++i;
            const auto v = ParseInt(std::string_view(text).substr(start, i - start), 0, 0xFFFFFFFF);
            if (!v)
                Fail(TCdsReadStatus::Malformed, "CHANGE_LOG holds something other than numbers", changeLog->valueOffset);
            log_.entries.push_back(static_cast<std::uint32_t>(*v));
        }
    }

    void ReadRow(TXmlTag& tag)
    {
        // The row's stored index is the number of rows read before it; its status is pushed last
        // so this holds throughout.
        const std::size_t row = raw_.status.size();
        const std::size_t n = raw_.fields.size();
        // Checked against the memory limit before the row's cells are added.
        raw_.Reserve(n, 0, tag.offset);
        const std::size_t first = raw_.cells.size();
        // Every cell starts absent, so fields missing from the tag can be found afterwards.
        raw_.cells.resize(first + n, TSlice{0, kAbsentLength});
        std::uint8_t status = 0;
        // Rows usually list their values in field order, so the field after the last one matched
        // is tried first, without hashing.
        std::size_t expected = 0; // the field whose value likely comes next
        TXmlAttribute a;
        while (scanner_.NextAttribute(tag, a)) {
            if (a.name == "RowState") {
                const auto v = ParseInt(Decode(a.raw, a.valueOffset), 0, 255);
                if (!v)
                    Fail(TCdsReadStatus::Malformed, "row " + Num(row + 1) + " has the RowState \"" + Printable(a.raw) + "\"",
                         a.valueOffset);
                status = static_cast<std::uint8_t>(*v);
                continue;
            }
            std::size_t f = expected;
            // fieldKeys_[f] is "" for a field whose name an earlier field owns, so it never
            // matches here.
            if (f >= n || fieldKeys_[f] != a.name) {
                // a.name is never empty here, since NextAttribute fails on empty names.
                if (!firstBytes_[static_cast<unsigned char>(a.name[0])] || !lengths_[std::min<std::size_t>(a.name.size(), 256)])
                    continue; // no field has a name that starts so or is that long
                const auto key = keys_.find(a.name);
                // Attributes that name no field are ignored.
                if (key == keys_.end())
                    continue; // not a field of this table
                f = key->second;
            }
            // A repeated attribute overwrites the cell with its later value.
            expected = f + 1;
            raw_.cells[first + f] = Value(a, row, f);
        }
        // An absent attribute is NULL; in a modified row the runtime reads it as "not changed".
        for (std::size_t f = 0; f < n; ++f) {
            TSlice& cell = raw_.cells[first + f];
            if (cell.length != kAbsentLength)
                continue;
            // A row with RowState 8 that lacks a field's attribute gets "not changed" there, for
            // Finish to resolve.
            if (status & kRowModified) {
                cell = {0, kNotChangedLength};
                raw_.anyNotChanged = true;
            } else {
                cell = {0, kNullLength};
            }
        }
        raw_.status.push_back(status);
    }

    TSlice Value(const TXmlAttribute& a, std::size_t row, std::size_t f)
    {
        const TFieldDef& field = raw_.fields[f];
        std::string& out = raw_.text;
        const std::size_t start = out.size();
        // Reserved once for the source length, before any bytes are appended.
        raw_.Reserve(0, a.raw.size(), a.valueOffset); // decoded text is never longer than its source
        if (field.kind == TFieldKind::Int32 || field.kind == TFieldKind::Int16) {
            const bool wide = field.kind == TFieldKind::Int32;
            scratch_.clear();
            DecodeInto(scratch_, a.raw, a.valueOffset);
            // The bounds follow the kind: [-2^31, 2^31 - 1] for Int32, [-32768, 32767] for Int16.
            const auto v = ParseInt(scratch_, wide ? INT32_MIN : INT16_MIN, wide ? INT32_MAX : INT16_MAX);
            if (!v)
                Fail(TCdsReadStatus::Malformed,
                     "row " + Num(row + 1) + " " + FieldLabel(f, field.name) + " holds \"" + Printable(scratch_) + "\", not an " +
                         (wide ? "int32" : "int16"),
                     a.valueOffset);
            char buf[24];
            // The number is stored in to_chars form, so "+5" becomes "5". 24 bytes are more than
            // any int64 needs.
            const auto res = std::to_chars(buf, buf + sizeof buf, *v);
            out.append(buf, res.ptr);
        } else if (AppendText(out, a)) {
            raw_.NoteReplaced(row, f);
        }
        // Turns what was appended after start into the cell's slice, checked against the limit.
        return raw_.Since(start, a.valueOffset);
    }

    std::string_view text_;
    TXmlScanner scanner_;
    bool utf8_;
    Cp932Encoder encoder_;
    bool replacedInValue_ = false;
    std::string scratch_;
    bool metadataSeen_ = false, metadataDone_ = false, rowDataSeen_ = false;
    std::unordered_map<std::string, std::size_t, TKeyHash, std::equal_to<>> keys_; // ROW attribute name → field
    std::vector<std::string> fieldKeys_; // each field's ROW attribute name; "" when an earlier field has it
    // What the names in keys_ start with and how long they are (256: longer): most attributes
    // that are no field's are turned away by these before they are hashed.
    std::array<bool, 256> firstBytes_{};
    std::array<bool, 257> lengths_{};
    TRawTable raw_;
    TChangeLog log_;
};

} // namespace

TReadResult ReadXml(const std::uint8_t* data, std::size_t size, const TReadOptions& options)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t start = XmlStart(data, size);
    // A UTF-8 byte order mark selects the UTF-8 form unless a declaration names an encoding.
    bool utf8 = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    // A declared encoding decides: a file with a byte order mark but any other declared name is
    // read in the plain form.
    if (const auto encoding = TXmlScanner::DeclaredEncoding(text, start))
        utf8 = EqualsIgnoreCase(*encoding, "UTF-8") || EqualsIgnoreCase(*encoding, "UTF8");
    // Like the runtime, a file that claims UTF-8 but is not is read in the ANSI code page.
    if (utf8 && !IsUtf8(text.substr(start)))
        utf8 = false;
    // The code page in the options drives conversion of the plain form's character references and
    // of the UTF-8 form's text.
    return TXmlPacketReader(text, start, utf8, options.codePage).Read();
}

} // namespace hg::cds::detail

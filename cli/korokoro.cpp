#include "korokoro.h"

#include "cds.h"
#include "cp932.h"
#include "errors.h"
#include "nametable.h"
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#define HG_CLI_WRITE ::_write
#define HG_CLI_CLOSE ::_close
#define HG_CLI_LSEEK ::_lseeki64
#else
#include <clocale>
#include <langinfo.h>
#include <unistd.h>
#define HG_CLI_WRITE ::write
#define HG_CLI_CLOSE ::close
#define HG_CLI_LSEEK ::lseek
#endif

#ifndef HG_VERSION
#define HG_VERSION "0"
#endif

namespace hg::cli {

namespace {

// A failure that ends the command with `status`; the message is UTF-8.
struct TFailure {
    int status;
    std::string message;
};

[[noreturn]] void Fail(std::string message, int status = ExitFailure) { throw TFailure{status, std::move(message)}; }

std::string Utf8(std::string_view cp932) { return cp932::ToUtf8Lossy(cp932); }

// A path as the system gave it, for a message.
std::string PathText(const std::string& native)
{
#ifdef _WIN32
    return Utf8(native);
#else
    return native;
#endif
}

// Texts into the bytes of the output's encoding.
class TEncoder {
public:
    explicit TEncoder(TEncoding encoding) : cp932_(encoding == TEncoding::Cp932) {}
    bool Cp932() const { return cp932_; }
    // A constant of ours, written in UTF-8.
    std::string Text(std::string_view utf8) const { return cp932_ ? cp932::FromUtf8(utf8) : std::string(utf8); }
    // A table value (code page 932 bytes): unchanged for cp932.
    std::optional<std::string> Value(std::string_view cp932Value) const
    {
        if (cp932_)
            return std::string(cp932Value);
        return cp932::TryToUtf8(cp932Value);
    }
    // Code points of a converted reading.
    std::optional<std::string> CodePoints(const std::u32string& text) const
    {
        std::string utf8;
        for (char32_t c : text)
            cp932::AppendUtf8(utf8, c);
        if (!cp932_)
            return utf8;
        return cp932::TryFromUtf8(utf8);
    }

private:
    bool cp932_;
};

void WriteAll(int fd, std::string_view bytes) noexcept
{
    (void)WriteKeepingWholeLines(fd, bytes, "\n", nullptr);
}

void Say(const TEnvironment& env, int fd, const std::string& utf8)
{
    if (env.terminalEncoding == TEncoding::Cp932) {
        const auto converted = cp932::TryFromUtf8(utf8);
        WriteAll(fd, converted ? *converted : utf8);
    } else {
        WriteAll(fd, utf8);
    }
}

// ---------------------------------------------------------------------------------------
// Tables

struct TRecordTexts {
    std::optional<std::string> kanji, reading; // code page 932
    std::optional<std::string> gender;
    std::optional<std::string> frequency;
};

struct TTable {
    std::string file;                   // "SEI.cds"
    std::string path;                   // native
    std::vector<cds::FieldDef> fields;
    std::vector<TRecordTexts> records;
};

bool SameFieldName(const std::string& cp932Name, std::string_view utf8Name)
{
    return cp932::EqualsIgnoreAsciiCase(cp932Name, cp932::FromUtf8(utf8Name));
}

bool HasField(const TTable& table, std::string_view utf8Name)
{
    return std::any_of(table.fields.begin(), table.fields.end(),
                       [&](const cds::FieldDef& f) { return SameFieldName(f.name, utf8Name); });
}

std::string JoinPath(const std::string& dir, const std::string& file)
{
    if (dir.empty())
        return file;
    const char last = dir.back();
#ifdef _WIN32
    if (last == '\\' || last == '/' || last == ':')
        return dir + file;
    return dir + "\\" + file;
#else
    return last == '/' ? dir + file : dir + "/" + file;
#endif
}

// Reads a table and the fields korokoro uses, record by record, through the window's table.
TTable LoadTable(const std::string& dir, const char* file, const char* tableName, const char* utf8Kanji,
                 const char* utf8Reading, bool wantGender, bool wantFrequency)
{
    TTable table;
    table.file = file;
    table.path = JoinPath(dir, file);
    cds::ReadResult read = cds::ReadTableFile(table.path);
    if (!read)
        Fail("表ファイル '" + PathText(table.path) + "' を読めません: " + Utf8(read.Description()));
    table.fields = read.table.fields;
    TNameTable names(tableName);
    names.Assign(std::move(read.table));
    if (names.Count() == 0)
        Fail("表ファイル '" + PathText(table.path) + "' にはレコードがありません");
    for (const char* field : {utf8Kanji, utf8Reading})
        if (!HasField(table, field))
            Fail("表ファイル '" + PathText(table.path) + "' に項目「" + field + "」がありません");
    const std::string kanji = cp932::FromUtf8(utf8Kanji), reading = cp932::FromUtf8(utf8Reading);
    const std::string gender = cp932::FromUtf8("性別"), frequency = cp932::FromUtf8("頻度");
    table.records.resize(static_cast<std::size_t>(names.Count()));
    names.GoFirst();
    for (TRecordTexts& record : table.records) {
        auto text = [](const TFieldValue& v) { return v ? std::optional<std::string>(std::string(*v)) : std::nullopt; };
        record.kanji = text(names.FieldValue(kanji));
        record.reading = text(names.FieldValue(reading));
        if (wantGender)
            record.gender = text(names.FieldValue(gender));
        if (wantFrequency)
            record.frequency = text(names.FieldValue(frequency));
        names.GoNext();
    }
    return table;
}

void RequireField(const TTable& table, const char* utf8Field, const char* option)
{
    if (!HasField(table, utf8Field))
        Fail(std::string(option) + ": 表ファイル '" + PathText(table.path) + "' に項目「" + utf8Field +
             "」がありません (この指定には「" + utf8Field + "」のある表が必要です)");
}

// ---------------------------------------------------------------------------------------
// Line pieces
//
// Every layout is the same four pieces: surname piece 0, given-name piece 0, surname piece 1,
// given-name piece 1 (the last two empty for layouts of one line part). Each position of a
// table's walk gets its two pieces built once, in the output's bytes, in slots of equal width,
// so that a name costs four fixed-size copies and two steps.

struct TPieceTable {
    std::size_t slot = 0;              // bytes per piece slot
    std::vector<char> arena;           // position p: piece 0 at 2p * slot, piece 1 at (2p + 1) * slot
    std::vector<std::uint16_t> length; // 2 per position
    std::vector<std::int32_t> record;  // the record each position uses
    std::vector<std::int32_t> badAt;   // positions whose record lacks a value (sorted)
    std::vector<std::string> badWhat;  // what is missing there (UTF-8)
    std::int32_t positions() const { return static_cast<std::int32_t>(record.size()); }
};

std::string CsvField(const std::string& value)
{
    if (value.find_first_of(",\"\r\n") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& value, bool cp932Bytes)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (cp932Bytes && cp932::IsLeadByte(c) && i + 1 < value.size()) {
            out += value.substr(i, 2); // a trail byte 0x5C is no backslash
            ++i;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct TLineParts {
    std::string kanjiGap, readingGap; // between surname and given name on a joined line
    std::string eol;
};

// The two pieces of one record. `surname` tells which side of the line it stands on.
std::pair<std::string, std::string> Pieces(TLayout layout, bool surname, const std::string& kanji,
                                           const std::string& reading, const TLineParts& parts, const TEncoder& enc)
{
    switch (layout) {
    case TLayout::Comma:
        if (surname)
            return {"'" + kanji + parts.kanjiGap, reading + parts.readingGap};
        return {kanji + "','", reading + "'" + parts.eol};
    case TLayout::Tab:
        if (surname)
            return {kanji + parts.kanjiGap, reading + parts.readingGap};
        return {kanji + "\t", reading + parts.eol};
    case TLayout::Kanji:
        return {surname ? kanji + parts.kanjiGap : kanji + parts.eol, {}};
    case TLayout::Reading:
        return {surname ? reading + parts.readingGap : reading + parts.eol, {}};
    case TLayout::Csv:
        return {CsvField(kanji) + ",", CsvField(reading) + (surname ? "," : parts.eol)};
    case TLayout::Jsonl:
    default:
        if (surname)
            return {enc.Text("{\"姓\":\"") + JsonString(kanji, enc.Cp932()) + enc.Text("\",\"名\":\""),
                    JsonString(reading, enc.Cp932()) + enc.Text("\",\"名よみ\":\"")};
        return {JsonString(kanji, enc.Cp932()) + enc.Text("\",\"姓よみ\":\""), JsonString(reading, enc.Cp932()) + "\"}" + parts.eol};
    }
}

std::string ConvertedReading(const std::string& cp932Reading, TKana kana, const TEncoder& enc, bool& ok)
{
    ok = true;
    if (kana == TKana::Hiragana) {
        auto value = enc.Value(cp932Reading);
        ok = value.has_value();
        return value.value_or("");
    }
    const auto utf8 = cp932::TryToUtf8(cp932Reading);
    if (!utf8) {
        ok = false;
        return {};
    }
    const auto converted = enc.CodePoints(ConvertReading(cp932::Utf8CodePoints(*utf8), kana));
    ok = converted.has_value();
    return converted.value_or("");
}

TPieceTable BuildPieces(const TTable& table, const std::vector<std::int32_t>& records, bool surname,
                        const TOptions& o, const TEncoder& enc, const TLineParts& parts, bool wrapRule)
{
    TPieceTable t;
    // The walk: the records, then the last one again (the window's wrap); no repeat when drawn.
    t.record = records;
    if (wrapRule)
        t.record.push_back(records.back());
    std::vector<std::pair<std::string, std::string>> pieces(records.size());
    std::vector<std::string> missing(records.size());
    const char* kanjiName = surname ? "姓" : "名";
    const char* readingName = surname ? "姓よみ" : "名よみ";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TRecordTexts& r = table.records[static_cast<std::size_t>(records[i])];
        if (!r.kanji || !r.reading) {
            missing[i] = !r.kanji ? kanjiName : readingName;
            continue;
        }
        const auto kanji = enc.Value(*r.kanji);
        bool readingOk = false;
        const std::string reading = ConvertedReading(*r.reading, o.kana, enc, readingOk);
        if (!kanji || !readingOk)
            Fail("表ファイル '" + PathText(table.path) + "' のレコード " + std::to_string(records[i]) +
                 " に、コードページ 932 の文字でないバイトがあります");
        pieces[i] = Pieces(o.layout, surname, *kanji, reading, parts, enc);
        t.slot = std::max({t.slot, pieces[i].first.size(), pieces[i].second.size()});
    }
    t.slot = (t.slot + 15) / 16 * 16;
    if (t.slot == 0)
        t.slot = 16;
    if (t.slot > 65535)
        Fail("表ファイル '" + PathText(table.path) + "' の値が長すぎます");
    const std::size_t n = t.record.size();
    t.arena.assign(n * 2 * t.slot, '\0');
    t.length.assign(n * 2, 0);
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t i = p < records.size() ? p : records.size() - 1;
        if (!missing[i].empty()) {
            t.badAt.push_back(static_cast<std::int32_t>(p));
            t.badWhat.push_back(missing[i]);
        }
        const auto& [first, second] = pieces[i];
        std::memcpy(&t.arena[2 * p * t.slot], first.data(), first.size());
        std::memcpy(&t.arena[(2 * p + 1) * t.slot], second.data(), second.size());
        t.length[2 * p] = static_cast<std::uint16_t>(first.size());
        t.length[2 * p + 1] = static_cast<std::uint16_t>(second.size());
    }
    return t;
}

// Widens the slots of `t` to `slot` bytes, so that both tables copy the same width.
void Reslot(TPieceTable& t, std::size_t slot)
{
    if (t.slot == slot)
        return;
    std::vector<char> arena(t.length.size() * slot, '\0');
    for (std::size_t k = 0; k < t.length.size(); ++k)
        std::memcpy(&arena[k * slot], &t.arena[k * t.slot], t.length[k]);
    t.arena = std::move(arena);
    t.slot = slot;
}

// ---------------------------------------------------------------------------------------
// Output

class TSink {
public:
    static constexpr std::size_t kBufferSize = 1u << 20;

    TSink(const TEnvironment& env, const TOptions& o) : env_(env)
    {
        if (!o.output) {
            fd_ = env.out;
            name_ = "標準出力";
            OpenStdout();
        } else {
            name_ = "ファイル '" + PathText(*o.output) + "'";
            Open(*o.output, o);
        }
        buffer_.reset(new char[kBufferSize + kSlack]);
    }
    ~TSink()
    {
        if (owned_)
            HG_CLI_CLOSE(fd_);
    }
    TSink(const TSink&) = delete;
    TSink& operator=(const TSink&) = delete;

    // Nothing before this run's bytes: a new or emptied file, a pipe, a terminal. A header or
    // byte-order mark is written only then.
    bool Empty() const { return startLength_ == 0; }
    char* At() { return buffer_.get() + used_; }
    void Advance(char* at) { used_ = static_cast<std::size_t>(at - buffer_.get()); }
    std::size_t Room() const { return kBufferSize - used_; } // and kSlack beyond
    void Put(std::string_view bytes)
    {
        if (bytes.size() > Room())
            Flush();
        std::memcpy(At(), bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void Flush()
    {
        const int err = WriteKeepingWholeLines(fd_, std::string_view(buffer_.get(), used_), eol_,
                                               truncatable_ ? &length_ : nullptr);
        used_ = 0;
        if (err == 0)
            return;
#ifdef EPIPE
        if (err == EPIPE)
            throw TFailure{ExitOk, {}}; // the reader has gone: nothing more to do
#endif
        Fail(name_ + " に書き込めません: " + Utf8(IoErrorReason(err)));
    }
    void Close()
    {
        Flush();
        if (owned_) {
            owned_ = false;
            const bool vanished = HasVanished(fd_);
            if (HG_CLI_CLOSE(fd_) != 0)
                Fail(name_ + " を閉じられません: " + Utf8(IoErrorReason(errno)));
            if (vanished)
                Fail(name_ + " を閉じられません: 書き込み中にファイルが削除されたため、書いた名前は残っていません");
        }
    }
    void SetLineEnd(std::string eol) { eol_ = std::move(eol); }

    static constexpr std::size_t kSlack = 4096; // room for one line beyond kBufferSize

private:
    void OpenStdout()
    {
#ifdef _WIN32
        // korokoro > file and >> file: the position tells what the file held before.
        if (::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_))) == FILE_TYPE_DISK) {
            const auto at = HG_CLI_LSEEK(fd_, 0, SEEK_CUR);
            if (at >= 0) {
                truncatable_ = true;
                length_ = startLength_ = static_cast<std::uint64_t>(at);
            }
        }
#else
        // A regular file (korokoro > file) is cut back to whole lines on a failure, from where
        // this run began writing.
        struct stat st {};
        if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            const int flags = fcntl(fd_, F_GETFL);
            const off_t at = (flags >= 0 && (flags & O_APPEND)) ? st.st_size : HG_CLI_LSEEK(fd_, 0, SEEK_CUR);
            if (at >= 0) {
                truncatable_ = true;
                length_ = startLength_ = static_cast<std::uint64_t>(at);
            }
        }
#endif
    }
    void Open(const std::string& path, const TOptions& o)
    {
        // The tables are never written, whatever name or link leads to them.
        const std::string dir = o.tablesDir ? *o.tablesDir : env_.exeDir;
        for (const char* table : {"SEI.cds", "MEI.cds"})
            if (SameFile(path, dir + table) || SameFile(path, env_.exeDir + table))
                Fail(name_ + " は名前の表ファイルです。表ファイルには書き込めません");
        // Never blocks on a FIFO without a reader; a file without write permission is refused,
        // also for root; --force empties a file only once it is known to be writable.
        const int fd = OpenOutputDescriptor(path, true, !o.append && !o.force, o.force);
        if (fd < 0) {
            if (-fd == EEXIST)
                Fail(name_ + " は既にあります。上書きするには --force、追加するには --append を指定してください");
            Fail(name_ + " を開けません: " + Utf8(IoErrorReason(-fd)));
        }
        fd_ = fd;
        owned_ = true;
        const auto end = HG_CLI_LSEEK(fd, 0, SEEK_END);
        truncatable_ = end >= 0;
        length_ = startLength_ = end >= 0 ? static_cast<std::uint64_t>(end) : 0;
    }

    const TEnvironment& env_;
    int fd_ = -1;
    bool owned_ = false;
    bool truncatable_ = false;
    std::uint64_t length_ = 0, startLength_ = 0;
    std::string name_;
    std::string eol_ = "\n";
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

// The bar on standard error: names done, rate, time left. Drawn only after the first second.
class TProgress {
public:
    TProgress(const TEnvironment& env, bool enabled, std::int64_t total)
        : env_(env), enabled_(enabled), total_(total), start_(Clock::now()), last_(start_)
    {
    }
    void Update(std::int64_t done)
    {
        if (!enabled_)
            return;
        const auto now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        shown_ = true;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = static_cast<double>(done) / seconds;
        const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
        const int width = 24;
        const int filled = static_cast<int>(static_cast<double>(width) * static_cast<double>(done) / static_cast<double>(total_));
        char line[200];
        std::snprintf(line, sizeof line, "\r[%s%s] %3d%%  %lld / %lld 名  %.1f 万名/秒  残り %d:%02d ",
                      std::string(static_cast<std::size_t>(filled), '#').c_str(),
                      std::string(static_cast<std::size_t>(width - filled), '.').c_str(),
                      static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total_)),
                      static_cast<long long>(done), static_cast<long long>(total_), rate / 10000.0,
                      static_cast<int>(left) / 60, static_cast<int>(left) % 60);
        Say(env_, env_.err, line);
    }
    void Finish()
    {
        if (shown_)
            Say(env_, env_.err, "\r" + std::string(79, ' ') + "\r");
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    const TEnvironment& env_;
    bool enabled_;
    std::int64_t total_;
    Clock::time_point start_, last_;
    bool shown_ = false;
};

// n names along the two walks, into the buffer at `out`. W: the slot width copied per piece
// (a multiple of 16 that the compiler turns into a few vector moves), 0 for exact copies.
template <std::size_t W, bool FourPieces>
char* Assemble(char* out, std::int64_t n, const TPieceTable& s, const TPieceTable& g, std::int32_t& ps, std::int32_t& pg)
{
    const char* const sArena = s.arena.data();
    const char* const gArena = g.arena.data();
    const std::uint16_t* const sLen = s.length.data();
    const std::uint16_t* const gLen = g.length.data();
    const std::size_t sSlot = s.slot, gSlot = g.slot;
    const std::int32_t sLast = s.positions() - 1, gLast = g.positions() - 1;
    std::int32_t a = ps, b = pg;
    auto copy = [&out](const char* from, std::size_t length) {
        if constexpr (W != 0)
            std::memcpy(out, from, W);
        else
            std::memcpy(out, from, length);
        out += length;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        const char* sp = sArena + 2 * static_cast<std::size_t>(a) * sSlot;
        const char* gp = gArena + 2 * static_cast<std::size_t>(b) * gSlot;
        copy(sp, sLen[2 * a]);
        copy(gp, gLen[2 * b]);
        if constexpr (FourPieces) {
            copy(sp + sSlot, sLen[2 * a + 1]);
            copy(gp + gSlot, gLen[2 * b + 1]);
        }
        a = a == sLast ? 0 : a + 1;
        b = b == gLast ? 0 : b + 1;
    }
    ps = a;
    pg = b;
    return out;
}

using TAssembler = char* (*)(char*, std::int64_t, const TPieceTable&, const TPieceTable&, std::int32_t&, std::int32_t&);

template <bool Four>
TAssembler PickAssembler(std::size_t slot)
{
    switch (slot) {
    case 16: return &Assemble<16, Four>;
    case 32: return &Assemble<32, Four>;
    case 48: return &Assemble<48, Four>;
    case 64: return &Assemble<64, Four>;
    default: return &Assemble<0, Four>;
    }
}

// The first name (from 0) of a walk from `start` that lands on a position in `bad`, or -1.
std::int64_t FirstBadName(const TPieceTable& t, std::int32_t start, std::int64_t count, std::size_t& which)
{
    if (t.badAt.empty())
        return -1;
    const std::int64_t n = t.positions();
    std::int64_t best = -1;
    for (std::size_t k = 0; k < t.badAt.size(); ++k) {
        const std::int64_t steps = (t.badAt[k] - start + n) % n;
        if (steps < count && (best < 0 || steps < best)) {
            best = steps;
            which = k;
        }
    }
    return best;
}

// Weighted draws over the positions of a piece table (no repeat of the last record).
class TWeighted {
public:
    TWeighted(const TTable& table, const std::vector<std::int32_t>& records, const TPieceTable& pieces)
    {
        std::uint64_t total = 0;
        for (std::size_t p = 0; p < records.size(); ++p) {
            if (std::binary_search(pieces.badAt.begin(), pieces.badAt.end(), static_cast<std::int32_t>(p)))
                continue;
            const auto& f = table.records[static_cast<std::size_t>(records[p])].frequency;
            if (!f || f->empty())
                continue;
            long long weight = 0;
            try {
                weight = std::stoll(*f);
            } catch (...) {
                continue;
            }
            if (weight <= 0)
                continue;
            total += static_cast<std::uint64_t>(weight);
            cumulative_.push_back(total);
            positions_.push_back(static_cast<std::int32_t>(p));
        }
    }
    bool Empty() const { return cumulative_.empty(); }
    std::size_t Ranked() const { return cumulative_.size(); }
    std::int32_t Draw(TSplitMix64& random) const
    {
        const std::uint64_t total = cumulative_.back();
        const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % total);
        std::uint64_t x;
        do {
            x = random.Next();
        } while (x >= limit);
        const std::uint64_t r = x % total;
        const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), r);
        return positions_[static_cast<std::size_t>(it - cumulative_.begin())];
    }

private:
    std::vector<std::uint64_t> cumulative_;
    std::vector<std::int32_t> positions_;
};

std::string Grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string FieldList(const TTable& t)
{
    std::string out;
    for (const cds::FieldDef& f : t.fields) {
        if (!out.empty())
            out += ", ";
        out += Utf8(f.name);
        switch (f.kind) {
        case cds::FieldKind::String: out += " (文字列 " + std::to_string(f.width) + ")"; break;
        case cds::FieldKind::Int32: out += " (整数)"; break;
        case cds::FieldKind::Int16: out += " (整数 16 ビット)"; break;
        default: out += " (その他)"; break;
        }
    }
    return out;
}

TEncoding OutputEncoding(const TOptions& o, const TEnvironment& env)
{
    if (o.encoding)
        return *o.encoding;
    if (!o.output && env.outIsTerminal)
        return env.terminalEncoding == TEncoding::Cp932 ? TEncoding::Cp932 : TEncoding::Utf8;
    return TEncoding::Cp932;
}

int Run(const TOptions& o, const TEnvironment& env)
{
    const std::string dir = o.tablesDir ? *o.tablesDir : env.exeDir;
    const bool wantGender = o.gender != TGender::Any;
    TTable sei = LoadTable(dir, "SEI.cds", "tblSei", "姓", "姓よみ", false, false);
    TTable mei = LoadTable(dir, "MEI.cds", "tblMei", "名", "名よみ", false, false);
    if (wantGender)
        RequireField(mei, "性別", "--gender");
    if (o.common) {
        RequireField(sei, "頻度", "--common");
        RequireField(mei, "頻度", "--common");
    }
    if (wantGender || o.common) {
        sei = LoadTable(dir, "SEI.cds", "tblSei", "姓", "姓よみ", false, o.common);
        mei = LoadTable(dir, "MEI.cds", "tblMei", "名", "名よみ", wantGender, o.common);
    }

    std::vector<std::int32_t> seiRecords(sei.records.size()), meiRecords;
    for (std::size_t i = 0; i < seiRecords.size(); ++i)
        seiRecords[i] = static_cast<std::int32_t>(i);
    const std::string wanted = cp932::FromUtf8(o.gender == TGender::Male ? "男" : "女");
    for (std::size_t i = 0; i < mei.records.size(); ++i)
        if (!wantGender || mei.records[i].gender == wanted || mei.records[i].gender == cp932::FromUtf8("両"))
            meiRecords.push_back(static_cast<std::int32_t>(i));
    if (meiRecords.empty())
        Fail("--gender: 表ファイル '" + PathText(mei.path) + "' に「性別」が「" + Utf8(wanted) + "」の名がありません");
    const std::int32_t S = static_cast<std::int32_t>(seiRecords.size());
    const std::int32_t G = static_cast<std::int32_t>(meiRecords.size());

    if (o.start && (o.start->surname >= S || o.start->givenName >= G))
        Fail("--start: 開始レコードは姓 0 から " + std::to_string(S - 1) + "、名 0 から " + std::to_string(G - 1) +
                 (wantGender ? " (その性別の名の中の番号)" : "") + " までです",
             ExitUsage);

    const std::uint64_t seed = o.seed ? *o.seed : ClockSeed();
    const TStart start = o.start ? *o.start : StartFromSeed(seed, S, G);

    if (o.info) {
        const TEncoding messages = o.encoding ? *o.encoding : env.terminalEncoding;
        std::string text;
        text += "姓の表: " + PathText(sei.path) + "\n  レコード " + Grouped(sei.records.size()) + " 件; 項目: " + FieldList(sei) + "\n";
        text += "名の表: " + PathText(mei.path) + "\n  レコード " + Grouped(mei.records.size()) + " 件";
        if (wantGender)
            text += " (うち「" + Utf8(wanted) + "」" + Grouped(static_cast<std::uint64_t>(G)) + " 件)";
        text += "; 項目: " + FieldList(mei) + "\n";
        if (o.common) {
            text += "--common: 名前ごとに姓と名を「頻度」に応じて選びます。重複しない保証はありません。\n";
        } else {
            const TRepeatFreeRuns runs = RepeatFreeRuns(S, G, (o.start || o.seed) ? &start : nullptr);
            text += "組の周期: " + Grouped(runs.period) + " 名 ((" + Grouped(static_cast<std::uint64_t>(S)) + "+1) と (" +
                    Grouped(static_cast<std::uint64_t>(G)) + "+1) の最小公倍数)\n";
            text += "重複しない最長の連続: " + Grouped(runs.longest) + " 名 (最もよい開始位置から)\n";
            text += "最も短い場合: " + Grouped(runs.shortest) +
                    " 名 (表の最後のレコードは折り返しで 2 回続けて使われるため、開始位置によっては早く重複します)\n";
            const TRepeatFreeRuns exceptLast = RepeatFreeRuns(S, G, nullptr, true);
            text += "両方の表の最後のレコードからなる 1 名を除けば、どの開始位置からでも " + Grouped(exceptLast.shortest) +
                    " 名までは重複しません\n";
            if (o.start || o.seed)
                text += "この開始位置 (" + std::to_string(start.surname) + "," + std::to_string(start.givenName) +
                        ") からの重複しない連続: " + Grouped(runs.fromStart) + " 名\n";
        }
        TEnvironment infoEnv = env;
        infoEnv.terminalEncoding = messages == TEncoding::Cp932 ? TEncoding::Cp932 : TEncoding::Utf8;
        Say(infoEnv, env.out, text);
        return ExitOk;
    }

    const TEncoding encoding = OutputEncoding(o, env);
    const TEncoder enc(encoding);
    TLineParts parts;
    parts.eol = o.lf ? "\n" : "\r\n";
    parts.kanjiGap = enc.Text("　");
    parts.readingGap = enc.Text(o.kana == TKana::HalfWidth || o.kana == TKana::Romaji ? " " : "　");
    const bool wrap = !o.common;
    TPieceTable s = BuildPieces(sei, seiRecords, true, o, enc, parts, wrap);
    TPieceTable g = BuildPieces(mei, meiRecords, false, o, enc, parts, wrap);
    const bool four = o.layout != TLayout::Kanji && o.layout != TLayout::Reading;
    const std::size_t slot = std::max(s.slot, g.slot);
    Reslot(s, slot);
    Reslot(g, slot);
    const std::size_t maxLine = (four ? 2 : 1) * (s.slot + g.slot) + 64;
    if (maxLine > TSink::kSlack)
        Fail("表の値が長すぎます");

    std::optional<TWeighted> seiWeights, meiWeights;
    if (o.common) {
        seiWeights.emplace(sei, seiRecords, s);
        meiWeights.emplace(mei, meiRecords, g);
        for (const auto* w : {&*seiWeights, &*meiWeights})
            if (w->Empty())
                Fail(std::string("--common: 表ファイル '") + PathText(w == &*seiWeights ? sei.path : mei.path) +
                     "' に「頻度」のある名前がありません");
    }

    // A record without a value ends the run at the name that would use it, as in the window.
    std::int64_t count = o.count;
    std::string stopMessage;
    if (!o.common) {
        std::size_t ks = 0, kg = 0;
        const std::int64_t fs = FirstBadName(s, start.surname, count, ks);
        const std::int64_t fg = FirstBadName(g, start.givenName, count, kg);
        const bool surnameFirst = fs >= 0 && (fg < 0 || fs <= fg);
        const std::int64_t first = surnameFirst ? fs : fg;
        if (first >= 0) {
            count = first;
            const TTable& t = surnameFirst ? sei : mei;
            const TPieceTable& p = surnameFirst ? s : g;
            const std::size_t k = surnameFirst ? ks : kg;
            stopMessage = std::to_string(first + 1) + " 名目: 表ファイル '" + PathText(t.path) + "' のレコード " +
                          std::to_string(p.record[static_cast<std::size_t>(p.badAt[k])]) + " の項目「" + p.badWhat[k] +
                          "」に値がありません";
        }
    }

    TSink sink(env, o);
    sink.SetLineEnd(parts.eol);
    const bool fresh = sink.Empty();
    if (encoding == TEncoding::Utf8Bom && fresh)
        sink.Put("\xEF\xBB\xBF");
    if (o.header && fresh)
        sink.Put(enc.Text("姓,名,姓よみ,名よみ") + parts.eol);

    const bool progressWanted = env.errIsTerminal && !o.quiet && !(!o.output && env.outIsTerminal);
    TProgress progress(env, progressWanted, o.count);
    std::int32_t ps = start.surname, pg = start.givenName;
    std::int64_t done = 0;
    if (!o.common) {
        const TAssembler assemble = four ? PickAssembler<true>(slot) : PickAssembler<false>(slot);
        while (done < count) {
            std::int64_t n = static_cast<std::int64_t>(sink.Room() / maxLine);
            if (n == 0) {
                sink.Flush();
                progress.Update(done);
                continue;
            }
            n = std::min(n, count - done);
            sink.Advance(assemble(sink.At(), n, s, g, ps, pg));
            done += n;
        }
    } else {
        TSplitMix64 random(seed);
        while (done < count) {
            if (sink.Room() < maxLine) {
                sink.Flush();
                progress.Update(done);
            }
            std::int32_t a = seiWeights->Draw(random), b = meiWeights->Draw(random);
            // Two-piece layouts have empty second pieces: the four-piece copy writes the same bytes.
            sink.Advance(Assemble<0, true>(sink.At(), 1, s, g, a, b));
            ++done;
        }
    }
    sink.Close();
    progress.Finish();
    if (!stopMessage.empty())
        Fail(stopMessage);
    return ExitOk;
}

} // namespace

int RunKorokoro(const std::vector<std::string>& args, const TEnvironment& env)
{
    const TParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        Say(env, env.err, "korokoro: " + parsed.error + "\n");
        return ExitUsage;
    }
    const TOptions& o = parsed.options;
    if (o.help) {
        Say(env, env.out, HelpText());
        return ExitOk;
    }
    if (o.version) {
        Say(env, env.out, std::string("korokoro (ころころ帳) ") + HG_VERSION + "\n");
        return ExitOk;
    }
    try {
        return Run(o, env);
    } catch (const TFailure& failure) {
        if (!failure.message.empty())
            Say(env, env.err, "korokoro: " + failure.message + "\n");
        return failure.status;
    } catch (const EHanagumoError& e) {
        // A path in the message is the file system's bytes: shown as it is.
        const std::string text = e.HasPath() ? Utf8(e.Before()) + PathText(e.Path()) + Utf8(e.After()) : Utf8(e.what());
        Say(env, env.err, "korokoro: " + text + "\n");
        return ExitFailure;
    } catch (const std::bad_alloc&) {
        Say(env, env.err, "korokoro: メモリが足りません\n");
        return ExitFailure;
    }
}

TEnvironment ProcessEnvironment(const char* argv0)
{
    TEnvironment env;
#ifdef _WIN32
    char path[MAX_PATH * 2] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string exe = n > 0 ? std::string(path, n) : std::string(argv0 ? argv0 : "");
    env.exeDir = std::string(cp932::SplitPathWindows(exe).directory);
    env.outIsTerminal = _isatty(1) != 0;
    env.errIsTerminal = _isatty(2) != 0;
    env.terminalEncoding = GetConsoleOutputCP() == CP_UTF8 ? TEncoding::Utf8 : TEncoding::Cp932;
    _setmode(1, _O_BINARY);
#else
    std::string exe;
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
        exe.assign(path, static_cast<std::size_t>(n));
    else if (argv0)
        exe = argv0;
    const std::size_t slash = exe.rfind('/');
    env.exeDir = slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
    env.outIsTerminal = ::isatty(1) != 0;
    env.errIsTerminal = ::isatty(2) != 0;
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    std::string upper;
    for (char c : codeset)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const bool shiftJis = upper.find("SJIS") != std::string::npos || upper.find("SHIFT") != std::string::npos ||
                          upper.find("932") != std::string::npos;
    env.terminalEncoding = shiftJis ? TEncoding::Cp932 : TEncoding::Utf8;
    std::setlocale(LC_CTYPE, "C");
#endif
    return env;
}

} // namespace hg::cli

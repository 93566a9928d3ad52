/*
 * Tests the korokoro command-line name generator by calling RunKorokoro in-process against small
 * name tables written into a separate temporary folder for each test, and on POSIX also by
 * starting the built program as a real process. The fixture writes binary SEI.cds and MEI.cds
 * files, points the environment's exeDir at that folder, and Run captures standard output and
 * error through files that it truncates on every call and reads back afterwards. Output is checked
 * byte for byte against the window's run through the fake window, against sequences traced by
 * hand, or against other runs with the same options. Status 0 means the names were written, 1 a
 * failure while running, such as a refused or unwritable output, and 2 an option error with a
 * one-line message. The process tests use fork, pipes, a pseudo terminal and signals for what only
 * a real process shows: stop signals, closed pipes, deleted files and the progress bar.
 */
#include "korokoro.h"
#include "sink.h"

#include "cds.h"
#include "cp932.h"
#include "fakewindow.h"
#include "nametable.h"
#include "run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>

using namespace hg;
using namespace hg::names;
using namespace hg::cli;

namespace {

namespace fs = std::filesystem;

// Turns UTF-8 literals into code page 932 bytes, the form the tables store and the fixture's
// default output encoding.
std::string Sjis(const char* utf8) { return base::cp932::FromUtf8(utf8); }

// Every field gets width 20; the kind defaults to String, and the tests use Int32 only for the
// frequency column.
cds::TFieldDef Field(const char* utf8Name, cds::TFieldKind kind = cds::TFieldKind::String)
{
    cds::TFieldDef f;
    f.name = Sjis(utf8Name);
    f.kind = kind;
    f.width = 20;
    return f;
}

// Values are code page 932 strings; an empty cds::TValue (std::nullopt) stands for a record field
// with no value.
cds::TValue Text(const char* utf8) { return Sjis(utf8); }

// Surnames: 4 records, one reading that needs quoting in CSV. Given names: 3 records with the
// newer fields 性別 and 頻度 when `extended`.
void WriteTables(const fs::path& dir, bool extended)
{
    cds::TTableData sei;
    sei.fields = {Field("姓"), Field("姓よみ")};
    if (extended)
        sei.fields.push_back(Field("頻度", cds::TFieldKind::Int32));
    // The reading of 服部 holds both a double quote and a comma, so CSV must quote that field and
    // double the quote, and JSON must escape the quote.
    const char* rows[][3] = {{"佐藤", "さとう", "900"}, {"大野", "おおの", "100"}, {"難波", "なんば", ""}, {"服部", "は\"っ,とり", "0"}};
    for (const auto& r : rows) {
        std::vector<cds::TValue> row = {Text(r[0]), Text(r[1])};
        // An empty frequency string becomes no value rather than 0, so 難波 has no value and 服部 has
        // 0; the --common test expects neither to be drawn.
        if (extended)
            row.push_back(*r[2] ? cds::TValue(r[2]) : std::nullopt);
        sei.rows.push_back(row);
    }
    cds::TTableData mei;
    mei.fields = {Field("名"), Field("名よみ")};
    if (extended) {
        mei.fields.push_back(Field("性別"));
        mei.fields.push_back(Field("頻度", cds::TFieldKind::Int32));
    }
    // 優希 gets an empty gender and no frequency, so --gender 女 passes over it and --common never
    // draws it; 京子 is the only 女 record.
    const char* given[][4] = {{"俊一", "しゅんいち", "男", "10"}, {"京子", "きょうこ", "女", "30"}, {"優希", "ゆうき", "", ""}};
    for (const auto& r : given) {
        std::vector<cds::TValue> row = {Text(r[0]), Text(r[1])};
        if (extended) {
            row.push_back(Text(r[2]));
            row.push_back(*r[3] ? cds::TValue(r[3]) : std::nullopt);
        }
        mei.rows.push_back(row);
    }
    // Both tables go through WriteBinary and overwrite any file of the same name, which later
    // tests rely on to replace one table partway through.
    for (const auto& [name, table] : {std::pair{"SEI.cds", &sei}, std::pair{"MEI.cds", &mei}}) {
        const auto bytes = cds::WriteBinary(*table);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

// Each test gets its own folder and environment; a test may change env_, and every Run starts from
// a copy of it.
class TKorokoroTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the current test, so no two tests share tables, and it is
        // emptied first so leftovers from an interrupted run cannot leak in.
        dir_ = fs::temp_directory_path() / ("hg_cli_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteTables(dir_, true);
        // With no --tables option the tables are looked up here, as Run({}) in the missing-tables
        // test shows by reporting this folder's MEI.cds.
        env_.exeDir = dir_.string() + "/";
        // As under a code page 932 locale (Windows): the window's bytes, CR LF.
        env_.localeEncoding = TEncoding::Cp932;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    struct TResult {
        int status;
        std::string out, err;
    };
    // Runs with standard output and error in files, or standard output on `outFd`.
    TResult Run(std::vector<std::string> args, int outFd = -1)
    {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        // The copy keeps this call's descriptors out of env_, so the next Run starts again from
        // the test's own settings.
        TEnvironment env = env_;
#ifdef _WIN32
        constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_BINARY;
#else
        constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC;
#endif
        // A caller's outFd is used as it is and left open. Otherwise standard output goes to a
        // truncated file; O_BINARY on Windows keeps CR LF from being translated, so line-end
        // checks see the program's exact bytes.
        env.out = outFd >= 0 ? outFd : ::open(out.string().c_str(), kFlags, 0644);
        env.err = ::open(err.string().c_str(), kFlags, 0644);
        const int status = RunKorokoro(args, env);
        if (outFd < 0)
            ::close(env.out);
        ::close(env.err);
        // When the caller owns standard output, out is returned empty, because the bytes went to
        // that descriptor.
        return {status, outFd < 0 ? Read(out) : std::string(), Read(err)};
    }

    fs::path dir_;
    TEnvironment env_;
};

// The window's run on the same tables and start records, writing a file in `layout`.
std::string WindowFile(const fs::path& dir, int layout, int count, int s, int g)
{
    // Both fake tables are positioned on records s and g before the run, matching the CLI's
    // --start s,g.
    test::TFakeRunWindow w;
    w.sei.Load((dir / "SEI.cds").string());
    w.mei.Load((dir / "MEI.cds").string());
    w.sei.GoFirst();
    w.sei.MoveForward(s);
    w.mei.GoFirst();
    w.mei.MoveForward(g);
    const fs::path file = dir / ("window" + std::to_string(layout) + ".txt");
    // The file is removed first, so each call starts with no destination and returns only the
    // bytes of this run.
    fs::remove(file);
    w.destination = file.string();
    w.layout = layout;
    // The count is passed as text, the way the window's field holds it.
    w.countText = std::to_string(count);
    ExecuteRun(w);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TKorokoroTest, SameBytesAsTheWindowForEveryLayoutAndStart)
{
    // 4 layouts × 3 starts give 12 comparisons of 23 names each; 23 is more than the 20-name
    // period these tables have, so the wrap is compared as well.
    for (int layout = 0; layout < 4; ++layout)
        for (const auto& [s, g] : {std::pair{0, 0}, std::pair{3, 2}, std::pair{2, 1}}) {
            const auto r = Run({"--start", std::to_string(s) + "," + std::to_string(g), "-n", "23", "--layout",
                                std::to_string(layout)});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, WindowFile(dir_, layout, 23, s, g)) << "layout " << layout << " from " << s << "," << g;
        }
    // The layout name "reading" has to give the same bytes as layout number 3.
    const auto named = Run({"--start", "1,1", "-n", "9", "--layout", "reading"});
    EXPECT_EQ(named.out, WindowFile(dir_, 3, 9, 1, 1));
}

TEST_F(TKorokoroTest, SequenceFollowsTheWrapRule)
{
    // 4 surnames from record 2 and 3 given names from 0: 2,3,3,0,1,2,3,3 and 0,1,2,2,0,1,2,2.
    const auto r = Run({"--start", "2,0", "-n", "8", "--layout", "kanji", "--encoding", "utf-8", "--lf"});
    EXPECT_EQ(r.out,
              "難波　俊一\n服部　京子\n服部　優希\n佐藤　優希\n大野　俊一\n難波　京子\n服部　優希\n服部　優希\n");
}

TEST_F(TKorokoroTest, SeedGivesTheSameNamesEveryRun)
{
    const auto a = Run({"--seed", "12345", "-n", "50"});
    const auto b = Run({"--seed", "12345", "-n", "50"});
    EXPECT_EQ(a.out, b.out);
    // StartFromSeed is given the record counts 4 and 3, and --seed must produce exactly the run of
    // the start it derives.
    const TStart start = StartFromSeed(12345, 4, 3);
    EXPECT_EQ(a.out, Run({"--start", std::to_string(start.surname) + "," + std::to_string(start.givenName), "-n", "50"}).out);
    // -1 and 2^64 − 1 must select the same seed, so a negative seed wraps into an unsigned 64-bit
    // value.
    EXPECT_EQ(Run({"--seed", "-1", "-n", "5"}).out, Run({"--seed", "18446744073709551615", "-n", "5"}).out);
}

TEST_F(TKorokoroTest, LayoutsKanaAndEncodings)
{
    // Start 3,0 makes 服部, with its quoted reading, the surname of both lines.
    const std::vector<std::string> from = {"--start", "3,0", "-n", "2", "--lf", "--encoding", "utf-8"};
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = from;
        args.insert(args.end(), more.begin(), more.end());
        const auto r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    // CSV wraps the reading in quotes and doubles its inner quote, so は"っ,とり becomes "は""っ,とり".
    EXPECT_EQ(run({"--layout", "csv", "--header"}),
              "姓,名,姓よみ,名よみ\n服部,俊一,\"は\"\"っ,とり\",しゅんいち\n服部,京子,\"は\"\"っ,とり\",きょうこ\n");
    // JSON escapes the quote with a backslash and leaves the comma as it is.
    EXPECT_EQ(run({"--layout", "jsonl"}),
              "{\"姓\":\"服部\",\"名\":\"俊一\",\"姓よみ\":\"は\\\"っ,とり\",\"名よみ\":\"しゅんいち\"}\n"
              "{\"姓\":\"服部\",\"名\":\"京子\",\"姓よみ\":\"は\\\"っ,とり\",\"名よみ\":\"きょうこ\"}\n");
    // The katakana conversion leaves the quote and the comma untouched, and the tab layout puts
    // one tab between the kanji part and the reading part.
    EXPECT_EQ(run({"--layout", "tab", "--kana", "katakana"}), "服部　俊一\tハ\"ッ,トリ　シュンイチ\n服部　京子\tハ\"ッ,トリ　キョウコ\n");
    EXPECT_EQ(run({"--layout", "reading", "--kana", "halfwidth"}), "ﾊ\"ｯ,ﾄﾘ ｼｭﾝｲﾁ\nﾊ\"ｯ,ﾄﾘ ｷｮｳｺ\n");

    // No --encoding or --lf here, so the fixture's code page 932 locale brings CR LF; the romaji
    // itself is the same in any encoding.
    const auto romaji = Run({"--start", "0,0", "-n", "3", "--layout", "reading", "--kana", "romaji"});
    EXPECT_EQ(romaji.out, "Sato Shunichi\r\nOno Kyoko\r\nNamba Yuki\r\n") << "romaji is ASCII in every encoding";

    // utf-8-bom writes EF BB BF before the first line and still keeps the locale's CR LF.
    const auto bom = Run({"--start", "0,0", "-n", "1", "--layout", "kanji", "--encoding", "utf-8-bom"});
    EXPECT_EQ(bom.out, "\xEF\xBB\xBF佐藤　俊一\r\n");
    const auto sjis = Run({"--start", "0,0", "-n", "1", "--layout", "kanji"});
    EXPECT_EQ(sjis.out, Sjis("佐藤　俊一") + "\r\n");
    // CSV quoting also applies in code page 932, after the reading is turned into katakana.
    const auto csvSjis = Run({"--start", "3,0", "-n", "1", "--layout", "csv", "--kana", "katakana"});
    EXPECT_EQ(csvSjis.out, Sjis("服部,俊一,\"ハ\"\"ッ,トリ\",シュンイチ") + "\r\n");
}

// Romaji reads the long vowels off the kanji of each name.
TEST_F(TKorokoroTest, RomajiUsesTheKanjiOfTheName)
{
    // Each table is replaced by a single record, so start 0,0 pairs exactly these two names; 兵衛
    // tests a long vowel that stays unwritten even though the next kanji starts with a vowel.
    for (const auto& [file, kanji, kana] : {std::tuple{"SEI.cds", "松浦", "まつうら"}, std::tuple{"MEI.cds", "兵衛", "ひょうえ"}}) {
        cds::TTableData table;
        table.fields = {Field(file[0] == 'S' ? "姓" : "名"), Field(file[0] == 'S' ? "姓よみ" : "名よみ")};
        table.rows.push_back({Text(kanji), Text(kana)});
        const auto bytes = cds::WriteBinary(table);
        std::ofstream(dir_ / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const auto r = Run({"--start", "0,0", "-n", "1", "--layout", "csv", "--kana", "romaji", "--encoding", "utf-8", "--lf"});
    EXPECT_EQ(r.out, "松浦,兵衛,Matsuura,Hyoe\n") << r.err;
}

// UTF-8 with LF unless the locale's code page is 932; into a terminal, a pipe or a file alike.
TEST_F(TKorokoroTest, DefaultEncodingAndLineEndFollowTheLocale)
{
    const std::string utf8 = "佐藤　俊一", sjis = Sjis("佐藤　俊一");
    const std::string json = "{\"姓\":\"佐藤\",\"名\":\"俊一\",\"姓よみ\":\"さとう\",\"名よみ\":\"しゅんいち\"}";
    struct TCase {
        TEncoding locale;
        bool terminal;
        std::vector<std::string> more;
        std::string expected;
    };
    const TCase cases[] = {
        {TEncoding::Utf8, false, {}, utf8 + "\n"},
        {TEncoding::Utf8, true, {}, utf8 + "\n"},
        {TEncoding::Cp932, false, {}, sjis + "\r\n"},
        {TEncoding::Cp932, true, {}, sjis + "\r\n"},
        {TEncoding::Utf8, false, {"--encoding", "cp932", "--crlf"}, sjis + "\r\n"}, // the window's bytes
        {TEncoding::Cp932, false, {"--encoding", "utf-8", "--lf"}, utf8 + "\n"},
        {TEncoding::Utf8, false, {"--crlf", "--lf"}, utf8 + "\n"}, // the last one counts
        {TEncoding::Cp932, false, {"--layout", "jsonl"}, json + "\r\n"}, // JSON is UTF-8 always
        {TEncoding::Utf8, false, {"--layout", "jsonl"}, json + "\n"},
    };
    for (const TCase& c : cases) {
        // terminalEncoding is set along with localeEncoding, and the terminal and non-terminal
        // cases expect the same bytes, so a terminal does not change the default.
        env_.localeEncoding = env_.terminalEncoding = c.locale;
        env_.outIsTerminal = c.terminal;
        std::vector<std::string> args = {"--start", "0,0", "-n", "1", "--layout", "kanji"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << (c.locale == TEncoding::Cp932 ? "cp932 locale " : "UTF-8 locale ")
                                     << (c.more.empty() ? "" : c.more[0] + " " + c.more[1]);
    }
}

// --skip N begins N names into the sequence the same options give, so that parts join byte for
// byte; any N up to 2^63 - 1 answers at once.
TEST_F(TKorokoroTest, SkippedPartsJoinIntoTheWholeRun)
{
    env_.localeEncoding = TEncoding::Utf8;
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--seed", "5"}, {"--start", "4,1", "--layout", "csv"},
                                                    {"--seed", "9", "--gender", "女"}, {"--seed", "3", "--common"}}) {
        auto run = [&](std::vector<std::string> more) {
            std::vector<std::string> args = options;
            args.insert(args.end(), more.begin(), more.end());
            const auto r = Run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };
        // 3000 names cut into three parts of 1000 must join back into the same bytes, for a seeded
        // run, a started CSV run, a gender-filtered run and a frequency-drawn run alike.
        const std::string whole = run({"-n", "3000"});
        EXPECT_EQ(run({"-n", "1000"}) + run({"--skip", "1000", "-n", "1000"}) + run({"--skip", "2000", "-n", "1000"}), whole)
            << options[0] << " " << options[1];
    }
    // 5 surname positions and 4 given-name positions: 2^63 - 1 names on from 0,0 is 2,3.
    const auto far = Run({"--start", "0,0", "--skip", "9223372036854775807", "-n", "3", "--layout", "kanji"});
    // Worked numbers: 2^63 − 1 leaves 2 when divided by 5 and 3 when divided by 4, and each name
    // moves both positions on by one, so the skip lands on 2,3.
    EXPECT_EQ(far.status, 0) << far.err;
    EXPECT_EQ(far.out, Run({"--start", "2,3", "-n", "3", "--layout", "kanji"}).out);
    // A start may name the doubled last record (position S or G).
    EXPECT_EQ(Run({"--start", "4,3", "-n", "2", "--layout", "kanji"}).out, "服部　優希\n佐藤　俊一\n");
    // 4 surname records give positions 0 to 4, so 5 is out of range and an option error with
    // status 2.
    EXPECT_EQ(Run({"--start", "5,0"}).status, 2);
}

TEST_F(TKorokoroTest, ExistingFileIsRefusedUnlessAppendOrForce)
{
    const fs::path file = dir_ / "names.txt";
    // The old content ends with a line end, so the append below must add no extra break.
    std::ofstream(file, std::ios::binary) << "old\r\n";
    const std::string path = file.string();
    // Without --append or --force an existing file is refused with status 1, the message points to
    // --force, and the file keeps its bytes.
    const auto refused = Run({"-n", "2", "-o", path});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(Read(file), "old\r\n");

    ASSERT_EQ(Run({"-n", "1", "--start", "0,0", "--layout", "kanji", "-o", path, "--append"}).status, 0);
    EXPECT_EQ(Read(file), "old\r\n" + Sjis("佐藤　俊一") + "\r\n");
    ASSERT_EQ(Run({"-n", "1", "--start", "1,1", "--layout", "kanji", "-o", path, "--force"}).status, 0);
    EXPECT_EQ(Read(file), Sjis("大野　京子") + "\r\n");

    // Appending CSV to a file that has lines writes no second header; a new file gets it.
    ASSERT_EQ(Run({"-n", "1", "--start", "0,0", "--layout", "csv", "--header", "-o", path, "--append"}).status, 0);
    // The file already has lines, so --header writes no header on append; the new file below gets
    // the header line first.
    EXPECT_EQ(Read(file), Sjis("大野　京子") + "\r\n" + Sjis("佐藤,俊一,さとう,しゅんいち") + "\r\n");
    ASSERT_EQ(Run({"-n", "1", "--start", "0,0", "--layout", "csv", "--header", "-o", (dir_ / "new.csv").string()}).status, 0);
    EXPECT_EQ(Read(dir_ / "new.csv"), Sjis("姓,名,姓よみ,名よみ") + "\r\n" + Sjis("佐藤,俊一,さとう,しゅんいち") + "\r\n");

    // A folder that does not exist ends with status 1 and a message naming the file.
    const auto missingDir = Run({"-n", "1", "-o", (dir_ / "no" / "such.txt").string()});
    EXPECT_EQ(missingDir.status, 1);
    EXPECT_NE(missingDir.err.find("such.txt"), std::string::npos);
}

#ifndef _WIN32
// As in the window: the tables, a read-only file (also for root) and a FIFO without a reader
// are refused at once and left as they were.
TEST_F(TKorokoroTest, OutputsThatMustNotBeWrittenAreRefused)
{
    const std::string table = Read(dir_ / "SEI.cds");
    // The link points at a table, so the refusal has to follow links and not just compare the path
    // it was given.
    fs::create_symlink(dir_ / "SEI.cds", dir_ / "link.txt");
    const std::string readOnly = (dir_ / "ro.txt").string();
    std::ofstream(readOnly, std::ios::binary) << "keep\r\n";
    // Root can write a file whose mode forbids writing, so for the refusal to hold under root it
    // cannot depend on the open failing.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Opening a FIFO for writing blocks until some reader opens it, so a refusal that came too
    // late would hang this test.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);

    for (const std::string& target : {(dir_ / "SEI.cds").string(), (dir_ / "link.txt").string(), readOnly,
                                     (dir_ / "fifo").string()}) {
        // Both ways of writing over an existing file are tried for every target, and each must
        // fail and name the target.
        for (const char* how : {"--force", "--append"}) {
            const auto r = Run({"-n", "3", "-o", target, how});
            EXPECT_EQ(r.status, 1) << target << " " << how;
            EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(Read(dir_ / "SEI.cds"), table);
    EXPECT_EQ(Read(readOnly), "keep\r\n");
}
#endif

TEST_F(TKorokoroTest, FailedWriteNamesTheFileAndTheReason)
{
    // Writes to /dev/full fail with ENOSPC; the message must name the file and give that reason in
    // Japanese.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const auto r = Run({"-n", "100000", "-o", "/dev/full", "--append"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ディスクの空き領域が不足しています"), std::string::npos) << r.err;
}

TEST_F(TKorokoroTest, OptionErrorsNameTheOptionAndExitTwo)
{
    // Each case is a usage error, and mention is a fragment the one-line message must contain,
    // such as the option name or the list of allowed values. 2147483648 is one more than the
    // largest 32-bit signed int, and after -- the "-n" counts as a stray argument.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-n", "0"}, "--count"},          {{"-n", "abc"}, "--count"},      {{"-n", "2147483648"}, "--count"},
        {{"--count"}, "--count"},          {{"--layout", "x"}, "csv, jsonl"}, {{"--kana", "kata"}, "romaji"},
        {{"--encoding", "latin1"}, "utf-8"}, {{"--seed", "1x"}, "--seed"},  {{"--start", "1"}, "S,G"},
        {{"--start", "9,0"}, "--start"},   {{"--gender", "x"}, "男"},       {{"--bogus"}, "--bogus"},
        {{"--append"}, "-o"},              {{"--header"}, "csv"},           {{"--seed", "1", "--start", "0,0"}, "--seed"},
        {{"stray"}, "stray"},              {{"--skip", "-1"}, "--skip"},    {{"--", "-n", "5"}, "-n"},
        {{"--layout", "jsonl", "--encoding", "cp932"}, "jsonl"},
    };
    // Every usage error exits with 2, writes exactly one line to standard error pointing to
    // korokoro --help, and writes nothing to standard output.
    for (const auto& [args, mention] : cases) {
        const auto r = Run(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_NE(r.err.find(mention), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("korokoro --help"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// u8string gives the path as UTF-8 on every platform, the form in which these tests pass paths on
// the command line.
std::string Utf8Of(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Paths from the command line as UTF-8 (Windows) or the file system's bytes: a tables folder
// named 表 (95 5C in code page 932) given without its final separator, an output folder with a
// blank and Japanese characters. The tables stay unwritable whichever way --tables names them.
TEST_F(TKorokoroTest, JapaneseTablesFolderAndOutputPath)
{
    const fs::path tables = dir_ / fs::path(u8"ツール") / fs::path(u8"表");
    const fs::path out = dir_ / fs::path(u8"出力 先");
    fs::create_directories(tables);
    fs::create_directories(out);
    WriteTables(tables, true);
    // The table's bytes are saved so the check at the end proves the refused writes changed
    // nothing.
    const std::string sei = Read(tables / "SEI.cds");

    const std::string target = Utf8Of(out / "en.txt");
    // The tables folder is passed without its final separator and the output path contains a
    // blank; the output is the default code page 932 with CR LF.
    const auto r = Run({"--tables", Utf8Of(tables), "-n", "1", "--start", "0,0", "--layout", "kanji", "-o", target});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(out / "en.txt"), Sjis("佐藤　俊一") + "\r\n");

    // No --tables, so the fixture's tables are used; the target now exists and is refused, and the
    // message must show the path exactly as given.
    const auto again = Run({"-n", "1", "-o", target});
    EXPECT_NE(again.err.find(target), std::string::npos) << "the message names the path as given: " << again.err;

    for (const char* how : {"--force", "--append"}) {
        const auto table = Run({"--tables", Utf8Of(tables), "-n", "3", "-o", Utf8Of(tables / "SEI.cds"), how});
        EXPECT_EQ(table.status, 1) << how;
        EXPECT_NE(table.err.find("表ファイルには書き込めません"), std::string::npos) << table.err;
    }
    EXPECT_EQ(Read(tables / "SEI.cds"), sei);
}

// A value that is no code page 932 text stops a run in UTF-8 before it writes anything, wherever
// in the value the bad bytes are; the table's bytes go out as they are in code page 932.
TEST_F(TKorokoroTest, ValueThatIsNoCodePage932TextIsRefusedInUtf8)
{
    const std::string good = Sjis("佐藤");
    // The bad bytes sit at the end, at the start and in the middle of the value, and the value is
    // put in record 1.
    for (const std::string& bad : {good + "\x82", "\x85\x40" + good, good + "\xFD" + good}) {
        cds::TTableData sei;
        sei.fields = {Field("姓"), Field("姓よみ")};
        sei.rows = {{Text("大野"), Text("おおの")}, {bad, Text("さとう")}};
        const auto bytes = cds::WriteBinary(sei);
        std::ofstream(dir_ / "SEI.cds", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const auto utf8 = Run({"-n", "2", "--encoding", "utf-8"});
        EXPECT_EQ(utf8.status, 1);
        EXPECT_EQ(utf8.out, "");
        EXPECT_NE(utf8.err.find("コードページ 932 の文字でないバイト"), std::string::npos) << utf8.err;
        // Start 1,0 makes the bad record the first name; in code page 932 its bytes must come out
        // unchanged and the run succeeds.
        const auto cp932 = Run({"-n", "2", "--encoding", "cp932", "--start", "1,0", "--layout", "kanji"});
        EXPECT_EQ(cp932.status, 0) << cp932.err;
        EXPECT_EQ(cp932.out.substr(0, bad.size()), bad);
    }
}

TEST_F(TKorokoroTest, TablesMissingBrokenOrWithoutTheNewFields)
{
    const auto missing = Run({"--tables", (dir_ / "nowhere").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("SEI.cds"), std::string::npos) << missing.err;

    // MEI.cds is overwritten with text that is not a table, and the error must name that file.
    std::ofstream(dir_ / "MEI.cds", std::ios::binary) << "not a table at all";
    const auto broken = Run({});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("MEI.cds"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("表のファイルではありません"), std::string::npos) << broken.err;
    // The missing-tables message from the first run is also checked for its reason.
    EXPECT_NE(missing.err.find("見つかりません"), std::string::npos) << missing.err;

    // The tables are rewritten without 性別 and 頻度; --gender and --common then fail with status 1
    // and name the missing field, and --gender=m checks that the = form is parsed.
    WriteTables(dir_, false);
    for (const char* option : {"--gender=m", "--common"}) {
        const auto r = Run({option});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find(option == std::string("--common") ? "頻度" : "性別"), std::string::npos) << r.err;
    }
}

TEST_F(TKorokoroTest, GenderWalksTheMatchingNamesAndCommonDrawsByFrequency)
{
    // 京子 is the only 女 given name, so each surname in turn is paired with it.
    const auto women = Run({"--gender", "女", "--start", "0,0", "-n", "3", "--layout", "kanji", "--encoding", "utf-8", "--lf"});
    EXPECT_EQ(women.out, "佐藤　京子\n大野　京子\n難波　京子\n");
    // "m" selects the 男 records, here only 俊一.
    const auto men = Run({"--gender", "m", "--start", "0,0", "-n", "2", "--layout", "kanji", "--encoding", "utf-8", "--lf"});
    EXPECT_EQ(men.out, "佐藤　俊一\n大野　俊一\n");

    const auto common = Run({"--common", "--seed", "7", "-n", "4000", "--layout", "kanji", "--encoding", "utf-8", "--lf"});
    ASSERT_EQ(common.status, 0) << common.err;
    // Counts matches by starting each search one byte past the previous match.
    auto countOf = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = common.out.find(what); at != std::string::npos; at = common.out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(countOf("難波") + countOf("服部") + countOf("優希"), 0u) << "unranked names are never drawn";
    // The required ratios are lower than the 9 to 1 and 3 to 1 the frequencies give, which leaves
    // room for chance in 4000 draws.
    EXPECT_GT(countOf("佐藤"), 3 * countOf("大野")) << "900 against 100";
    EXPECT_GT(countOf("京子"), 2 * countOf("俊一")) << "30 against 10";
    // The same seed with --common must give the same 4000 names.
    EXPECT_EQ(common.out, Run({"--common", "--seed", "7", "-n", "4000", "--layout", "kanji", "--encoding", "utf-8", "--lf"}).out);
    const auto info = Run({"--common", "--info"});
    EXPECT_NE(info.out.find("保証はありません"), std::string::npos) << info.out;
}

TEST_F(TKorokoroTest, InfoGivesSizesFieldsPeriodAndRuns)
{
    const auto r = Run({"--info", "--start", "3,2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 4 and 3 records, both new fields, a period of 20 = 5 surname positions × 4 given-name
    // positions, and the start echoed as (3,2).
    for (const char* part : {"レコード 4 件", "レコード 3 件", "性別", "頻度", "組の周期: 20 名", "重複しない最長の連続", "(3,2)",
                             "上限 59,124,873 名の実行は、開始位置によっては重複します"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST_F(TKorokoroTest, CommandLineConventions)
{
    env_.localeEncoding = TEncoding::Utf8;
    const std::vector<std::string> one = {"--start", "0,0", "-n", "1", "--layout", "kanji"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = one;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // -o - is standard output; -- ends the options.
    EXPECT_EQ(Run(with({"-o", "-", "--"})).out, "佐藤　俊一\n");
#ifndef _WIN32
    // A device is no existing file whose content --force or --append would have to protect.
    EXPECT_EQ(Run(with({"-o", "/dev/null"})).status, 0);
#endif
    // Appending after a last line without its end starts a new line first.
    const fs::path file = dir_ / "names.txt";
    // The file ends without a line end: the first append writes "\n" before its name (LF under
    // this UTF-8 locale), and the second adds none.
    std::ofstream(file, std::ios::binary) << "old";
    ASSERT_EQ(Run(with({"-o", file.string(), "--append"})).status, 0);
    ASSERT_EQ(Run(with({"-o", file.string(), "--append"})).status, 0);
    EXPECT_EQ(Read(file), "old\n佐藤　俊一\n佐藤　俊一\n");
    // --info writes to -o FILE, and refuses an existing one as the names do.
    const fs::path info = dir_ / "info.txt";
    ASSERT_EQ(Run({"--info", "-o", info.string()}).status, 0);
    EXPECT_NE(Read(info).find("組の周期"), std::string::npos) << Read(info);
    // A second --info into the same file is refused with status 1, the same way as for names.
    EXPECT_EQ(Run({"--info", "-o", info.string()}).status, 1);
}

// Help, version and info must arrive; every reason is in Japanese.
TEST_F(TKorokoroTest, TextsThatCannotBeWrittenFailInJapanese)
{
#ifndef _WIN32
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"}, {"--info"}}) {
        const auto r = Run(args, full);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("ディスクの空き領域が不足しています"), std::string::npos) << r.err;
    }
    ::close(full);
    constexpr int closed = 999; // a descriptor number that is not open
    const auto r = Run({"-n", "3"}, closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("標準出力に書き込めません: 出力先が開かれていません"), std::string::npos) << r.err;
    // Both a failed write and missing tables must give messages without any of these fragments,
    // the English system texts included.
    for (const auto& text : {r.err, Run({"--tables", (dir_ / "nowhere").string()}).err})
        for (const char* english : {"cannot", "No such", "システムエラー", " に", " は"})
            EXPECT_EQ(text.find(english), std::string::npos) << text;
#endif
}

TEST(Progress, LineFitsTheTerminalWidth)
{
    // The line may take up to columns − 1 cells, and 0 on a 1-column terminal; from 12 columns up,
    // 1234567 / 20000000 ≈ 6.2 % must appear as " 6%".
    for (int columns : {1, 5, 12, 20, 30, 45, 60, 80, 120, 300}) {
        const std::string line = ProgressLine(1234567, 20000000, 2.5, columns);
        EXPECT_LE(DisplayWidth(line), std::max(columns - 1, 0)) << columns << ": " << line;
        if (columns >= 12) {
            EXPECT_NE(line.find(" 6%"), std::string::npos) << columns << ": " << line;
        }
    }
    const std::string wide = ProgressLine(1234567, 20000000, 2.5, 80);
    for (const char* part : {"[", "1234567 / 20000000 名", "万名/秒", "残り 0:"})
        EXPECT_NE(wide.find(part), std::string::npos) << part << " in " << wide;
    // The two kanji take 2 cells each and " 0:38" takes 5, 9 in all.
    EXPECT_EQ(DisplayWidth("残り 0:38"), 9);
}

TEST_F(TKorokoroTest, RecordWithoutValueEndsTheRunThereAsTheWindowDoes)
{
    cds::TTableData sei;
    sei.fields = {Field("姓"), Field("姓よみ")};
    // 大野 has no reading, so the run writes the one name before it, stops there with status 1 and
    // names the missing field.
    sei.rows = {{Text("佐藤"), Text("さとう")}, {Text("大野"), std::nullopt}};
    const auto bytes = cds::WriteBinary(sei);
    std::ofstream(dir_ / "SEI.cds", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const auto r = Run({"--start", "0,0", "-n", "5", "--layout", "kanji", "--encoding", "utf-8", "--lf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "佐藤　俊一\n");
    EXPECT_NE(r.err.find("姓よみ"), std::string::npos) << r.err;
}

#ifndef _WIN32
// The built program itself, for what only a process shows.
std::pair<int, std::string> Shell(const std::string& command)
{
    std::string output;
    // The command's output is read until end of file; pclose returns the wait status, which
    // WEXITSTATUS unpacks.
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WEXITSTATUS(status), output};
}

TEST_F(TKorokoroTest, ProcessClosedPipeEndsQuietlyAndHelpIsJapanese)
{
    const std::string exe = std::string(HG_KOROKORO) + " --tables " + dir_.string();
    // pipefail is set and head closes the pipe after 100 bytes; ${PIPESTATUS[0]} is korokoro's own
    // status, which must be 0 with nothing on standard error.
    const auto [status, out] = Shell("bash -c 'set -o pipefail; " + exe + " -n 10000000 2>" + (dir_ / "err").string() +
                                     " | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}'");
    EXPECT_EQ(out, "0\n");
    EXPECT_EQ(Read(dir_ / "err"), "");

    const auto help = Shell(exe + " --help");
    EXPECT_EQ(help.first, 0);
    EXPECT_NE(help.second.find("使い方"), std::string::npos);
    const auto version = Shell(exe + " --version");
    EXPECT_NE(version.second.find("korokoro"), std::string::npos);
    const auto bad = Shell(exe + " -n abc 2>&1");
    EXPECT_EQ(bad.first, 2);

    // Into a pipe the header and the byte-order mark are written as into a new file.
    EXPECT_EQ(Shell(exe + " -n 1 --layout csv --header --encoding utf-8 --crlf | head -1").second, "姓,名,姓よみ,名よみ\r\n");
    // Into a pipe the byte-order mark still comes first, as for a new file.
    EXPECT_EQ(Shell(exe + " -n 1 --encoding utf-8-bom | head -c 3").second, "\xEF\xBB\xBF");
}

TEST_F(TKorokoroTest, ProcessDefaultFollowsTheLocale)
{
    const std::string exe = std::string(HG_KOROKORO) + " --tables " + dir_.string() + " --start 0,0 -n 6 --layout kanji";
    // With start 0,0 and 6 names, surname positions run 0,1,2,3,4,0 and given-name positions
    // 0,1,2,3,0,1, so names 1 and 6 are 佐藤; grep matches the UTF-8 text, so every locale, C
    // included, must give UTF-8 with LF.
    for (const char* locale : {"C.UTF-8", "ja_JP.UTF-8", "C"}) {
        const auto [status, out] = Shell(std::string("LC_ALL=") + locale + " " + exe + " | grep 佐藤");
        EXPECT_EQ(out, "佐藤　俊一\n佐藤　京子\n") << locale;
    }
}

// A spawned korokoro: standard output on `out`, standard error into `err`.
pid_t Spawn(const std::vector<std::string>& args, int out, const fs::path& err, bool ignoreInterrupt = false)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // An ignored signal stays ignored across execv, so the child starts as if whoever launched
        // it had ignored SIGINT.
        if (ignoreInterrupt)
            std::signal(SIGINT, SIG_IGN);
        ::dup2(out, 1);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(e, 2);
        // argv[0] is the program path; the string pointers stay valid because args outlives the
        // exec call.
        std::vector<char*> argv = {const_cast<char*>(HG_KOROKORO)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(HG_KOROKORO, argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status, or -1 when the process had to be killed after `seconds`.
int Wait(pid_t pid, int seconds = 20)
{
    // Polls every 10 ms, so seconds × 100 tries. A death by signal is reported as 1000 plus the
    // signal, which can never equal an exit status of 128 + signal.
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// Reads `atLeast` bytes (or to the end when 0) and keeps the last 64 KiB.
std::string ReadFrom(int fd, std::size_t atLeast)
{
    std::string tail;
    char buffer[65536];
    std::size_t total = 0;
    ssize_t n;
    // With atLeast 0 it reads to end of file; otherwise it stops once at least that many bytes
    // have come, possibly up to one buffer more.
    while ((atLeast == 0 || total < atLeast) && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
        total += std::size_t(n);
        tail.append(buffer, std::size_t(n));
        // Only the last 64 KiB are kept, so reading many megabytes uses bounded memory.
        if (tail.size() > 65536)
            tail.erase(0, tail.size() - 65536);
    }
    return tail;
}

bool EndsOnAWholeName(const std::string& bytes)
{
    if (bytes.empty() || bytes.back() != '\n')
        return false;
    // Searching from size − 2 skips the final newline; with no earlier newline, npos + 1 wraps to
    // 0, the start of the text.
    const std::size_t start = bytes.rfind('\n', bytes.size() - 2) + 1;
    const std::string last = bytes.substr(start, bytes.size() - 1 - start);
    // A whole name has the ideographic space between its parts and ends with one of the three
    // given names.
    return last.find("　") != std::string::npos &&
           (last.ends_with("俊一") || last.ends_with("京子") || last.ends_with("優希"));
}

TEST_F(TKorokoroTest, ProcessStopSignalsEndOnAWholeLine)
{
    // 2147483647 names never finish during the test, so each run ends only by a signal.
    const std::vector<std::string> args = {"--tables", dir_.string(), "-n", "2147483647", "--layout", "kanji", "--seed", "1"};
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        const pid_t pid = Spawn(args, pipe[1], dir_ / "err");
        ::close(pipe[1]);
        // 3 MiB are read first, so the signal arrives in the middle of the run.
        ReadFrom(pipe[0], 3 << 20);
        ::kill(pid, signal);
        const std::string tail = ReadFrom(pipe[0], 0);
        ::close(pipe[0]);
        // The program must exit on its own with 128 + signal (130, 143 or 129) rather than be
        // killed, and must print nothing to standard error.
        EXPECT_EQ(Wait(pid), 128 + signal) << "signal " << signal;
        EXPECT_TRUE(EndsOnAWholeName(tail)) << "signal " << signal;
        EXPECT_EQ(Read(dir_ / "err"), "");
    }

    // Into a file: stopped while writing, the file still ends on a whole line.
    const fs::path file = dir_ / "names.txt";
    std::vector<std::string> toFile = args;
    toFile.insert(toFile.end(), {"-o", file.string()});
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = Spawn(toFile, null, dir_ / "err");
    // Up to 20000 waits of 1 ms for the file to pass 4 MiB before the interrupt.
    for (int i = 0; i < 20000 && (!fs::exists(file) || fs::file_size(file) < (4u << 20)); ++i)
        ::usleep(1000);
    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 130);
    // Only the last 4096 bytes are checked for ending on a whole name.
    EXPECT_TRUE(EndsOnAWholeName(Read(file).substr(fs::file_size(file) - 4096)));

    // A signal ignored by whoever started korokoro stays ignored.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t deaf = Spawn(args, pipe[1], dir_ / "err", true);
    ::close(pipe[1]);
    ReadFrom(pipe[0], 1 << 20);
    ::kill(deaf, SIGINT);
    // 8 MiB more arriving after SIGINT shows that the ignored signal did not stop the run.
    ReadFrom(pipe[0], 8 << 20); // still writing
    ::kill(deaf, SIGTERM);
    EXPECT_TRUE(EndsOnAWholeName(ReadFrom(pipe[0], 0)));
    ::close(pipe[0]);
    ::close(null);
    // SIGTERM is 15, so 128 + 15 = 143.
    EXPECT_EQ(Wait(deaf), 143);
}

TEST_F(TKorokoroTest, ProcessStopsSoonWhenItsFileIsDeleted)
{
    const fs::path file = dir_ / "names.txt";
    const int null = ::open("/dev/null", O_WRONLY);
    const pid_t pid = Spawn({"--tables", dir_.string(), "-n", "2147483647", "-o", file.string()}, null, dir_ / "err");
    ::close(null);
    for (int i = 0; i < 20000 && (!fs::exists(file) || fs::file_size(file) < (1u << 20)); ++i)
        ::usleep(1000);
    // The file is deleted while still being written; the program must notice and end with status 1
    // and a message.
    fs::remove(file);
    // 10 seconds is far shorter than the full run would take, so reaching status 1 shows it
    // noticed the deletion.
    EXPECT_EQ(Wait(pid, 10), 1) << "2147483647 names take minutes";
    EXPECT_NE(Read(dir_ / "err").find("削除されました"), std::string::npos) << Read(dir_ / "err");
}

// The bar on a terminal of 40 columns, narrowed to 20 while it runs: every drawing fits the width
// of its moment, and the last one blanks the line.
TEST_F(TKorokoroTest, ProcessProgressBarFollowsTheTerminalWidth)
{
    struct winsize size {};
    size.ws_col = 40;
    size.ws_row = 10;
    int terminal = -1;
    // The child's standard streams are a pseudo terminal of 40 columns, while its names go to
    // /dev/null.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(HG_KOROKORO, HG_KOROKORO, "--tables", dir_.c_str(), "-n", "2147483647", "-o", "/dev/null", nullptr);
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    // Reads in 10 ms polls for the given time and returns false once the terminal reports end of
    // file or an error, which happens after the child exits.
    auto readFor = [&](int milliseconds) {
        for (int waited = 0; waited < milliseconds; waited += 10) {
            pollfd p{terminal, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                const ssize_t n = ::read(terminal, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                shown.append(buffer, std::size_t(n));
            }
        }
        return true;
    };
    readFor(1600);
    const std::size_t wide = shown.size();
    // Setting the size on the master side narrows the child's terminal to 20 columns while it
    // runs.
    size.ws_col = 20;
    ::ioctl(terminal, TIOCSWINSZ, &size);
    readFor(800);
    // A drawing may have begun before the resize, so the narrow limit applies only from the second
    // carriage return after the wide part.
    const std::size_t narrowFrom = shown.find('\r', shown.find('\r', wide) + 1); // after a drawing begun before
    ::kill(pid, SIGINT);
    while (readFor(100)) {
    }
    ::close(terminal);
    EXPECT_EQ(Wait(pid), 130);

    ASSERT_NE(shown.find('%'), std::string::npos) << "no bar drawn: " << shown;
    ASSERT_NE(narrowFrom, std::string::npos) << shown;
    for (std::size_t at = 0, next; at < shown.size(); at = next + 1) {
        next = shown.find('\r', at);
        if (next == std::string::npos)
            next = shown.size();
        // One column is left free: 39 for the 40-column terminal and 19 for the 20-column one.
        const int limit = at > narrowFrom ? 19 : 39;
        EXPECT_LE(DisplayWidth(shown.substr(at, next - at)), limit) << shown.substr(at, next - at);
    }
    // The last drawing writes 19 blanks between carriage returns, erasing the line at the narrow
    // width.
    EXPECT_TRUE(shown.ends_with("\r" + std::string(19, ' ') + "\r")) << shown.substr(shown.size() > 60 ? shown.size() - 60 : 0);
}

// cdstool follows the same conventions.
TEST(Cdstool, VersionAndOneLineUsageErrors)
{
    const std::string tool = HG_CDSTOOL;
    const auto version = Shell(tool + " --version");
    EXPECT_EQ(version.first, 0);
    // rfind with position 0 returning 0 means the output starts with "cdstool".
    EXPECT_EQ(version.second.rfind("cdstool", 0), 0u) << version.second;
    for (const char* args : {"", " --bogus", " dump", " build a.tsv"}) {
        // Redirections apply left to right: standard error joins the pipe, then standard output
        // goes to /dev/null, so only the error lines are captured.
        const auto r = Shell(tool + args + " 2>&1 >/dev/null");
        EXPECT_EQ(r.first, 2) << args;
        EXPECT_EQ(std::count(r.second.begin(), r.second.end(), '\n'), 1) << r.second;
        EXPECT_NE(r.second.find("--help"), std::string::npos) << r.second;
    }
    // Help that cannot be written to /dev/full must end with status 1.
    EXPECT_EQ(Shell(tool + " --help >/dev/full").first, 1);
}

#endif

} // namespace

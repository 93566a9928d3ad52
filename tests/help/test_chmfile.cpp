// The .chm reader: the parsers on hand-made bytes, then the reader on the built help file and on
// small compiled fixtures.
#include "chmfile.h"
#include "cp932.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace hg::help {
namespace {

// Encodes little-endian, low byte first: LE16(0x0411) gives the bytes 0x11 then 0x04, and LE32
// puts its low 16 bits before its high 16 bits in the same way.
std::string LE16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string LE32(std::uint32_t v) { return LE16(std::uint16_t(v & 0xFFFF)) + LE16(std::uint16_t(v >> 16)); }
// Builds one entry in the layout the parser reads: a 16-bit code, a 16-bit length of the data,
// then the data itself.
std::string SystemEntry(std::uint16_t code, const std::string& data)
{
    return LE16(code) + LE16(std::uint16_t(data.size())) + data;
}
// Appends the terminating NUL that stored strings carry, so every length and offset built from it
// counts that byte.
std::string Z(const char* text) { return std::string(text) + '\0'; }

TEST(ChmParseSystem, ReadsTheEntriesAndSkipsUnknownOnes)
{
    // The leading LE32(3) comes before the entries. The expectations tie codes 2, 3, 0 and 1 to
    // the default topic, title, contents and index file, and tie the first 32-bit value of code 4
    // to the language. Codes 9 and 7 are not asserted, but they must not stop the parse.
    const std::string bytes = LE32(3) + SystemEntry(9, Z("HHA Version 4.74.8702")) + SystemEntry(4, LE32(0x411) + LE32(0))
                              + SystemEntry(2, Z("index.htm")) + SystemEntry(3, Z("Title")) + SystemEntry(0, Z("toc.hhc"))
                              + SystemEntry(1, Z("idx.hhk")) + SystemEntry(7, LE32(0));
    const auto info = ParseSystem(bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->defaultTopic, "index.htm");
    EXPECT_EQ(info->title, "Title");
    EXPECT_EQ(info->contentsFile, "toc.hhc");
    EXPECT_EQ(info->indexFile, "idx.hhk");
    EXPECT_EQ(info->lcid, 0x411u);
}

TEST(ChmParseSystem, RejectsTruncatedBytes)
{
    const std::string whole = LE32(3) + SystemEntry(2, Z("index.htm"));
    // Fewer than four bytes cannot hold the leading value, so both the empty input and the
    // three-byte input fail.
    EXPECT_FALSE(ParseSystem(""));
    EXPECT_FALSE(ParseSystem(whole.substr(0, 3)));
    EXPECT_FALSE(ParseSystem(whole.substr(0, whole.size() - 1))); // entry runs past the end
    EXPECT_FALSE(ParseSystem(whole + "\x02"));                   // half an entry header
    // The leading value alone, with no entries after it, still parses.
    EXPECT_TRUE(ParseSystem(LE32(3)));
}

TEST(ChmParseContextMap, PairsNumbersWithStoredTopics)
{
    // The lone NUL at offset 0 puts "/build/help/a.htm" at offset 1. That string is 17 bytes plus
    // its NUL, so "b.htm" starts at offset 19.
    const std::string strings = std::string("\0", 1) + Z("/build/help/a.htm") + Z("b.htm");
    // The first value, 32, is the byte length of the four number/offset pairs that follow (4 × 8).
    // Offset 999 lies past the string block and offset 0 reaches an empty string, so both of those
    // pairs are dropped.
    const std::string ivb = LE32(32) + LE32(100) + LE32(1) + LE32(200) + LE32(19) + LE32(300) + LE32(999) // outside
                            + LE32(400) + LE32(0);                                                        // empty
    const auto map = ParseContextMap(ivb, strings);
    // Stored topics come back exactly as written, not normalized.
    EXPECT_EQ(map, (std::map<std::uint32_t, std::string>{{100, "/build/help/a.htm"}, {200, "b.htm"}}));
}

TEST(ChmParseContextMap, CountBeyondTheDataIsCut)
{
    const std::string strings = Z("a.htm");
    // The count claims 800 bytes, but only one whole pair (7 at offset 0) and four stray bytes
    // follow. The parse stops at the end of the data and keeps one entry.
    EXPECT_EQ(ParseContextMap(LE32(800) + LE32(7) + LE32(0) + LE32(8), strings).size(), 1u);
    // A single byte cannot hold the count, and the result is an empty map.
    EXPECT_TRUE(ParseContextMap("\x08", strings).empty());
}

TEST(ChmParseTextPopups, SplitsEntriesAtTopicLines)
{
    // Covers lines before the first topic, both CRLF and LF endings, blank lines around the text,
    // keyword case, a hex number, a look-alike keyword, a non-numeric topic and words after the
    // number.
    const std::string text = "; a comment before the first topic\r\n"
                             ".topic 2010\r\n"
                             "\r\n"
                             "First line.\r\n"
                             "Second line.\r\n"
                             "\r\n"
                             ".TOPIC 0x20\n"
                             "Hex.\n"
                             ".topics 5\n"
                             ".topic IDH_SYMBOL\n"
                             "Skipped: symbols are not compiled in.\n"
                             ".topic 7 trailing words\n"
                             "Seven.";
    const auto popups = ParseTextPopups(text);
    // Traced: 2010 loses its blank lines and CRs. 0x20 becomes 32. ".topics 5" is no topic line,
    // so it stays in 32's text. IDH_SYMBOL's topic is dropped together with its text. "7 trailing
    // words" keeps just 7. The last line needs no line ending.
    EXPECT_EQ(popups, (std::map<std::uint32_t, std::string>{
                          {2010, "First line.\nSecond line."}, {32, "Hex.\n.topics 5"}, {7, "Seven."}}));
}

TEST(ChmParseSitemap, ReadsNamesLocalsAndDepth)
{
    // Mixes tag and attribute case with double, single and missing quotes, and adds a
    // commented-out entry, a site-properties object and an entry with no Name.
    const std::string hhc = R"(<HTML><BODY>
<OBJECT type="text/site properties"><param name="ImageType" value="Folder"></OBJECT>
<UL>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Top &amp; more"><param name="Local" value="index.htm"></OBJECT>
  <LI><object TYPE='text/sitemap'><PARAM NAME=name VALUE="Heading"></object>
  <UL>
    <!-- <LI><OBJECT type="text/sitemap"><param name="Name" value="commented"></OBJECT> -->
    <LI><OBJECT type="text/sitemap"><param name="Name" value="Child"><param name="Local" value="sub\child.htm#part"></OBJECT>
  </UL>
  <LI><OBJECT type="text/sitemap"><param name="Local" value="nameless.htm"></OBJECT>
  <LI><OBJECT type="text/sitemap"><param name="Name" value="Last"><param name="Local" value="last.htm"></OBJECT>
</UL></BODY></HTML>)";
    const auto entries = ParseSitemap(hhc);
    // Four, not six: the commented entry and the nameless entry are left out, and the
    // site-properties object is no entry.
    ASSERT_EQ(entries.size(), 4u);
    // Entities such as "&amp;" are decoded in values.
    EXPECT_EQ(entries[0].name, "Top & more");
    EXPECT_EQ(entries[0].local, "index.htm");
    EXPECT_EQ(entries[0].level, 0);
    EXPECT_EQ(entries[1].name, "Heading");
    // An entry without Local keeps an empty string, as this heading does.
    EXPECT_EQ(entries[1].local, "");
    EXPECT_EQ(entries[2].name, "Child");
    // Local stays raw, backslash and fragment included; NormalizeObjectPath does the cleaning.
    EXPECT_EQ(entries[2].local, "sub\\child.htm#part");
    // Level counts the UL lists around the entry, with 0 for the outermost list.
    EXPECT_EQ(entries[2].level, 1);
    EXPECT_EQ(entries[3].name, "Last");
    EXPECT_EQ(entries[3].level, 0);
}

TEST(ChmLocations, SplitAndNormalize)
{
    struct TSplit {
        const char* text;
        const char* file;
        const char* topic;
    } const splits[] = {
        {"C:\\Tools\\X.chm", "C:\\Tools\\X.chm", ""},
        {"C:\\Tools\\X.chm::/cshelp.txt", "C:\\Tools\\X.chm", "/cshelp.txt"},
        {"/opt/X.chm::/dir/page.htm>main", "/opt/X.chm", "/dir/page.htm"},
        {"/opt/X.chm>main", "/opt/X.chm", ""},
    };
    // The text after "::" is the topic, cut at ">". The ">" part is dropped even when there is no
    // "::".
    for (const auto& s : splits) {
        SCOPED_TRACE(s.text);
        const THelpLocation location = SplitHelpLocation(s.text);
        EXPECT_EQ(location.file, s.file);
        EXPECT_EQ(location.topic, s.topic);
    }

    struct TPath {
        std::string in, out;
    } const paths[] = {
        {"index.htm", "/index.htm"},
        {"/a/./b/../c.htm#frag", "/a/c.htm"},
        {"sub\\child.htm?x=1", "/sub/child.htm"},
        {"../../up.htm", "/up.htm"},
        {"", "/"},
        {base::cp932::FromUtf8("/表/ソフト.htm"), base::cp932::FromUtf8("/表/ソフト.htm")}, // trail bytes 0x5C stay
    };
    // In these cases the result gains a leading "/" and uses "/" separators. It also resolves "."
    // and "..", drops any "#" fragment or "?" query, and keeps a ".." at the root at the root.
    for (const auto& p : paths) {
        SCOPED_TRACE(p.in);
        EXPECT_EQ(NormalizeObjectPath(p.in), p.out);
    }
}

TEST(ChmDetectCharset, MetaFirstThenLanguageThenBytes)
{
    struct TCase {
        std::string page;
        std::uint32_t lcid;
        TCharset expected;
    } const cases[] = {
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">)", 0x409, TCharset::Cp932},
        {R"(<META CHARSET="UTF-8">)", 0x411, TCharset::Utf8},
        {"<meta charset='windows-31j'>", 0, TCharset::Cp932},
        {"<p>no meta</p>", 0x411, TCharset::Cp932},
        {"<p>no meta</p>", 0x409, TCharset::Utf8},
        {"<p>caf\xC3\xA9</p>", 0, TCharset::Utf8},
        {"<p>caf\xE9</p>", 0x409, TCharset::Latin1},
        {"<meta charset=koi8-r><p>\x82\xA0</p>", 0x411, TCharset::Cp932}, // unknown name: the language decides
    };
    // A meta charset decides when it names a known one. Without one, 0x411 gives Cp932 outright.
    // With 0x409 or 0 the bytes decide: plain ASCII or valid UTF-8 gives Utf8, and a lone 0xE9
    // gives Latin1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(DetectCharset(c.page, c.lcid), c.expected);
    }
}

TEST(ChmFileOpen, MissingOrDamagedFileGivesNothing)
{
    // An unopenable path gives nullptr rather than throwing.
    EXPECT_EQ(TChmFile::Open("/nonexistent/dir/X.chm"), nullptr);
    const std::string damaged = testing::TempDir() + "damaged.chm";
    {
        std::ofstream out(damaged, std::ios::binary);
        // The file starts like the real header but is followed by filler bytes, and Open must
        // still give nullptr.
        out << "ITSF not really a compiled help file" << std::string(200, '\x01');
    }
    EXPECT_EQ(TChmFile::Open(damaged), nullptr);
    std::remove(damaged.c_str());
}

#ifdef HG_HELP_FILE
// Compiled only when the build defines HG_HELP_FILE, the path of the built help file.
TEST(ChmShippedHelp, DefaultTopicContextsPopupsAndContents)
{
    const auto file = TChmFile::Open(HG_HELP_FILE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->System().lcid, 0x411u);
    EXPECT_EQ(file->System().title, base::cp932::FromUtf8("ころころ帳 ヘルプ"));
    // DefaultTopic comes back normalized, while the contents below keep Local as written
    // ("index.htm").
    EXPECT_EQ(file->DefaultTopic(), "/index.htm");

    struct TContext {
        std::uint32_t id;
        const char* topic;
    } const contexts[] = {{1000, "/index.htm"}, {1010, "/ninzu.htm"}, {1020, "/output.htm"}, {1030, "/keisiki.htm"},
                          {1040, "/uwagaki.htm"}, {1050, "/run.htm"}, {1060, "/tables.htm"}, {1070, "/about.htm"},
                          {1080, "/korokoro.htm"}};
    for (const auto& c : contexts) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(file->TopicForContext(c.id), c.topic);
    }
    EXPECT_FALSE(file->TopicForContext(2010)); // a popup number, no topic

    EXPECT_EQ(file->PopupText("/cshelp.txt", 2010), base::cp932::FromUtf8("出力する人数を 1～59124873 の範囲で入力します。"));
    // The popup file is found with or without a leading "/".
    EXPECT_TRUE(file->PopupText("cshelp.txt", 2060));
    // Both an unknown number and a missing popup file give no text.
    EXPECT_FALSE(file->PopupText("/cshelp.txt", 1));
    EXPECT_FALSE(file->PopupText("/missing.txt", 2010));

    const auto contents = file->Contents();
    ASSERT_FALSE(contents.empty());
    EXPECT_EQ(contents.front().local, "index.htm");
    bool nested = false;
    for (const auto& entry : contents) {
        // Every non-empty Local in the contents must resolve to a stored object; headings carry an
        // empty Local and are skipped.
        EXPECT_TRUE(entry.local.empty() || file->ResolveTopic(entry.local)) << entry.local;
        nested = nested || entry.level == 1;
    }
    EXPECT_TRUE(nested);
    EXPECT_TRUE(file->Read("/images/hanagumo32.png"));
}
#endif

#ifdef HG_CHM_FIXTURES
TEST(ChmDefaultTopic, FallsBackToTheProjectFileThenTheFirstPage)
{
    const auto fromProject = TChmFile::Open(HG_CHM_FIXTURES "/hhpdefault.chm");
    ASSERT_NE(fromProject, nullptr);
    EXPECT_TRUE(fromProject->System().defaultTopic.empty());
    EXPECT_EQ(fromProject->DefaultTopic(), "/second.htm");

    const auto firstPage = TChmFile::Open(HG_CHM_FIXTURES "/firstpage.chm");
    ASSERT_NE(firstPage, nullptr);
    EXPECT_EQ(firstPage->DefaultTopic(), "/only.htm");
}
#endif

} // namespace
} // namespace hg::help

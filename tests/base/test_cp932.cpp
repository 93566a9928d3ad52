#include "cp932.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace hg;

namespace {

struct TSplitCase {
    const char* name;
    const char* utf8Path;
    const char* utf8Directory;
    const char* utf8FileName;
};

class TSplitPathWindows : public testing::TestWithParam<TSplitCase> {};

TEST_P(TSplitPathWindows, SplitsOnlyAtRealSeparators)
{
    const TSplitCase& c = GetParam();
    const std::string path = base::cp932::FromUtf8(c.utf8Path);
    const base::cp932::TPathParts parts = base::cp932::SplitPathWindows(path);
    EXPECT_EQ(parts.directory, base::cp932::FromUtf8(c.utf8Directory));
    EXPECT_EQ(parts.fileName, base::cp932::FromUtf8(c.utf8FileName));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TSplitPathWindows,
    testing::Values(TSplitCase{"TrailByte5C_Hyo", "C:\\表\\a.txt", "C:\\表\\", "a.txt"},
                    TSplitCase{"TrailByte5C_So", "C:\\ソフト", "C:\\", "ソフト"},
                    TSplitCase{"EndsInTrailByte", "D:\\data\\表", "D:\\data\\", "表"},
                    TSplitCase{"DriveOnly", "C:names.txt", "C:", "names.txt"},
                    TSplitCase{"BareName", "names.txt", "", "names.txt"},
                    TSplitCase{"TrailingSeparator", "C:\\out\\", "C:\\out\\", ""},
                    TSplitCase{"ForwardSlashIsNoSeparator", "a/b.txt", "", "a/b.txt"}),
    [](const testing::TestParamInfo<TSplitCase>& p) { return p.param.name; });

} // namespace

TEST(Cp932, SplitPathPosix_UsesSlashOnly)
{
    const std::string path = base::cp932::FromUtf8("/tmp/表\\x/a.txt");
    const auto parts = base::cp932::SplitPathPosix(path);
    EXPECT_EQ(parts.directory, base::cp932::FromUtf8("/tmp/表\\x/"));
    EXPECT_EQ(parts.fileName, "a.txt");
    EXPECT_TRUE(base::cp932::SplitPathPosix("a.txt").directory.empty());
}

TEST(Cp932, Convert_RoundTripsJapaneseAndRejectsWhatCp932Lacks)
{
    const std::string sjis = base::cp932::FromUtf8("山田　花子");
    EXPECT_EQ(sjis, "\x8E\x52\x93\x63\x81\x40\x89\xD4\x8E\x71");
    EXPECT_EQ(base::cp932::TryToUtf8(sjis), "山田　花子");
    EXPECT_FALSE(base::cp932::TryFromUtf8("\xF0\x9F\x98\x80").has_value()); // an emoji
    EXPECT_FALSE(base::cp932::TryToUtf8("\x81").has_value());               // a lone lead byte
    EXPECT_EQ(base::cp932::ToUtf8Lossy("a\x81"), "a\xEF\xBF\xBD");
}

TEST(Cp932, EqualsIgnoreAsciiCase_FoldsAsciiLettersOnly)
{
    EXPECT_TRUE(base::cp932::EqualsIgnoreAsciiCase("Seed1", "SEED1"));
    EXPECT_FALSE(base::cp932::EqualsIgnoreAsciiCase("SEED1", "SEED2"));
    // The trail byte 0x61 of ａ (82 61) is no letter "a" and must not be folded onto 0x41.
    EXPECT_FALSE(base::cp932::EqualsIgnoreAsciiCase("\x82\x61", "\x82\x41"));
    EXPECT_TRUE(base::cp932::EqualsIgnoreAsciiCase(base::cp932::FromUtf8("姓よみ"), base::cp932::FromUtf8("姓よみ")));
}

// A character counts as code page 932 only when its bytes read back as itself: glibc writes
// U+2014 (em dash) as 0x815C, which reads as U+2015; Windows has no form for U+2014 at all.
TEST(Cp932, OneWayMapping_BecomesQuestionMarkOnEverySystem)
{
    EXPECT_EQ(base::cp932::TryFromUtf8("\u2015"), "\x81\x5C");
    EXPECT_EQ(base::cp932::TryToUtf8("\x81\x5C"), "\u2015");
    EXPECT_FALSE(base::cp932::TryFromUtf8("\u2014").has_value());
    EXPECT_THROW(base::cp932::FromUtf8("a\u2014"), std::invalid_argument);
    EXPECT_EQ(base::cp932::FromUtf8Lossy("a\u2014b\u2015"), "a?b\x81\x5C");

    base::cp932::TEncoder encoder;
    std::string out = "x";
    EXPECT_EQ(encoder.AppendLossy(out, "\u2014\u5C71\u2014\U0001F600"), 3u); // 山 between them
    EXPECT_EQ(out, "x?\x8E\x52??");
}

TEST(TCodePageDecoder, EachBadByteBecomesOneReplacementAndDecodingGoesOn)
{
    base::TCodePageDecoder decoder(932);
    std::string out;
    EXPECT_TRUE(decoder.ToUtf8("\x8E\x52" "a", out));
    EXPECT_EQ(out, "\u5C71a");
    // 0x81 0x20: a lead byte with no trail byte; the blank after it survives.
    EXPECT_FALSE(decoder.ToUtf8("\x81 \x8E\x52\x81", out));
    EXPECT_EQ(out, "\uFFFD \u5C71\uFFFD");
    EXPECT_THROW(base::TCodePageDecoder(54321), std::invalid_argument);
}

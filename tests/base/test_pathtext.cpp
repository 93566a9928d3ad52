#include "pathtext.h"

#include <gtest/gtest.h>

using namespace hg::base;

namespace {

// Folders and names meet at one separator. 表 (E8 A1 A8 in UTF-8) is 95 5C in code page 932:
// the folder "C:\表" must not count as ending in a separator.
TEST(PathText, Join_PutsOneSeparatorBetween)
{
    struct TCase {
        const char* dir;
        const char* name;
        const char* joined;
    } const cases[] = {
        {"", "SEI.cds", "SEI.cds"},
#ifdef _WIN32
        {"C:\\表", "SEI.cds", "C:\\表\\SEI.cds"},
        {"C:\\ソ\\", "SEI.cds", "C:\\ソ\\SEI.cds"},
        {"C:/tools/", "SEI.cds", "C:/tools/SEI.cds"},
        {"C:", "SEI.cds", "C:SEI.cds"},
#else
        {"/opt/表", "SEI.cds", "/opt/表/SEI.cds"},
        {"/opt/ソ/", "SEI.cds", "/opt/ソ/SEI.cds"},
        {"C:", "SEI.cds", "C:/SEI.cds"},
#endif
    };
    for (const TCase& c : cases)
        EXPECT_EQ(pathtext::Join(c.dir, c.name), c.joined) << c.dir;
}

TEST(PathText, SplitPath_AtTheLastSeparatorOnly)
{
#ifdef _WIN32
    const cp932::TPathParts parts = pathtext::SplitPath("C:\\ツール\\表\\出力 先.txt");
    EXPECT_EQ(parts.directory, "C:\\ツール\\表\\");
    EXPECT_EQ(parts.fileName, "出力 先.txt");
    EXPECT_EQ(pathtext::SplitPath("C:名.txt").directory, "C:");
#else
    const cp932::TPathParts parts = pathtext::SplitPath("/tmp/ツール/表/出力 先.txt");
    EXPECT_EQ(parts.directory, "/tmp/ツール/表/");
    EXPECT_EQ(parts.fileName, "出力 先.txt");
#endif
    EXPECT_EQ(pathtext::SplitPath("名.txt").directory, "");
    EXPECT_EQ(pathtext::SplitPath("名.txt").fileName, "名.txt");
}

TEST(PathText, Conversions_KeepUnicodeAndMarkBadBytes)
{
    EXPECT_EQ(pathtext::FromCp932(cp932::FromUtf8("出力なし")), "出力なし");
    EXPECT_EQ(pathtext::ToCp932Lossy("café表"), "caf?" + cp932::FromUtf8("表"));
    EXPECT_EQ(pathtext::FromUnicode("café〜"), "café〜");
    EXPECT_EQ(pathtext::ToUnicodeLossy("a\x95\x5C" "b/表"), "a\xEF\xBF\xBD\\b/表"); // a code page 932 表 is no UTF-8
}

} // namespace

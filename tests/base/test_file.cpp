#include "file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <thread>
#endif

namespace fs = std::filesystem;
using namespace hg::base;

namespace {

class TReadWholeFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("hg_base_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(TReadWholeFileTest, RegularFile_WithinAndBeyondTheLimit)
{
    ASSERT_EQ(WriteWholeFile(Path("f"), "old and longer"), 0);
    ASSERT_EQ(WriteWholeFile(Path("f"), std::string("a\0b", 3)), 0);
    EXPECT_NE(WriteWholeFile(dir_.string(), "x"), 0); // a folder
    const TFileContents file = ReadWholeFile(Path("f"), 3);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), std::string("a\0b", 3));
    const TFileContents tooLarge = ReadWholeFile(Path("f"), 2);
    EXPECT_EQ(tooLarge.status, TReadStatus::TooLarge);
    EXPECT_EQ(tooLarge.size, 3u);
    EXPECT_EQ(ReadWholeFile(dir_.string(), 100).status, TReadStatus::Folder);
    EXPECT_EQ(ReadWholeFile(Path("missing"), 100).status, TReadStatus::CannotOpen);
}

#ifndef _WIN32
// A FIFO is refused where only files are taken, and read to its end where streams are.
TEST_F(TReadWholeFileTest, Fifo_RefusedOrReadToItsEnd)
{
    ASSERT_EQ(::mkfifo(Path("p").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(Path("p"), 100).status, TReadStatus::NotRegular);

    std::thread writer([&] { std::ofstream(Path("p"), std::ios::binary) << "line 1\nline 2\n"; });
    const TFileContents stream = ReadWholeFile(Path("p"), 100, false);
    writer.join();
    ASSERT_TRUE(stream);
    EXPECT_EQ(std::string(stream.bytes.begin(), stream.bytes.end()), "line 1\nline 2\n");
}
#endif

} // namespace

namespace {

std::string Utf8Of(const fs::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

} // namespace

// Path bytes are UTF-8 on Windows and the file system's bytes on POSIX: a folder whose name has
// characters of no single code page (表 ends in 0x5C in code page 932, é and 〜 have no form
// there that reads back) works in every call, whatever the system's code page.
TEST_F(TReadWholeFileTest, FolderWithJapaneseAndAccentedName_WorksInEveryCall)
{
    const fs::path folder = dir_ / fs::path(u8"ツール表") / fs::path(u8"café〜");
    fs::create_directories(folder);
    const std::string dir = Utf8Of(folder);
    const std::string file = Utf8Of(folder / fs::path(u8"出力 先.txt"));

    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_EQ(InspectPath(dir).kind, TPathKind::Folder);
    EXPECT_EQ(InspectPath(file).kind, TPathKind::Missing);
    EXPECT_EQ(InspectPath(file).error, ENOENT);

    const int fd = OpenOutputDescriptor(file, true, true, false);
    ASSERT_GE(fd, 0) << -fd;
    EXPECT_TRUE(IsRegularFile(fd));
    EXPECT_EQ(WriteKeepingWholeLines(fd, "ab\n", "\n", nullptr), 0);
    EXPECT_EQ(CloseDescriptor(fd), 0);
    EXPECT_EQ(OpenOutputDescriptor(file, true, true, false), -EEXIST);

    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(InspectPath(file).kind, TPathKind::Regular);
    EXPECT_EQ(ByteAt(file, 1), 'b');
    EXPECT_EQ(ByteAt(file, 3), -1);
    EXPECT_TRUE(SameFile(file, Utf8Of(folder / ".." / fs::path(u8"café〜") / fs::path(u8"出力 先.txt"))));
    const TFileContents read = ReadWholeFile(file, 100);
    ASSERT_TRUE(read) << int(read.status);
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "ab\n");
    EXPECT_TRUE(fs::exists(folder / fs::path(u8"出力 先.txt"))) << "the name the system sees is the one asked for";

    EXPECT_EQ(WriteWholeFile(Utf8Of(folder / "w.txt"), "xyz"), 0);
    EXPECT_EQ(fs::file_size(folder / "w.txt"), 3u);
}

TEST(PathTooLong, CountsThePlatformsUnits)
{
    EXPECT_FALSE(PathTooLong(std::string(MaxPathBytes(), 'a')));
    EXPECT_TRUE(PathTooLong(std::string(MaxPathBytes() + 1, 'a')));
    // 100 characters of three UTF-8 bytes each: 300 bytes.
    std::string japanese;
    for (int i = 0; i < 100; ++i)
        japanese += "表";
#ifdef _WIN32
    EXPECT_FALSE(PathTooLong(japanese)) << "100 UTF-16 units are within the limit";
    // Whatever the limit (MAX_PATH, or the system's longest where long paths are on), it counts
    // UTF-16 units: as many Japanese characters as it allows pass, one more does not.
    std::string longest;
    for (std::size_t i = 0; i < MaxPathBytes(); ++i)
        longest += "表";
    EXPECT_FALSE(PathTooLong(longest)) << MaxPathBytes();
    EXPECT_TRUE(PathTooLong(longest + "表"));
#else
    EXPECT_EQ(PathTooLong(japanese), japanese.size() > MaxPathBytes());
#endif
}

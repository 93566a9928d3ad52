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

class ReadWholeFileTest : public testing::Test {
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

TEST_F(ReadWholeFileTest, RegularFile_WithinAndBeyondTheLimit)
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
TEST_F(ReadWholeFileTest, Fifo_RefusedOrReadToItsEnd)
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

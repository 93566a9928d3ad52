// Where the data files are looked for, and the rule that tells an installed copy from a
// portable one.
#include "datafiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace hg::names {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The rule is checked on a table of folders: folders under the system's package or optional
// software prefixes count as installed whether writable or not. A home folder, a home folder that
// repeats such a path, and a name that only starts like a prefix ("/usrlocal/") count as portable.
TEST(DataFiles, InstalledOrPortable_ByTheExecutablesFolder)
{
    struct TCase {
        const char* exeDir;
        bool writable;
        bool installed;
    };
    // Each row gives the executable's folder, whether it is writable and the expected answer; a
    // failure names the row.
    const TCase cases[] = {
        {"/usr/lib/hanagumo/", false, true},
        {"/usr/lib/hanagumo/", true, true}, // root may write there, and it is still the package's folder
        {"/usr/local/lib/hanagumo/", true, true},
        {"/opt/hanagumo/", false, true},
        {"/home/user/hanagumo/", true, false},
        {"/home/user/usr/lib/hanagumo/", true, false},
        {"/usrlocal/hanagumo/", true, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsInstalledFolder(c.exeDir, c.writable), c.installed) << c.exeDir << " writable " << c.writable;
}

// IsInstalledCopy looks at the real folder: a fresh temp folder is portable, and once its owner
// may no longer write it counts as installed, except for root, who can still write there.
TEST(DataFiles, InstalledCopy_AFolderTheUserCannotWriteTo)
{
    const fs::path dir = fs::temp_directory_path() / "hg_readonly_exe";
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_FALSE(IsInstalledCopy(dir.string() + "/"));
    // Read and execute only: the folder can still be listed and entered, but not written.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(IsInstalledCopy(dir.string() + "/"), !root) << "root may write anywhere";
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
}

// A portable copy reads only its own folder. An installed one searches the user's data folder,
// then the executable's folder, then each XDG data folder, each with the program's subfolder
// appended.
TEST(DataFiles, Folders_PortableCopyHasOnlyItsOwn_InstalledFollowsXdg)
{
    TDataEnvironment env;
    env.exeDir = "/home/u/hanagumo/";
    env.home = "/home/u";
    env.xdgDataHome = "/home/u/data";
    EXPECT_EQ(DataFolders(env), std::vector<std::string>{"/home/u/hanagumo/"});

    env.exeDir = "/usr/lib/hanagumo/";
    env.installed = true;
    // "/a:relative/b::/c/" holds an absolute entry, a relative one, an empty one and one with a
    // trailing slash; the result keeps /a and /c, each with a single separator before the
    // subfolder.
    env.xdgDataDirs = "/a:relative/b::/c/";
    EXPECT_EQ(DataFolders(env), (std::vector<std::string>{"/home/u/data/hanagumo/", "/usr/lib/hanagumo/",
                                                           "/a/hanagumo/", "/c/hanagumo/"}))
        << "relative and empty entries are ignored";

    // Empty variables fall back to the defaults: home plus ".local/share" for the user's folder,
    // "/usr/local/share" and "/usr/share" for the shared ones.
    env.xdgDataHome = "";
    env.xdgDataDirs = "";
    EXPECT_EQ(DataFolders(env), (std::vector<std::string>{"/home/u/.local/share/hanagumo/", "/usr/lib/hanagumo/",
                                                           "/usr/local/share/hanagumo/", "/usr/share/hanagumo/"}))
        << "the defaults";

    // A relative XDG_DATA_HOME is ignored like an empty one, and with an empty home there is no
    // user folder at all, so the executable's folder comes first.
    env.xdgDataHome = "data"; // relative: ignored, the default applies
    env.home = "";
    EXPECT_EQ(DataFolders(env).front(), "/usr/lib/hanagumo/") << "no home, no user folder";
}

// Builds a real tree: a user data folder, an executable folder and two shared folders, with env_
// marked installed so every folder is searched.
class TDataFilesLookup : public testing::Test {
protected:
    void SetUp() override
    {
        // One folder per test: ctest runs the tests of one fixture side by side.
        root_ = fs::temp_directory_path() /
                ("hg_datafiles_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an aborted run are removed first, so that no table from them can appear
        // present.
        fs::remove_all(root_);
        for (const char* d : {"home/hanagumo", "exe", "share1/hanagumo", "share2/hanagumo"})
            fs::create_directories(root_ / d);
        env_.installed = true;
        env_.exeDir = (root_ / "exe").string() + "/";
        env_.xdgDataHome = (root_ / "home").string();
        env_.xdgDataDirs = (root_ / "share1").string() + ":" + (root_ / "share2").string();
    }
    void TearDown() override { fs::remove_all(root_); }
    // Put writes a small file at root_/where/name and returns its full path, the form
    // FindNameTables is expected to give back.
    std::string Put(const std::string& where, const char* name)
    {
        std::ofstream(root_ / where / name) << "table";
        return (root_ / where / name).string();
    }

    fs::path root_;
    TDataEnvironment env_;
};

// Copies are added from the last folder in the order up, so each step shows the new copy winning
// over the earlier ones: share2, share1, beside the executable, then the user's folder. SEI and
// MEI are looked up on their own.
TEST_F(TDataFilesLookup, EachTable_FromTheFirstFolderThatHoldsIt)
{
    // With no copy anywhere the path beside the executable is still returned.
    const std::string nowhere = env_.exeDir + "SEI.cds";
    EXPECT_EQ(FindNameTables(env_).sei, nowhere) << "none anywhere: the path beside the executable";

    const std::string shared2 = Put("share2/hanagumo", "SEI.cds");
    EXPECT_EQ(FindNameTables(env_).sei, shared2);
    const std::string shared1 = Put("share1/hanagumo", "SEI.cds");
    EXPECT_EQ(FindNameTables(env_).sei, shared1);
    const std::string beside = Put("exe", "SEI.cds");
    const std::string mei = Put("exe", "MEI.cds");
    EXPECT_EQ(FindNameTables(env_).sei, beside);
    const std::string own = Put("home/hanagumo", "SEI.cds");
    const TNameTablePaths found = FindNameTables(env_);
    EXPECT_EQ(found.sei, own) << "the user's own table wins";
    EXPECT_EQ(found.mei, mei) << "and the other table still comes from beside the executable";

    // The same files with the installed flag off: only the executable's folder is searched, so the
    // user's copy is passed over.
    env_.installed = false;
    EXPECT_EQ(FindNameTables(env_).sei, beside) << "a portable copy reads only its own folder";
}

// A folder named SEI.cds in the user's folder does not count as the table, so the lookup goes on
// to the file beside the executable.
TEST_F(TDataFilesLookup, AFolderOfTheTablesName_IsNoTable)
{
    fs::create_directories(root_ / "home/hanagumo/SEI.cds");
    const std::string beside = Put("exe", "SEI.cds");
    EXPECT_EQ(FindNameTables(env_).sei, beside);
}
#endif

// For a portable copy a bare output name goes beside the executable, so the folder comes back
// unchanged, trailing slash included.
TEST(DataFiles, BareName_PortableCopyKeepsTheExecutablesFolder)
{
    const fs::path dir = fs::temp_directory_path() / "hg_portable_exe";
    fs::create_directories(dir);
    const std::string exeDir = dir.string() + "/";
    EXPECT_EQ(BareNameFolder(exeDir), exeDir);
    fs::remove_all(dir);
}

#ifndef _WIN32
// For an installed copy a bare name goes to the current folder, returned with a trailing slash;
// canonical is compared because the temp folder may be reached through a symbolic link.
TEST(DataFiles, BareName_InstalledCopyTakesTheCurrentFolder)
{
    const fs::path before = fs::current_path();
    const fs::path here = fs::temp_directory_path() / "hg_bare_cwd";
    fs::create_directories(here);
    fs::current_path(here);
    EXPECT_EQ(BareNameFolder("/usr/lib/hanagumo/"), fs::canonical(here).string() + "/");
    // The previous working folder is put back before the test folder is removed, so later tests do
    // not run in a deleted folder.
    fs::current_path(before);
    fs::remove_all(here);
}
#endif

} // namespace
} // namespace hg::names

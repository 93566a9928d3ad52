/*
 * Tests the run's file output through the fake window: ExecuteRun hands the fake's settings to the
 * run, which checks the destination, asks about an existing file, writes one line per name in the
 * chosen layout and reports to the view. TOutputTest gives each test a temp folder holding an
 * "exe" folder, plus tables of 4 surnames and 3 given names, and the checks read back the file,
 * the messages, the questions and the number of pumps. Failures arrive as EHanagumoError, which
 * ErrorOf catches. Cases that need a full disk, another user or a stalled reader run in child
 * processes or through the wait-pump hook.
 */
#include "output.h"

#include "errors.h"
#include "fakewindow.h"
#include "file.h"
#include "run.h"
#include "tabletestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace hg;
using namespace hg::names;
using namespace hg::test;

namespace {

// Sjis turns a UTF-8 literal into code page 932 bytes, the form in which the run's messages and
// lines are compared.
std::string Sjis(const char* utf8) { return base::cp932::FromUtf8(utf8); }

// Hex writes each byte as two upper-case digits, separated by spaces, so a layout mismatch shows
// byte by byte; "\r\n" becomes "0D 0A".
std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct TLayoutCase {
    int layout;
    const char* hex;
};

class TWorkedExample : public testing::TestWithParam<TLayoutCase> {};

// AppendNameLine builds one line for the kanji and reading given, and the layout's whole byte
// sequence is compared, line end included.
TEST_P(TWorkedExample, AppendNameLine_GivesTheBytesOfTheLayout)
{
    std::string line;
    AppendNameLine(line, GetParam().layout, Sjis("山田　花子"), Sjis("やまだ　はなこ"));
    EXPECT_EQ(Hex(line), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TWorkedExample,
    testing::Values(
        TLayoutCase{0, "27 8E 52 93 63 81 40 89 D4 8E 71 27 2C 27 82 E2 82 DC 82 BE 81 40 82 CD 82 C8 82 B1 27 0D 0A"},
        TLayoutCase{1, "8E 52 93 63 81 40 89 D4 8E 71 09 82 E2 82 DC 82 BE 81 40 82 CD 82 C8 82 B1 0D 0A"},
        TLayoutCase{2, "8E 52 93 63 81 40 89 D4 8E 71 0D 0A"},
        TLayoutCase{3, "82 E2 82 DC 82 BE 81 40 82 CD 82 C8 82 B1 0D 0A"}));

class TOutputTest : public testing::Test {
protected:
    // exeDir ends with the platform's separator because the run completes a bare name by appending
    // it to exeDir.
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() /
               ("hg_out_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "exe");
        w.sei.Assign(Surnames(4));
        w.mei.Assign(GivenNames(3));
#ifdef _WIN32
        w.exeDir = (dir_ / "exe").string() + "\\";
#else
        w.exeDir = (dir_ / "exe").string() + "/";
#endif
        // Three names per run unless a test sets a count of its own.
        w.countText = "3";
    }
    void TearDown() override
    {
        // Permissions are put back first, because some tests leave read-only files or folders
        // behind that would otherwise stop their removal.
        std::filesystem::permissions(dir_, std::filesystem::perms::all);
        std::filesystem::remove_all(dir_);
    }
    std::string Read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string Path(const std::string& name) { return (dir_ / name).string(); }
    // ErrorOf runs once and returns the EHanagumoError text, or an empty string when the run ends
    // without throwing; other exceptions pass through.
    std::string ErrorOf()
    {
        try {
            ExecuteRun(w);
        } catch (const EHanagumoError& e) {
            return e.what();
        }
        return {};
    }

    TFakeRunWindow w;
    std::filesystem::path dir_;
};

// Each pump's snapshot is taken one name behind what the file gets, so the first snapshot is
// dropped and the final display added. The file must then hold the three names in the order they
// were shown, with no overwrite question for a new file.
TEST_F(TOutputTest, NewFile_HoldsOneLinePerNameInTheOrderShown)
{
    w.destination = Path("names.txt");
    w.layout = 1;
    std::vector<std::string> shown;
    w.onPump = [&](TFakeRunWindow& win) { shown.push_back(win.kanji + "\t" + win.reading + "\r\n"); };
    ExecuteRun(w);
    shown.erase(shown.begin());
    shown.push_back(w.kanji + "\t" + w.reading + "\r\n");
    EXPECT_EQ(Read(dir_ / "names.txt"), shown[0] + shown[1] + shown[2]);
    EXPECT_EQ(w.questions, 0);
    // After a run with output the layout radio group is enabled again.
    EXPECT_TRUE(w.enabled[TRunControl::radKeisiki]);
}

// A name without a folder is completed with exeDir, and the completed path is shown back in the
// destination field.
TEST_F(TOutputTest, BareName_IsCompletedWithTheExecutablesDirectory)
{
    w.destination = "bare.txt";
    ExecuteRun(w);
    EXPECT_EQ(w.destination, w.exeDir + "bare.txt");
    const std::string text = Read(dir_ / "exe" / "bare.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

#ifndef _WIN32
// exeDir is the package's folder, so the installed rule applies and the bare name goes to the
// current folder; canonical is compared because the temp folder may be reached through a symbolic
// link.
TEST_F(TOutputTest, BareName_InAnInstalledCopyGoesToTheCurrentFolder)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    w.exeDir = "/usr/lib/hanagumo/"; // the package's folder, even where root could write to it
    w.destination = "bare.txt";
    ExecuteRun(w);
    // The previous working folder is put back right after the run, before the checks.
    std::filesystem::current_path(before);
    EXPECT_EQ(w.destination, std::filesystem::canonical(dir_).string() + "/bare.txt");
    const std::string text = Read(dir_ / "bare.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}
#endif

// Each run on the existing file asks once: Cancel leaves it as it is, Append adds one line after
// the old text, Overwrite replaces it, so three runs mean three questions. Layout 2 writes the
// kanji alone, so the expected line is w.kanji and a line end.
TEST_F(TOutputTest, ExistingFile_OverwriteAppendOrCancel)
{
    WriteFile(dir_ / "a.txt", "old\r\n");
    w.destination = Path("a.txt");
    w.layout = 2;
    w.countText = "1";

    w.answer = TOverwriteAnswer::Cancel;
    ExecuteRun(w);
    EXPECT_EQ(Read(dir_ / "a.txt"), "old\r\n");

    w.answer = TOverwriteAnswer::Append;
    ExecuteRun(w);
    const std::string first = w.kanji;
    EXPECT_EQ(Read(dir_ / "a.txt"), "old\r\n" + first + "\r\n");

    w.answer = TOverwriteAnswer::Overwrite;
    ExecuteRun(w);
    EXPECT_EQ(Read(dir_ / "a.txt"), w.kanji + "\r\n");
    EXPECT_EQ(w.questions, 3);
}

// Appending to a file whose last line has no line end puts the new line straight after that text,
// with no line end added between them.
TEST_F(TOutputTest, AppendToLastLineWithoutLineEndContinuesIt)
{
    WriteFile(dir_ / "a.txt", "tail");
    w.destination = Path("a.txt");
    w.layout = 3;
    w.countText = "1";
    w.answer = TOverwriteAnswer::Append;
    ExecuteRun(w);
    EXPECT_EQ(Read(dir_ / "a.txt"), "tail" + w.reading + "\r\n");
}

// A path into a missing folder and an existing folder with an empty file name each give a message,
// not an exception; the first path also lacks a file name, so the folder check is made first. No
// pump runs and the generate button stays enabled.
TEST_F(TOutputTest, Messages_DirectoryCheckWinsOverMissingFileName)
{
#ifdef _WIN32
    w.destination = Path("missing") + "\\";
#else
    w.destination = Path("missing") + "/";
#endif
    ExecuteRun(w);
    // Path("") is dir_ with a trailing separator.
    w.destination = Path(""); // the folder exists, the name is empty
    ExecuteRun(w);
    EXPECT_EQ(w.messages, (std::vector<std::string>{Sjis("「出力先」の指定されたディレクトリは存在しません。"),
                                                    Sjis("「出力先」のファイル名が入力されていません。")}));
    EXPECT_EQ(w.pumps, 0);
    EXPECT_TRUE(w.enabled[TRunControl::btnKorokoro]);
}

// A destination that is an existing folder fails with an error naming the path and giving the
// reason, before any name is made.
TEST_F(TOutputTest, DestinationThatIsADirectory_FailsToCreateWithAReason)
{
    std::filesystem::create_directories(dir_ / "sub");
    w.destination = Path("sub");
    const std::string error = ErrorOf();
    EXPECT_NE(error.find(w.destination), std::string::npos) << "the message names the file";
    EXPECT_NE(error.find(Sjis("同じ名前のディレクトリがあります")), std::string::npos);
    EXPECT_EQ(w.pumps, 0);
}

TEST_F(TOutputTest, ReadOnlyFile_IsLeftUntouchedForOverwriteAndAppend)
{
    // Root may write anything; the check runs as an unprivileged user in a child process.
    WriteFile(dir_ / "ro.txt", "keep");
    // Owner and others may read and nobody may write; dir_ itself is opened to everyone so that a
    // child under another user can reach the file.
    std::filesystem::permissions(dir_ / "ro.txt", std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
#ifdef _WIN32
    // If this user can still open the read-only file for writing, there is nothing to check, so
    // the file is made deletable again and the test is skipped.
    int probe = -1;
    if (::_sopen_s(&probe, Path("ro.txt").c_str(), _O_WRONLY, _SH_DENYNO, _S_IWRITE) == 0) {
        ::_close(probe);
        std::filesystem::permissions(dir_ / "ro.txt", std::filesystem::perms::all);
        GTEST_SKIP() << "this user may write read-only files (Wine run by root)";
    }
#endif
    for (TOverwriteAnswer answer : {TOverwriteAnswer::Overwrite, TOverwriteAnswer::Append}) {
        w.answer = answer;
        w.destination = Path("ro.txt");
#ifdef _WIN32
        // The read-only attribute binds every user.
        EXPECT_NE(ErrorOf().find(Sjis("アクセスが拒否されました")), std::string::npos);
        EXPECT_EQ(w.pumps, 0);
#else
        // When run as root, the child first switches to another user id and exits 3 if it cannot.
        // It exits 0 only when the error reports denied access and no pump ran.
        EXPECT_EXIT(
            {
                if (geteuid() == 0 && setuid(65534) != 0)
                    _exit(3);
                const std::string error = ErrorOf();
                _exit(error.find(Sjis("アクセスが拒否されました")) != std::string::npos && w.pumps == 0 ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
#endif
        // The content is checked in the parent after the child has ended, for both answers.
        EXPECT_EQ(Read(dir_ / "ro.txt"), "keep");
    }
    std::filesystem::permissions(dir_ / "ro.txt", std::filesystem::perms::all); // Windows deletes no read-only file
}

// Writes to /dev/full fail for lack of space. The five lines fit the output buffer, so the failure
// comes at the final write, and the view still shows the state before the run: 5 remaining and the
// previous name. The next run then continues with the names that never reached the file.
TEST_F(TOutputTest, FullDevice_ReportsTheWriteFailureAndCountsNoNameAsMade)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    w.countText = "1";
    ExecuteRun(w); // one name without output: the monitor shows S0 G0
    const std::string shownBefore = w.kanji;
    w.destination = "/dev/full";
    w.answer = TOverwriteAnswer::Overwrite;
    w.countText = "5"; // all five fit in the buffer: the failure comes when it is written at the end
    const std::string error = ErrorOf();
    EXPECT_NE(error.find(Sjis("ディスクの空き領域が不足しています")), std::string::npos);
    EXPECT_FALSE(w.focusedGenerate) << "a failed close skips the focus step";
    EXPECT_TRUE(w.enabled[TRunControl::btnKorokoro]);
    EXPECT_EQ(w.remainingText, Sjis("残り 5名"));
    EXPECT_EQ(w.remaining, 5);
    EXPECT_EQ(w.kanji, shownBefore) << "no name of this run reached the file";
    // The reading shown is still the one from the earlier run without output.
    EXPECT_EQ(w.reading, Sjis("Sy0　Gy0"));
    w.destination = NoOutputMarker();
    w.countText = "1";
    ExecuteRun(w);
    EXPECT_EQ(w.kanji, Sjis("S1　G1")) << "the next run makes the names that did not reach the file";
}

#ifndef _WIN32
// A run of `count` names in the kanji-only layout into `path` that fills up, appended to
// `earlier` lines when there are any; what the run shows afterwards must be what it put into the
// file. Returns the mismatches, empty when there are none.
std::string FilledFileMismatches(TFakeRunWindow& w, const std::string& path, int count, const char* reason,
                                 const std::string& earlier = {})
{
    // The earlier lines are written first so that the run's Append answer adds its names after
    // them.
    if (!earlier.empty())
        std::ofstream(path, std::ios::binary) << earlier;
    w.answer = TOverwriteAnswer::Append;
    w.destination = path;
    w.countText = std::to_string(count);
    w.layout = 2;
    // The positions before the run let a reference window replay the same names later.
    const std::int32_t startSurname = w.sei.Position(), startGivenName = w.mei.Position();
    std::string error;
    try {
        ExecuteRun(w);
    } catch (const EHanagumoError& e) {
        error = e.what();
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    std::ostringstream out;
    // The error must carry the expected reason; a missing reason is recorded, but the remaining
    // checks still run.
    if (error.find(base::cp932::FromUtf8(reason)) == std::string::npos)
        out << "error: " << error << "\n";
    if (text.compare(0, earlier.size(), earlier) != 0)
        out << "the earlier lines are gone\n";
    // Only the lines after the earlier text are counted.
    const auto lines = static_cast<int>(std::count(text.begin() + earlier.size(), text.end(), '\n'));
    // No new line, all of them, or a file ending mid-line shows no run stopped on a whole line, so
    // the remaining checks would mean nothing and are skipped.
    if (lines == 0 || lines == count || text.substr(text.size() - 2) != "\r\n")
        return out.str() + "not a file cut after a whole line: " + std::to_string(text.size()) + " bytes\n";
    // The remaining count must be the names that did not reach the file: with 100000 names and
    // 3000 lines written, 97000, and the text must show the same number.
    if (w.remaining != count - lines ||
        w.remainingText != base::cp932::FromUtf8("残り ") + std::to_string(count - lines) + base::cp932::FromUtf8("名"))
        out << "remaining " << w.remaining << " with " << lines << " of " << count << " lines in the file\n";
    const std::size_t lastStart = text.rfind("\r\n", text.size() - 3);
    // Searching for a line end before the closing one gives the last line without its line end:
    // for "a\r\nbc\r\n" (7 bytes) rfind from 4 finds 1, so substr(3, 2) gives "bc".
    const std::string lastLine = text.substr(lastStart + 2, text.size() - lastStart - 4);
    if (w.kanji != lastLine)
        out << "the monitor shows " << w.kanji << ", the file ends with " << lastLine << "\n";
    // The next run goes on with the name after the file's last one.
    TFakeRunWindow reference;
    // The reference starts from the same positions and makes one name more than the file holds, so
    // its last shown name is the one w's next run should begin with.
    reference.sei.Assign(Surnames(4));
    reference.mei.Assign(GivenNames(3));
    reference.sei.SetPosition(startSurname);
    reference.mei.SetPosition(startGivenName);
    reference.countText = std::to_string(lines + 1);
    ExecuteRun(reference);
    // w then makes one name without output, which must match the reference.
    w.destination = NoOutputMarker();
    w.countText = "1";
    ExecuteRun(w);
    if (w.kanji != reference.kanji)
        out << "the next run begins with " << w.kanji << ", not " << reference.kanji << "\n";
    return out.str();
}
#endif

// Inside the child a 300000-byte file size limit makes writes past it fail, and SIGXFSZ is ignored
// so that such a write returns an error instead of ending the process. A new file and an append
// after 100 earlier lines, each of 100000 names, are checked by FilledFileMismatches; their
// findings go to stderr and set the exit code.
TEST_F(TOutputTest, DiskFillingMidRun_KeepsWholeLinesAndShowsWhatTheFileHolds)
{
#ifdef _WIN32
    GTEST_SKIP() << "no file size limit to stand in for a full disk";
#else
    // A file size limit stands in for a disk that fills: writes past it fail with EFBIG.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = 300000;
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string earlier;
            for (int i = 0; i < 100; ++i)
                earlier += "earlier line\r\n";
            const std::string mismatches =
                FilledFileMismatches(w, Path("limited.txt"), 100000, "ファイルが大きすぎます") +
                FilledFileMismatches(w, Path("appended.txt"), 100000, "ファイルが大きすぎます", earlier);
            std::fputs(mismatches.c_str(), stderr);
            _exit(mismatches.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The parent checks that the written file stayed within the limit.
    EXPECT_LE(std::filesystem::file_size(dir_ / "limited.txt"), 300000u);
#endif
}

TEST_F(TOutputTest, FullFileSystem_KeepsWholeLinesAndShowsWhatTheFileHolds)
{
#ifdef _WIN32
    GTEST_SKIP() << "no small file system to fill";
#else
    // 1.6 MB of names for a 1 MiB tmpfs in a mount namespace of a child process of its own: it vanishes with it.
    const std::filesystem::path mountPoint = dir_ / "small";
    std::filesystem::create_directories(mountPoint);
    const std::filesystem::path report = dir_ / "report.txt";
    // The child always exits 0 and hands its result over through the report file; a report
    // starting with "skip: " marks a system where the mount is not allowed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string result;
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("hg_small", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
            result = std::string("skip: cannot mount a small tmpfs here: ") + std::strerror(errno);
        else
            result = FilledFileMismatches(w, (mountPoint / "out.txt").string(), 200000, "ディスクの空き領域が不足しています");
        std::ofstream(report, std::ios::binary) << result;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash or any other exit of the child fails the test before the report is read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string result = Read(report);
    if (result.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
#endif
}

TEST_F(TOutputTest, DirectoryWithJapaneseName_CreatesTheFileInIt)
{
    // 表 and ソ end in 0x5C in code page 932; a path is UTF-8 here (Windows: turned into UTF-16
    // at the call), so the split falls on the real separator whatever the system's code page.
    const std::filesystem::path folder = dir_ / std::filesystem::path(u8"表ソ");
    std::filesystem::create_directories(folder);
    // The path is handed over as its UTF-8 bytes.
    const std::u8string name = (folder / std::filesystem::path(u8"表.txt")).u8string();
    w.destination.assign(name.begin(), name.end());
    ExecuteRun(w);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / std::filesystem::path(u8"表.txt"))) << "表ソ/表.txt, split at the real separator only";
}

// A name alone of MaxPathBytes bytes is over the limit once the folder is added. The error names
// the path, and no name is made.
TEST_F(TOutputTest, OverlongPath_FailsWithoutWritingAnythingAndNamesThePath)
{
    w.destination = Path(std::string(base::MaxPathBytes(), 'a'));
    const std::string error = ErrorOf();
    EXPECT_NE(error.find(Sjis("パスが長すぎます")), std::string::npos);
    EXPECT_NE(error.find(w.destination), std::string::npos) << error;
    EXPECT_EQ(w.pumps, 0);
}

#ifndef _WIN32
// Paths are the file system's bytes from the field to open() and back: characters that code
// page 932 lacks (é) or maps elsewhere (〜 comes back from it as ～) must survive.
TEST_F(TOutputTest, PathsKeepTheirBytes)
{
    w.layout = 2;
    w.countText = "1";

    // é has no character in code page 932; the file must still be created under this exact name.
    w.destination = Path("café.txt");
    ExecuteRun(w);
    EXPECT_EQ(Read(dir_ / "café.txt"), w.kanji + "\r\n");

    // 〜 comes back from code page 932 as another character; the existing file must be found, which
    // the single question shows, and appended to.
    WriteFile(dir_ / "w〜.txt", "old\r\n");
    w.destination = Path("w〜.txt");
    w.answer = TOverwriteAnswer::Append;
    ExecuteRun(w);
    EXPECT_EQ(w.questions, 1) << "the existing file is found";
    EXPECT_EQ(Read(dir_ / "w〜.txt"), "old\r\n" + w.kanji + "\r\n");

    std::filesystem::create_directories(dir_ / "Téléchargements");
    w.destination = Path("Téléchargements/x.txt");
    ExecuteRun(w);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Téléchargements" / "x.txt"));

    std::filesystem::create_directories(dir_ / "café");
    w.exeDir = Path("café/");
    w.destination = "bare.txt";
    ExecuteRun(w);
    EXPECT_EQ(w.destination, Path("café/bare.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "café" / "bare.txt"));
    // dir_ holds exe, café.txt, w〜.txt, Téléchargements and café: five entries, so no file was
    // created under a changed name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 5) << "no stray file beside them";
}

// Path() keeps the destination's own bytes, while what() is code page 932, where é has no
// character and appears as "?".
TEST_F(TOutputTest, ErrorAboutAFile_CarriesItsPathAsItIs)
{
    std::filesystem::create_directories(dir_ / "café");
    w.destination = Path("café");
    try {
        ExecuteRun(w);
        FAIL() << "a folder cannot be created as a file";
    } catch (const EHanagumoError& e) {
        ASSERT_TRUE(e.HasPath());
        EXPECT_EQ(e.Path(), w.destination);
        EXPECT_NE(std::string(e.what()).find(Sjis("caf?")), std::string::npos) << "what() is code page 932";
    }
}

// A file without write permission is read-only for every user: the tool runs as root too.
TEST_F(TOutputTest, ReadOnlyFile_IsRefusedEvenForRoot)
{
    // The file mode has no write bit for anyone, so both answers must be refused with denied
    // access even when the test runs as root, and the file keeps its text.
    WriteFile(dir_ / "ro.txt", "keep\r\n");
    std::filesystem::permissions(dir_ / "ro.txt", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
    for (TOverwriteAnswer answer : {TOverwriteAnswer::Overwrite, TOverwriteAnswer::Append}) {
        w.answer = answer;
        w.destination = Path("ro.txt");
        EXPECT_NE(ErrorOf().find(Sjis("アクセスが拒否されました")), std::string::npos);
        EXPECT_EQ(Read(dir_ / "ro.txt"), "keep\r\n");
    }
    EXPECT_EQ(w.pumps, 0);
}

// Opening a FIFO for writing with no reader must fail at once with its own message; if the open
// blocks, the alarm ends the child after 10 seconds and the exit check fails.
TEST_F(TOutputTest, FifoWithoutReader_FailsAtOnceInsteadOfBlocking)
{
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
    w.destination = Path("fifo");
    w.answer = TOverwriteAnswer::Overwrite;
    EXPECT_EXIT(
        {
            alarm(10); // a blocking open would hang here
            const std::string error = ErrorOf();
            _exit(error.find(Sjis("すぐには開けません")) != std::string::npos && w.pumps == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A FIFO whose reader takes a little and then stops reading: the run waits for it without
// blocking, pumping the window's messages, and ends at once on a stop or a close.
class TStalledReader : public TOutputTest {
protected:
    // The read end is opened without blocking before the run, so the run's open finds a reader;
    // nothing is read until Drain is called.
    void SetUp() override
    {
        TOutputTest::SetUp();
        ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
        reader_ = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader_, 0);
        w.destination = Path("fifo");
        w.answer = TOverwriteAnswer::Overwrite;
        w.countText = "100000"; // far more than the pipe and the buffer take
        w.layout = 2;
        // Each wait pump measures the gap since the previous one; the first lets 10000 bytes
        // through, so some lines reach the reader, and the fifth notes the time as the click and
        // calls onStall.
        w.onWaitPump = [this](TFakeRunWindow& win) {
            const auto now = std::chrono::steady_clock::now();
            if (win.waitPumps > 1)
                longestGap_ = std::max(longestGap_, now - lastWait_);
            lastWait_ = now;
            if (win.waitPumps == 1)
                Drain(10000); // the reader takes a little, then stops
            if (win.waitPumps == 5) {
                clicked_ = now;
                onStall(win);
            }
        };
    }
    void TearDown() override
    {
        close(reader_);
        TOutputTest::TearDown();
    }
    // Drain reads until `most` bytes are held in total or the pipe gives nothing more, since a
    // read without blocking returns -1 or 0 on an empty or closed pipe.
    void Drain(std::size_t most)
    {
        char piece[4096];
        while (received_.size() < most) {
            const ssize_t n = read(reader_, piece, std::min(sizeof piece, most - received_.size()));
            if (n <= 0)
                break;
            received_.append(piece, static_cast<std::size_t>(n));
        }
    }
    std::chrono::milliseconds SinceClick() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked_);
    }

    std::function<void(TFakeRunWindow&)> onStall;
    int reader_ = -1;
    std::string received_;
    std::chrono::steady_clock::time_point lastWait_, clicked_;
    std::chrono::steady_clock::duration longestGap_{};
};

// After the stop the run must end within 100 ms without an error, and no gap between wait pumps
// may exceed 100 ms. The pipe then holds only whole lines, and the remaining count and the monitor
// match the last whole line the reader got.
TEST_F(TStalledReader, StopEndsTheRunAtOnceOnTheLastWholeLineTheReaderGot)
{
    onStall = [](TFakeRunWindow& win) { win.ClickStop(); };
    // A blocked write would be ended by the alarm after 30 seconds; alarm(0) cancels it once the
    // run has returned.
    alarm(30); // a write that blocks would hang here
    EXPECT_EQ(ErrorOf(), "");
    alarm(0);
    EXPECT_LT(SinceClick(), std::chrono::milliseconds(100)) << "the run ends right after the stop click";
    EXPECT_LT(longestGap_, std::chrono::milliseconds(100)) << "the window's messages are pumped while it waits";
    Drain(std::string::npos);
    const auto lines = static_cast<int>(std::count(received_.begin(), received_.end(), '\n'));
    ASSERT_GT(lines, 0);
    EXPECT_EQ(received_.substr(received_.size() - 2), "\r\n") << "no half line in the pipe";
    EXPECT_EQ(w.remaining, 100000 - lines);
    const std::size_t lastStart = received_.rfind("\r\n", received_.size() - 3);
    EXPECT_EQ(w.kanji + "\r\n", received_.substr(lastStart + 2)) << "the monitor shows the last name the reader got";
    EXPECT_TRUE(w.enabled[TRunControl::btnKorokoro]);
    EXPECT_TRUE(w.focusedGenerate);
}

// Closing the tables while the run waits ends it at once with the closed surname table's
// field-not-found error, and the pipe still holds only whole lines.
TEST_F(TStalledReader, ClosingTheWindowEndsTheRunAsAClosingDoes)
{
    onStall = [](TFakeRunWindow& win) { CloseNameTables(win.sei, win.mei); };
    alarm(30);
    EXPECT_EQ(ErrorOf(), Sjis("tblSei: 項目 '姓' が見つかりません"));
    alarm(0);
    EXPECT_LT(SinceClick(), std::chrono::milliseconds(100));
    Drain(std::string::npos);
    EXPECT_EQ(received_.substr(received_.size() - 2), "\r\n");
    EXPECT_EQ(w.remaining, 100000 - std::count(received_.begin(), received_.end(), '\n'));
}

TEST_F(TStalledReader, ReaderThatGoesAwayFailsTheWriteWithTheLinesItGot)
{
    // At the stall the reader takes everything that is in the pipe and closes, so the run's next
    // write finds no reader.
    onStall = [this](TFakeRunWindow&) {
        Drain(std::string::npos);
        close(reader_);
        reader_ = -1;
    };
    // With SIGPIPE ignored, the write returns an error instead of ending the process; the previous
    // handler is put back after the run.
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // as the tool's start-up sets it
    const std::string error = ErrorOf();
    std::signal(SIGPIPE, previous);
    EXPECT_NE(error.find(Sjis("に書き込めません: 読み出す側が閉じられました")), std::string::npos) << error;
    EXPECT_EQ(w.remaining, 100000 - std::count(received_.begin(), received_.end(), '\n'));
}

// /dev/null is a device but still accepted as a destination, and all three names count as made.
TEST_F(TOutputTest, DevNull_StaysAllowed)
{
    w.destination = "/dev/null";
    w.answer = TOverwriteAnswer::Overwrite;
    EXPECT_EQ(ErrorOf(), "");
    EXPECT_EQ(w.remaining, 0);
}

TEST_F(TOutputTest, FileDeletedDuringTheRun_IsReportedAtClose)
{
    w.countText = "1000";
    // Once the file itself, once its folder is deleted while 500 of 1000 names remain; the close
    // must then report the path and the deletion.
    for (const char* removed : {"gone.txt", "sub"}) {
        std::filesystem::create_directories(dir_ / "sub");
        // In the "sub" case the file lies in dir_/sub, so removing the folder takes the file with
        // it.
        w.destination = std::string(removed) == "sub" ? Path("sub/gone.txt") : Path("gone.txt");
        std::filesystem::remove(w.destination);
        const std::filesystem::path victim = dir_ / removed;
        w.onPump = [&](TFakeRunWindow& win) {
            if (win.remaining == 500)
                std::filesystem::remove_all(victim);
        };
        const std::string error = ErrorOf();
        EXPECT_NE(error.find(w.destination), std::string::npos) << error;
        EXPECT_NE(error.find(Sjis("削除")), std::string::npos) << error;
    }
}

// Each of the tool's data files, reached by its full path, a symbolic link, a hard link or a bare
// name, is refused for both answers with a message instead of an exception, with no question and
// no pump, and both files keep their text.
TEST_F(TOutputTest, ToolsOwnFiles_AreNeverWritten)
{
    WriteFile(dir_ / "exe" / "SEI.cds", "table");
    WriteFile(dir_ / "exe" / "MEI.cds", "table");
    std::filesystem::create_symlink(dir_ / "exe" / "MEI.cds", dir_ / "link.txt");
    std::filesystem::create_hard_link(dir_ / "exe" / "SEI.cds", dir_ / "hard.txt");
    const std::string cases[] = {w.exeDir + "SEI.cds", w.exeDir + "MEI.cds", Path("link.txt"), Path("hard.txt"),
                                 "SEI.cds" /* a bare name completed into the tool's folder */};
    for (const std::string& destination : cases) {
        for (TOverwriteAnswer answer : {TOverwriteAnswer::Overwrite, TOverwriteAnswer::Append}) {
            w.destination = destination;
            w.answer = answer;
            w.messages.clear();
            EXPECT_EQ(ErrorOf(), "");
            EXPECT_EQ(w.messages, std::vector<std::string>{Sjis("「出力先」にはころころ帳の実行ファイル、データファイルやヘルプファイルを指定できません。")})
                << destination;
        }
    }
    EXPECT_EQ(w.questions, 0);
    EXPECT_EQ(w.pumps, 0);
    EXPECT_EQ(Read(dir_ / "exe" / "SEI.cds"), "table");
    EXPECT_EQ(Read(dir_ / "exe" / "MEI.cds"), "table");
}
#endif

#ifdef _WIN32
TEST_F(TOutputTest, PathOfTheLimit_IsWritten_OneByteMoreIsRefused)
{
    // MAX_PATH: 259 bytes and the terminating zero. Folders bring the path close to the limit.
    if (base::MaxPathBytes() != 259)
        GTEST_SKIP() << "long paths are on: the limit is " << base::MaxPathBytes();
    std::string folder = Path("");
    // Folders of 100 characters are added while the path stays more than 120 bytes short of the
    // limit, and the file name then fills the rest exactly, so the path is 259 bytes.
    while (folder.size() + 101 < base::MaxPathBytes() - 20) {
        folder += std::string(100, 'd') + "\\";
        ASSERT_EQ(::_mkdir(folder.c_str()), 0) << folder;
    }
    const std::string longest = folder + std::string(base::MaxPathBytes() - folder.size(), 'f');
    ASSERT_EQ(longest.size(), 259u);
    w.destination = longest;
    ExecuteRun(w);
    const std::string text = Read(longest);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);

    w.destination = longest + "f";
    EXPECT_NE(ErrorOf().find(Sjis("パスが長すぎます")), std::string::npos);
    // A nonzero _access result means the refused path was never created.
    EXPECT_NE(::_access(w.destination.c_str(), 0), 0);
}

TEST_F(TOutputTest, PathDeeperThanMaxPath_IsWrittenAndAskedAboutWhereTheSystemTakesIt)
{
    // Four folders of 100 characters: a path of more than MAX_PATH (260) UTF-16 units, which
    // Windows takes from a long-path-aware program where its long-path setting is on (Wine
    // always). Where the system makes the folders, the tool must write there too.
    std::filesystem::path folder = dir_;
    for (int i = 0; i < 4; ++i)
        folder /= std::string(100, 'd');
    const std::filesystem::path file = folder / std::filesystem::path(u8"名前.txt");
    // The library's remove_all does not walk folders that deep: one by one from the bottom.
    struct TRemoveDeep {
        const std::filesystem::path& top;
        const std::filesystem::path& bottom;
        const std::filesystem::path& file;
        ~TRemoveDeep()
        {
            std::error_code error;
            std::filesystem::remove(file, error);
            // The removal goes up from the deepest folder and stops at the first error, which the
            // check then reports.
            for (std::filesystem::path at = bottom; at != top && !error; at = at.parent_path())
                std::filesystem::remove(at, error);
            EXPECT_FALSE(error) << error.message();
        }
    } removeDeep{dir_, folder, file};
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        GTEST_SKIP() << "this system takes no paths longer than MAX_PATH here: " << made.message();
    // More than 400 UTF-16 units, and MaxPathBytes must be larger still, so long paths are on
    // here.
    ASSERT_GT(file.wstring().size(), 400u);
    EXPECT_GT(base::MaxPathBytes(), file.wstring().size());
    const std::u8string path = file.u8string();
    w.destination.assign(path.begin(), path.end());
    ExecuteRun(w);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.questions, 0);
    const std::string first = Read(file);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 3);

    // Found again: the overwrite question, then appended; the tool's own files are told apart
    // by their full paths, which are longer than MAX_PATH as well.
    const std::u8string exeDir = (folder / "").u8string();
    w.exeDir.assign(exeDir.begin(), exeDir.end());
    w.answer = TOverwriteAnswer::Append;
    ExecuteRun(w);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.questions, 1);
    const std::string both = Read(file);
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 6);
}

TEST_F(TOutputTest, JapanesePathWithinTheLimit_IsWrittenThoughLongerInBytes)
{
    // The limit counts characters (UTF-16 units): 90 Japanese ones are 270 bytes of UTF-8.
    if (base::MaxPathBytes() != 259)
        GTEST_SKIP() << "long paths are on: the limit is " << base::MaxPathBytes();
    std::u8string name;
    for (int i = 0; i < 90; ++i)
        name += u8"表";
    const std::filesystem::path file = dir_ / std::filesystem::path(name + u8".txt");
    const std::u8string path = file.u8string();
    // The path is over the limit in UTF-8 bytes but under it in UTF-16 units, which is what the
    // limit counts.
    ASSERT_GT(path.size(), base::MaxPathBytes());
    ASSERT_LT(file.wstring().size(), base::MaxPathBytes());
    w.destination.assign(path.begin(), path.end());
    ExecuteRun(w);
    EXPECT_TRUE(w.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(file));
}

// While TOutputFile holds the file open, another open for writing fails and one for reading
// succeeds; after Close the file holds the single kanji-only line.
TEST_F(TOutputTest, FileBeingWritten_OthersMayReadButNotWrite)
{
    const std::string path = Path("shared.txt");
    TOutputFile file;
    file.Open(path, TOutputFile::TMode::Create);
    file.WriteNameLine(2, Sjis("山田"), Sjis("やまだ"));
    int fd = -1;
    EXPECT_NE(::_sopen_s(&fd, path.c_str(), _O_WRONLY | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE), 0);
    ASSERT_EQ(::_sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD), 0);
    ::_close(fd);
    file.Close();
    EXPECT_EQ(Read(path), Sjis("山田") + "\r\n");
}
#endif

// The fake's default destination is the no-output marker; with exeDir set to dir_ as well, dir_
// must still hold only the exe folder, and no question or message may come.
TEST_F(TOutputTest, NoOutputMarker_TouchesNoFile)
{
    w.exeDir = Path("");
    ExecuteRun(w);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "only the exe folder";
    EXPECT_EQ(w.questions, 0);
    EXPECT_TRUE(w.messages.empty());
}

} // namespace

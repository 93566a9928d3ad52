/*
 * Tests ExecuteRun and TryStrToInt. ExecuteRun is driven through TFakeRunWindow, which records
 * each step in `calls`, counts pumps and runs the test's `onPump` hook at every pump. Each test
 * loads a five-record surname table and a three-record given-name table. It sets the count text
 * and, optionally, an output file in its own temp directory. It then checks the shown texts, which
 * controls are enabled, where the tables stand and what the file holds. Stop clicks, nested
 * generate clicks and closed tables are simulated from inside the pump hook, because the run tests
 * its stop flag right after each pump.
 */
#include "run.h"

#include "errors.h"
#include "fakewindow.h"
#include "tabletestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace hg;
using namespace hg::names;
using namespace hg::test;

namespace {

// Expected texts go through cp932 so they compare byte for byte with the window and table values.
std::string Sjis(const char* utf8) { return base::cp932::FromUtf8(utf8); }
// Expected kanji line for surname record s and given-name record g: Kanji(4, 2) is "S4", a
// full-width space, then "G2".
std::string Kanji(int s, int g) { return "S" + std::to_string(s) + Sjis("　") + "G" + std::to_string(g); }
std::string Reading(int s, int g) { return "Sy" + std::to_string(s) + Sjis("　") + "Gy" + std::to_string(g); }

class TRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Five and three records make the two tables wrap at different names.
        w.sei.Assign(Surnames(5));
        w.mei.Assign(GivenNames(3));
        // The directory is named after the test, and any leftover from an earlier run is removed
        // before it is recreated.
        dir_ = std::filesystem::temp_directory_path() /
               ("hg_run_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string FileText(const std::string& name)
    {
        // Binary mode keeps the "\r\n" line ends intact for comparison.
        std::ifstream in(dir_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string PathOf(const std::string& name) { return (dir_ / name).string(); }

    TFakeRunWindow w;
    std::filesystem::path dir_;
};

TEST_F(TRunTest, Run_OneNameWithoutOutputShowsItCountsDownAndRestoresControls)
{
    std::vector<std::string> duringRun;
    bool inputsDisabled = false;
    // Only one pump happens for one name, and it sees "残り 1名" because the counter is updated after
    // each name.
    w.onPump = [&](TFakeRunWindow& win) {
        duringRun.push_back(win.remainingText);
        inputsDisabled = !win.enabled[TRunControl::edtOutput] && !win.enabled[TRunControl::txtNinzu] &&
                         !win.enabled[TRunControl::btnKorokoro] && !win.enabled[TRunControl::btnOutput] &&
                         !win.enabled[TRunControl::radKeisiki];
    };
    ExecuteRun(w);
    EXPECT_EQ(duringRun, std::vector<std::string>{Sjis("残り 1名")});
    EXPECT_TRUE(inputsDisabled);
    EXPECT_EQ(w.kanji, Kanji(0, 0));
    EXPECT_EQ(w.reading, Reading(0, 0));
    EXPECT_EQ(w.remainingText, Sjis("残り 0名"));
    EXPECT_EQ(w.remaining, 0);
    EXPECT_EQ(*w.sei.FieldValue(Sjis("姓")), "S1") << "both tables advance once per name";
    EXPECT_EQ(*w.mei.FieldValue(Sjis("名")), "G1");
    EXPECT_TRUE(w.enabled[TRunControl::btnKorokoro] && w.enabled[TRunControl::edtOutput] &&
                w.enabled[TRunControl::txtNinzu] && w.enabled[TRunControl::btnOutput]);
    EXPECT_FALSE(w.enabled[TRunControl::radKeisiki]) << "no destination: the layout group stays disabled";
    EXPECT_TRUE(w.focusedGenerate);
}

TEST_F(TRunTest, Run_StepsComeInTheirOrderWithThePumpBeforeEveryName)
{
    w.countText = "2";
    w.destination = PathOf("out.txt");
    // The existing file makes the run ask before writing; the expected content shows that "old"
    // was replaced.
    std::ofstream(dir_ / "out.txt") << "old";
    ExecuteRun(w);
    // "ask" comes after the controls are disabled, and each name adds pump, kanji, reading and
    // remaining.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"remaining 2", "disable", "ask",                  //
                                                 "pump", "kanji", "reading", "remaining 1",          //
                                                 "pump", "kanji", "reading", "remaining 0",          //
                                                 "enable with layout", "focus"}));
    // In the default layout, each line holds the kanji and reading lines quoted and
    // comma-separated, ended by CRLF.
    EXPECT_EQ(FileText("out.txt"), "'" + Kanji(0, 0) + "','" + Reading(0, 0) + "'\r\n'" + Kanji(1, 1) + "','" +
                                       Reading(1, 1) + "'\r\n");
}

TEST_F(TRunTest, Run_StopFlagIsTestedRightAfterThePump)
{
    w.countText = "5";
    w.onPump = [](TFakeRunWindow& win) {
        if (win.pumps == 3)
            win.ClickStop();
    };
    ExecuteRun(w);
    // 13 calls: "remaining 5" and "disable", then four calls for each of two names, the third
    // pump, then enable and focus; there is no "ask" without a destination.
    EXPECT_EQ(w.calls.size(), 2 + 2 * 4 + 1 + 2u) << "the name of the third pump is not begun";
    EXPECT_EQ(w.calls[w.calls.size() - 3], "pump");
    EXPECT_EQ(w.kanji, Kanji(1, 1));
    // Five requested minus the two names produced leaves 3.
    EXPECT_EQ(w.run.RemainingCount(), 3);
    EXPECT_EQ(w.run.StopFlag(), 1) << "the flag stays set until the next run";
}

TEST_F(TRunTest, Run_GenerateClickFromInsideThePumpStartsNoSecondRun)
{
    w.countText = "3";
    int nested = 0;
    w.onPump = [&](TFakeRunWindow& win) {
        if (win.pumps == 1) {
            // The nested run asks for 100, but it must produce nothing, so the pump count stays 1
            // and the outer run finishes its own 3.
            win.countText = "100";
            ExecuteRun(win);
            nested = win.pumps;
        }
    };
    ExecuteRun(w);
    EXPECT_EQ(nested, 1) << "the nested click produced no name";
    EXPECT_EQ(w.pumps, 3);
    EXPECT_EQ(w.run.RemainingCount(), 0);
    EXPECT_FALSE(w.run.Running());
}

TEST_F(TRunTest, Run_ThreeNamesWrapAndTheNextRunContinues)
{
    w.countText = "3";
    // Surname phases 3,4,5,0,1,2 give records 3,4,4,0,1,2, and given-name phases 0,1,2,3,0,1 give
    // records 0,1,2,2,0,1. The names are therefore (3,0),(4,1),(4,2),(0,2),(1,0),(2,1).
    w.sei.MoveForward(3); // record 3 of 5
    std::vector<std::string> shown;
    w.onPump = [&](TFakeRunWindow& win) { shown.push_back(win.kanji); };
    ExecuteRun(w);
    EXPECT_EQ(w.kanji, Kanji(4, 2));
    ExecuteRun(w);
    // Pumps come before each name: they see the previous name.
    // Each table uses its last record twice before it starts again.
    EXPECT_EQ(shown, (std::vector<std::string>{"", Kanji(3, 0), Kanji(4, 1), Kanji(4, 2), Kanji(0, 2), Kanji(1, 0)}));
    EXPECT_EQ(w.kanji, Kanji(2, 1));
}

TEST_F(TRunTest, Run_StopAfter400Of1000KeepsExactlyThe400NamesProduced)
{
    w.countText = "1000";
    w.destination = PathOf("out.txt");
    w.layout = 2;
    w.onPump = [](TFakeRunWindow& win) {
        // Stopping at pump 401 means exactly 400 names were produced, leaving 600 of 1000.
        if (win.pumps == 401)
            win.ClickStop();
    };
    ExecuteRun(w);
    EXPECT_EQ(w.remainingText, Sjis("残り 600名"));
    EXPECT_EQ(w.remaining, 600);
    const std::string text = FileText("out.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 400);
    // The file's last line ends with the kanji line the monitor shows.
    EXPECT_EQ(text.substr(text.size() - w.kanji.size() - 2), w.kanji + "\r\n") << "the monitor shows name 400";
    EXPECT_TRUE(w.enabled[TRunControl::btnKorokoro]);
    EXPECT_TRUE(w.enabled[TRunControl::radKeisiki]);

    // The next run starts where name 401 would have.
    TFakeRunWindow reference;
    reference.sei.Assign(Surnames(5));
    reference.mei.Assign(GivenNames(3));
    reference.countText = "401";
    ExecuteRun(reference);
    w.countText = "1";
    // NoOutputMarker turns file output off for the follow-up run.
    w.destination = NoOutputMarker();
    w.onPump = nullptr;
    ExecuteRun(w);
    EXPECT_EQ(w.kanji, reference.kanji);
}

TEST_F(TRunTest, Run_StopClickedWhileIdleIsClearedByTheNextRun)
{
    // A stop clicked while no run is active sets the flag; starting the next run clears it, so all
    // 4 names come.
    w.ClickStop();
    EXPECT_EQ(w.run.StopFlag(), 1);
    w.countText = "4";
    ExecuteRun(w);
    EXPECT_EQ(w.remaining, 0);
    EXPECT_EQ(w.run.StopFlag(), 0);
}

TEST_F(TRunTest, Run_EmptyCountChangesNothingButTheFocus)
{
    // An empty count only re-enables the controls and focuses generate; the remaining text is left
    // alone.
    w.countText = "";
    w.remainingText = "before";
    ExecuteRun(w);
    EXPECT_EQ(w.remainingText, "before");
    EXPECT_EQ(w.calls, (std::vector<std::string>{"enable", "focus"}));
}

TEST_F(TRunTest, Run_CountThatIsNoIntegerFailsBeforeChangingAnything)
{
    // A run stopped at its first pump leaves remaining count 7 and the flag set, so the invalid
    // count can be shown to touch neither.
    w.countText = "7"; // a run stopped at once leaves 7 names and the stop flag set
    w.onPump = [](TFakeRunWindow& win) { win.ClickStop(); };
    ExecuteRun(w);
    w.calls.clear();
    w.countText = "12a";
    try {
        ExecuteRun(w);
        FAIL();
    } catch (const EHanagumoError& e) {
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
    EXPECT_EQ(w.run.StopFlag(), 1);
    EXPECT_EQ(w.run.RemainingCount(), 7);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"enable", "focus"})) << "nothing shown, nothing disabled";
}

TEST_F(TRunTest, Run_ReadingThatIsNoValueFailsAtThatNameAfterShowingItsKanji)
{
    cds::TTableData given = GivenNames(3);
    // Field 1 of given-name record 1 is its reading. Name 2 pairs surname 1 with given name 1, so
    // its kanji line is shown before the null reading throws.
    given.rows[1][1] = std::nullopt; // record 1 has no reading
    w.mei.Assign(given);
    w.countText = "5";
    w.destination = PathOf("out.txt");
    try {
        ExecuteRun(w);
        FAIL();
    } catch (const EHanagumoError& e) {
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
    }
    EXPECT_EQ(w.kanji, Kanji(1, 1)) << "the failing name's kanji line is shown";
    EXPECT_EQ(w.reading, Reading(0, 0)) << "over the previous name's reading";
    EXPECT_EQ(w.remaining, 4) << "the failing name is not counted";
    EXPECT_EQ(*w.mei.FieldValue(Sjis("名")), "G1") << "the tables do not advance";
    EXPECT_EQ(FileText("out.txt"), "'" + Kanji(0, 0) + "','" + Reading(0, 0) + "'\r\n");
    EXPECT_TRUE(w.enabled[TRunControl::btnKorokoro]);
    EXPECT_TRUE(w.focusedGenerate);
}

TEST_F(TRunTest, Run_EmptyTableFailsAtTheFirstNameWithoutMovingEitherTable)
{
    // With no surname records, the first name fails before either table moves, and the count shown
    // stays 2.
    w.sei.Assign(Surnames(0));
    w.countText = "2";
    EXPECT_THROW(ExecuteRun(w), EHanagumoError);
    EXPECT_EQ(w.remaining, 2);
    EXPECT_EQ(*w.mei.FieldValue(Sjis("名")), "G0");
}

TEST_F(TRunTest, Run_GivenNameTableWithoutReadingFieldNamesTableAndField)
{
    cds::TTableData given = GivenNames(2);
    // Drops the last field, the reading, and its value in every row.
    given.fields.pop_back();
    for (auto& row : given.rows)
        row.pop_back();
    w.mei.Assign(given);
    try {
        ExecuteRun(w);
        FAIL();
    } catch (const EHanagumoError& e) {
        EXPECT_EQ(e.what(), Sjis("tblMei: 項目 '名よみ' が見つかりません"));
    }
}

TEST_F(TRunTest, Run_ClosingTheWindowMidRunEndsItWithTheLinesWrittenSoFar)
{
    w.countText = "10";
    w.destination = PathOf("out.txt");
    w.layout = 3;
    w.onPump = [](TFakeRunWindow& win) {
        // Closing the tables at the third pump makes the third name's field lookup fail. Two lines
        // are kept, and 10 minus 2 leaves 8; layout 3 writes only the reading.
        if (win.pumps == 3)
            CloseNameTables(win.sei, win.mei);
    };
    try {
        ExecuteRun(w);
        FAIL();
    } catch (const EHanagumoError& e) {
        EXPECT_EQ(e.what(), Sjis("tblSei: 項目 '姓' が見つかりません"));
    }
    EXPECT_EQ(FileText("out.txt"), Reading(0, 0) + "\r\n" + Reading(1, 1) + "\r\n");
    EXPECT_EQ(w.remaining, 8);
}

TEST_F(TRunTest, Run_CancelledQuestionAbandonsWithTheRequestedCountShown)
{
    std::ofstream(dir_ / "old.txt", std::ios::binary) << "keep";
    w.destination = PathOf("old.txt");
    w.countText = "9";
    // Cancelling the overwrite question ends the run before any pump. The file is untouched, but
    // the remaining text already shows the requested 9.
    w.answer = TOverwriteAnswer::Cancel;
    w.kanji = "previous";
    ExecuteRun(w);
    EXPECT_EQ(w.questions, 1);
    EXPECT_EQ(w.remainingText, Sjis("残り 9名"));
    EXPECT_EQ(w.kanji, "previous");
    EXPECT_EQ(w.pumps, 0);
    EXPECT_EQ(FileText("old.txt"), "keep");
    EXPECT_TRUE(w.enabled[TRunControl::txtNinzu] && w.enabled[TRunControl::radKeisiki]);
}

struct TIntCase {
    const char* text;
    // An empty value marks text that must be rejected.
    std::optional<std::int32_t> value;
};

class TStrToIntCases : public testing::TestWithParam<TIntCase> {};

TEST_P(TStrToIntCases, TryStrToInt_AcceptsSignedDecimalWithinThirtyTwoBits)
{
    EXPECT_EQ(TryStrToInt(GetParam().text), GetParam().value) << GetParam().text;
}

// Accepted are leading zeros, leading spaces, a plus sign and both 32-bit bounds. Rejected are
// overflow, empty text, a lone sign, a trailing space, a decimal point and a leading "$".
INSTANTIATE_TEST_SUITE_P(Cases, TStrToIntCases,
                         testing::Values(TIntCase{"59124873", 59124873}, TIntCase{"0", 0}, TIntCase{"00012", 12},
                                         TIntCase{"  7", 7}, TIntCase{"+5", 5}, TIntCase{"-3", -3},
                                         TIntCase{"2147483647", 2147483647}, TIntCase{"-2147483648", INT32_MIN},
                                         TIntCase{"2147483648", std::nullopt}, TIntCase{"99999999999", std::nullopt},
                                         TIntCase{"", std::nullopt}, TIntCase{"-", std::nullopt},
                                         TIntCase{"7 ", std::nullopt}, TIntCase{"1.5", std::nullopt},
                                         TIntCase{"$10", std::nullopt}));

} // namespace

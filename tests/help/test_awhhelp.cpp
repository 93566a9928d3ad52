// The help bridge against a fake application and a fake viewer: which file, which request with
// which number, which popup, and when a failure is shown.
#include "awhhelp.h"
#include "cp932.h"
#include "helpviewer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hg::help {
namespace {

// The handle the fake application reports as its active form; the popup test expects it as the
// popup's owner.
constexpr TWindowHandle kActiveForm = 0xF0F0;

struct TShownBox {
    std::string text, caption;
    unsigned flags;
};

class TFakeApplication final : public IHelpApplication {
public:
    void SetOnHelp(THelpEvent handler) override { onHelp = std::move(handler); }
    const THelpEvent& OnHelp() const override { return onHelp; }
    // As the application does it: the handler first; the own help handling only while
    // callHelp is still set.
    bool HelpCommand(std::uint16_t command, std::int32_t data) override
    {
        // callHelp starts true and the installed handler may clear it; ownHelpHandling counts the
        // times the application's own handling would run, which the install tests use to tell an
        // installed bridge from one that is not.
        bool callHelp = true;
        bool result = false;
        if (onHelp)
            result = onHelp(command, data, callHelp);
        if (!callHelp)
            return result;
        ++ownHelpHandling;
        return false;
    }
    std::string CurrentHelpFile() const override { return currentHelpFile; }
    std::string ExeName() const override { return exeName; }
    std::string Title() const override { return title; }
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        // Every box is recorded and answered with 1, so no test depends on which button would be
        // pressed.
        boxes.push_back({text, caption, flags});
        return 1;
    }
    TWindowHandle ActiveFormWindow() const override { return kActiveForm; }

    THelpEvent onHelp;
    std::string currentHelpFile;
    std::string exeName = "C:\\Tools\\X.exe";
    std::string title = "Title";
    std::vector<TShownBox> boxes;
    int ownHelpHandling = 0;
};

// One request to the viewer: "topic", "context" or "popup".
struct TViewerCall {
    std::string kind;
    std::string file;
    std::uint32_t number = 0; // the context or popup entry
    THelpPoint at{};
    TWindowHandle owner = 0;
};

class TFakeViewer final : public IHelpViewer {
public:
    THelpResult ShowTopic(const std::string& file) override
    {
        // ShowTopic and ShowContext both answer with topic, so setting topic to a failure makes
        // both fail, which the popup fallback tests rely on.
        calls.push_back({"topic", file});
        return topic;
    }
    THelpResult ShowContext(const std::string& file, std::uint32_t context) override
    {
        calls.push_back({"context", file, context});
        return topic;
    }
    THelpResult ShowPopup(const std::string& source, std::uint32_t id, THelpPoint at, TWindowHandle owner) override
    {
        calls.push_back({"popup", source, id, at, owner});
        return popup;
    }

    // Lists the kinds of the recorded requests in call order, so a test can compare the whole
    // sequence at once.
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> out;
        for (const auto& call : calls)
            out.push_back(call.kind);
        return out;
    }

    THelpResult topic = THelpResult::Shown();
    THelpResult popup = THelpResult::Shown();
    std::vector<TViewerCall> calls;
};

class THtmlHelpTest : public ::testing::Test {
protected:
    // Runs one request through the installed handler, as the help button does.
    bool Request(std::uint16_t command, std::int32_t data, bool& callHelp)
    {
        // Calls the handler directly rather than through app.HelpCommand, so these tests need no
        // Loaded call.
        return bridge.HelpHandler(command, data, callHelp);
    }

    TFakeApplication app;
    TFakeViewer viewer;
    // Declared after app and viewer, so both are constructed before the bridge that is given them
    // and destroyed after it.
    THTMLHelp bridge{app, viewer};
};

TEST(HelpFileExt, FollowsTheLastDotAfterTheLastSeparator)
{
    // The extension starts at the last dot after the last separator: "C:\\a.b\\manual" has its dot
    // in a folder, so nothing is replaced and ".chm" is appended; "D:.hidden" is all extension and
    // becomes "D:.chm"; "X." has the extension "." alone.
    struct TCase {
        const char* path;
        const char* ext;
        const char* changed;
    } const cases[] = {
        {"C:\\Tools\\X.exe", ".exe", "C:\\Tools\\X.chm"},
        {"C:\\Tools\\X", "", "C:\\Tools\\X.chm"},
        {"C:\\a.b\\manual", "", "C:\\a.b\\manual.chm"},
        {"C:X.tar.gz", ".gz", "C:X.tar.chm"},
        {"D:.hidden", ".hidden", "D:.chm"},
#ifndef _WIN32 // "/" separates folders on POSIX only
        {"/opt/hana.gumo/Hanagumo", "", "/opt/hana.gumo/Hanagumo.chm"},
#endif
        {"X.", ".", "X.chm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
        EXPECT_EQ(ChangeFileExt(c.path, ".chm"), c.changed);
    }
}

TEST(HelpFileExt, SplitsAtRealDelimitersOnly)
{
#ifdef _WIN32
    // Paths are UTF-8 here as well: 表 (95 5C in code page 932) and ツ (E3 83 84) hide no
    // separator or dot in front of or after them.
    EXPECT_EQ(ExtractFileExt("C:\\ツール\\X.表"), ".表");
    EXPECT_EQ(ChangeFileExt("C:\\ツール\\ヘルプ.exe", ".chm"), "C:\\ツール\\ヘルプ.chm");
    // The dot in the folder "a.表" lies before the last separator, so the name ツ has no extension.
    EXPECT_EQ(ExtractFileExt("C:\\a.表\\ツ"), "");
#else
    // Paths are UTF-8 here: bytes that would be code page 932 lead bytes (E3 ...) must not
    // swallow the dot or the slash after them.
    EXPECT_EQ(ExtractFileExt("/opt/ツール/ヘルプ.表"), ".表");
    EXPECT_EQ(ChangeFileExt("/opt/ツール/ヘルプ.exe", ".chm"), "/opt/ツール/ヘルプ.chm");
    // "café.d" is a folder, so ヘルプ has no extension and ".chm" is simply appended.
    EXPECT_EQ(ChangeFileExt("/opt/café.d/ヘルプ", ".chm"), "/opt/café.d/ヘルプ.chm");
#endif
}

TEST_F(THtmlHelpTest, ResolvesTheHelpFileAndTakesOnlyChm)
{
    // With no current help file the exe name with ".chm" is used; a current file is taken only
    // when its extension is ".chm" in any letter case, otherwise the request is left to the
    // application with callHelp still true and no viewer call.
    struct TCase {
        const char* current;
        const char* exe;
        const char* file; // nullptr: not taken
    } const cases[] = {
        {"", "C:\\Tools\\X.exe", "C:\\Tools\\X.chm"},
#ifndef _WIN32
        {"", "/opt/hana.gumo/Hanagumo", "/opt/hana.gumo/Hanagumo.chm"},
#endif
        {"C:\\Help\\Manual.CHM", "C:\\Tools\\X.exe", "C:\\Help\\Manual.CHM"},
        {"C:\\Help\\Manual.Chm", "C:\\Tools\\X.exe", "C:\\Help\\Manual.Chm"},
        {"C:\\Help\\Manual.hlp", "C:\\Tools\\X.exe", nullptr},
        {"C:\\a.b\\manual", "C:\\Tools\\X.exe", nullptr},
        {"C:\\Help\\Manual.chm.txt", "C:\\Tools\\X.exe", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " | " + c.exe);
        TFakeApplication application;
        application.currentHelpFile = c.current;
        application.exeName = c.exe;
        TFakeViewer fake;
        THTMLHelp help(application, fake);
        bool callHelp = true;
        // HelpHandler returns false even when it has opened the topic.
        EXPECT_FALSE(help.HelpHandler(HELP_FINDER, 0, callHelp));
        if (c.file) {
            EXPECT_FALSE(callHelp);
            ASSERT_EQ(fake.Kinds(), std::vector<std::string>{"topic"});
            EXPECT_EQ(fake.calls[0].file, c.file);
        } else {
            EXPECT_TRUE(callHelp);
            EXPECT_TRUE(fake.calls.empty());
        }
    }
}

TEST_F(THtmlHelpTest, CommandsWithoutViewerCallStillClearCallHelp)
{
    // Commands that lead to no viewer request still clear callHelp and return false, and show no
    // box.
    for (std::uint16_t command : {0, 2, 9, 12, 14, 100, 65535}) {
        SCOPED_TRACE(command);
        bool callHelp = true;
        EXPECT_FALSE(Request(command, 42, callHelp));
        EXPECT_FALSE(callHelp);
        EXPECT_TRUE(viewer.calls.empty());
    }
    EXPECT_TRUE(app.boxes.empty());
}

TEST_F(THtmlHelpTest, ChoosesTheViewerRequestAndNumber)
{
    // HELP_CONTEXT passes data on as the context number; HELP_CONTENTS and HELP_FINDER ignore data
    // and open the topic, so their number stays at the TViewerCall default of 0.
    struct TCase {
        std::uint16_t command;
        std::int32_t data;
        const char* kind;
        std::uint32_t number;
    } const cases[] = {
        {HELP_CONTEXT, 1001, "context", 1001},
        {HELP_CONTEXT, -1, "context", 0xFFFFFFFFu}, // the 32 bits as they are, not sign-extended
        {HELP_CONTENTS, 77, "topic", 0},
        {HELP_FINDER, 77, "topic", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        viewer.calls.clear();
        bool callHelp = true;
        EXPECT_FALSE(Request(c.command, c.data, callHelp));
        EXPECT_FALSE(callHelp);
        ASSERT_EQ(viewer.calls.size(), 1u);
        EXPECT_EQ(viewer.calls[0].kind, c.kind);
        EXPECT_EQ(viewer.calls[0].number, c.number);
        // The file is the fixture's default exe name "C:\\Tools\\X.exe" with its extension changed
        // to ".chm".
        EXPECT_EQ(viewer.calls[0].file, "C:\\Tools\\X.chm");
    }
}

TEST_F(THtmlHelpTest, ContextPopupFallsBackToTheTextPopupOfTheActiveForm)
{
    // Only the topic fails here; the popup keeps its default Shown result.
    viewer.topic = THelpResult::Failed("no topic");
    bool callHelp = true;
    EXPECT_FALSE(Request(HELP_CONTEXTPOPUP, 1002, callHelp));
    EXPECT_FALSE(callHelp);
    ASSERT_EQ(viewer.Kinds(), (std::vector<std::string>{"context", "popup"}));
    EXPECT_EQ(viewer.calls[0].number, 1002u);
    const TViewerCall& popup = viewer.calls[1];
    // The popup source is the resolved help file followed by "::/cshelp.txt", and the popup entry
    // reuses the context number.
    EXPECT_EQ(popup.file, "C:\\Tools\\X.chm::/cshelp.txt");
    EXPECT_EQ(popup.number, 1002u);
    EXPECT_EQ(popup.owner, kActiveForm);
    EXPECT_EQ(popup.at.x, 0); // no position received yet
    EXPECT_EQ(popup.at.y, 0);
    EXPECT_TRUE(app.boxes.empty()) << "the failed topic is not reported";
}

TEST_F(THtmlHelpTest, ContextPopupShowsNoPopupWhenTheTopicOpens)
{
    bool callHelp = true;
    // With topic left at Shown the context request succeeds, and no popup follows it.
    Request(HELP_CONTEXTPOPUP, 1001, callHelp);
    EXPECT_EQ(viewer.Kinds(), std::vector<std::string>{"context"});
}

TEST_F(THtmlHelpTest, ContextPopupNeverReportsAFailure)
{
    viewer.topic = THelpResult::Failed("failed");
    viewer.popup = THelpResult::Failed("failed too");
    bool callHelp = true;
    EXPECT_FALSE(Request(HELP_CONTEXTPOPUP, 5, callHelp));
    // Even with both requests failing, the popup is still the last request made and no box
    // appears.
    EXPECT_EQ(viewer.Kinds().back(), "popup");
    EXPECT_TRUE(app.boxes.empty());
}

TEST_F(THtmlHelpTest, SetPopupPosStoresUnsignedHalvesForLaterPopups)
{
    struct TCase {
        std::int32_t data;
        std::int32_t x, y;
    } const cases[] = {
        {(200 << 16) | 100, 100, 200},
        {-1, 65535, 65535},
        {std::int32_t(0x8000FFFEu), 65534, 32768},
    };
    // The topic fails, so each HELP_CONTEXTPOPUP after the position is stored goes on to a popup,
    // whose at field shows the stored point.
    viewer.topic = THelpResult::Failed("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        viewer.calls.clear();
        bool callHelp = true;
        EXPECT_FALSE(Request(HELP_SETPOPUP_POS, c.data, callHelp));
        EXPECT_FALSE(callHelp);
        // Storing the position makes no viewer request by itself.
        EXPECT_TRUE(viewer.calls.empty());
        Request(HELP_CONTEXTPOPUP, 7, callHelp);
        EXPECT_EQ(viewer.calls.back().at.x, c.x);
        EXPECT_EQ(viewer.calls.back().at.y, c.y);
    }
}

TEST_F(THtmlHelpTest, ShowsTheViewerErrorOnlyForAFailureWithAReason)
{
    struct TCase {
        const char* name;
        THelpResult result;
        bool shown;
    } const cases[] = {
        {"failure with a reason", THelpResult::Failed(base::cp932::FromUtf8("トピックが見つかりません")), true},
        {"failure without a reason", THelpResult::Failed(""), false},
        {"shown", THelpResult::Shown(), false},
    };
    for (std::uint16_t command : {HELP_CONTEXT, HELP_CONTENTS, HELP_FINDER}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", command " + std::to_string(command));
            TFakeApplication application;
            application.title = base::cp932::FromUtf8("ころころ帳");
            TFakeViewer fake;
            fake.topic = c.result;
            THTMLHelp help(application, fake);
            bool callHelp = true;
            EXPECT_FALSE(help.HelpHandler(command, 3, callHelp));
            // A box appears only for a failure with a non-empty reason; the reason becomes its
            // text and the application title its caption.
            ASSERT_EQ(application.boxes.size(), c.shown ? 1u : 0u);
            if (c.shown) {
                EXPECT_EQ(application.boxes[0].text, base::cp932::FromUtf8("トピックが見つかりません"));
                EXPECT_EQ(application.boxes[0].caption, base::cp932::FromUtf8("ころころ帳"));
                EXPECT_EQ(application.boxes[0].flags, 16u);
            }
        }
    }
}

TEST(HtmlHelpText, DescriptionOutsideCodePage932BecomesQuestionMarks)
{
    // Each character without a code page 932 form becomes one '?', and the emoji, two UTF-16
    // units, still gives a single '?'.
    EXPECT_EQ(Utf16ToCp932Lossy(u"caf\u00e9 \U0001F600 'a.chm'"), "caf? ? 'a.chm'");
    EXPECT_EQ(Utf16ToCp932Lossy(u"\xD800x"), "?x") << "a lone surrogate";
    EXPECT_EQ(Utf16ToCp932Lossy(u"トピック"), base::cp932::FromUtf8("トピック"));
}

TEST(HtmlHelpInstall, LoadedReplacesTheHandlerUnlessDisabled)
{
    struct TCase {
        const char* name;
        bool autoInstall, designing, installed;
    } const cases[] = {
        {"default", true, false, true},
        {"AutoInstall off", false, false, false},
        {"designing", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeApplication application;
        int earlierCalls = 0;
        // The earlier handler counts its calls, so the test can see whether it was replaced or
        // still runs.
        application.SetOnHelp([&](std::uint16_t, std::int32_t, bool&) { return ++earlierCalls, false; });
        TFakeViewer fake;
        THTMLHelp help(application, fake);
        // AutoInstall is on before anything sets it.
        EXPECT_TRUE(help.AutoInstall());
        help.SetAutoInstall(c.autoInstall);
        // The handler is installed only when AutoInstall is on and designing is false.
        help.Loaded(c.designing);

        // The request goes through the application as the help button's would, so the installed
        // handler, if any, decides.
        EXPECT_FALSE(application.HelpCommand(HELP_FINDER, 0));
        if (c.installed) {
            EXPECT_EQ(earlierCalls, 0); // replaced, not chained
            EXPECT_EQ(application.ownHelpHandling, 0);
            EXPECT_EQ(fake.Kinds(), std::vector<std::string>{"topic"});
        } else {
            EXPECT_EQ(earlierCalls, 1);
            EXPECT_EQ(application.ownHelpHandling, 1);
            EXPECT_TRUE(fake.calls.empty());
        }
    }
}

TEST(HtmlHelpInstall, ResultIsFalseEvenWhenTheViewerOpenedItsWindow)
{
    TFakeApplication application;
    TFakeViewer fake;
    THTMLHelp help(application, fake);
    help.Loaded();
    // HelpCommand answers false both after the topic opened and for a context request, and the
    // application's own handling never runs.
    EXPECT_FALSE(application.HelpCommand(HELP_FINDER, 0));
    EXPECT_FALSE(application.HelpCommand(HELP_CONTEXT, 1));
    EXPECT_EQ(application.ownHelpHandling, 0);
}

TEST(HtmlHelpInstall, DestroyedBridgeTakesOnlyItsOwnHandlerBack)
{
    TFakeApplication application;
    TFakeViewer fake;
    {
        THTMLHelp help(application, fake);
        help.Loaded();
    }
    // Destroying the bridge after Loaded leaves the application with no handler.
    EXPECT_FALSE(application.OnHelp());

    int laterCalls = 0;
    {
        THTMLHelp help(application, fake);
        help.Loaded();
        // A handler set after the bridge's own is kept when the bridge is destroyed, and it
        // receives the next request.
        application.SetOnHelp([&](std::uint16_t, std::int32_t, bool&) { return ++laterCalls, false; });
    }
    application.HelpCommand(HELP_FINDER, 0);
    EXPECT_EQ(laterCalls, 1);
}

TEST(HtmlHelpInstall, BuildWithoutAViewerSaysWhyNoHelpAppears)
{
    // Linked here: the viewer of a build without chmlib.
    TFakeApplication application;
    // The viewer returned here shows nothing and fails with the reason that the single box then
    // displays.
    const auto viewer = CreateHtmlHelpViewer();
    THTMLHelp help(application, *viewer);
    help.Loaded();
    EXPECT_FALSE(application.HelpCommand(HELP_FINDER, 0));
    ASSERT_EQ(application.boxes.size(), 1u);
    EXPECT_EQ(application.boxes[0].text, base::cp932::FromUtf8("このシステムではヘルプを表示できません"));
    EXPECT_EQ(application.boxes[0].flags, 16u);
}

} // namespace
} // namespace hg::help

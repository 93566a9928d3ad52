// The Windows viewer against a stand-in for hhctrl.ocx (fakehhctrl.cpp): the one-time
// initialisation, the API's commands with their callers and records, and the last error as a
// request's reason.
#include "winhelpviewer.h"

#include "cp932.h"
#include "fakehhctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hg::help {
namespace {

constexpr const char* kFake = "fakehhctrl.dll"; // beside the test, its working folder

// Each test loads the fake module, resets its recorded state and keeps a pointer to that state.
// Because the viewer is built on the same module name, what it sends lands where the test reads.
class TWinHelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(kFake); // the viewer's own load finds this same module
        ASSERT_NE(module_, nullptr);
        // FakeReset clears the calls and settings left by the previous test, and it must run
        // before the state is read.
        reinterpret_cast<TFakeResetFn>(reinterpret_cast<void*>(GetProcAddress(module_, "FakeReset")))();
        fake_ = reinterpret_cast<TFakeStateFn>(reinterpret_cast<void*>(GetProcAddress(module_, "FakeState")))();
    }
    // Releases only the reference taken in SetUp.
    void TearDown() override { FreeLibrary(module_); }

    // Gives the command number of each recorded call, in call order.
    std::vector<UINT> Commands() const
    {
        std::vector<UINT> out;
        for (const auto& call : fake_->calls)
            out.push_back(call.command);
        return out;
    }

    HMODULE module_ = nullptr;
    TFakeHtmlHelp* fake_ = nullptr;
    // Built on the fake's name, so no test here reaches the system viewer.
    THtmlHelpWin viewer{kFake};
};

// ShowTopic and ShowContext pass the desktop window as their caller, and recorded callers are
// compared with this value.
const auto kDesktop = reinterpret_cast<std::uintptr_t>(GetDesktopWindow());

TEST_F(TWinHelpViewerTest, InitialisesOnceACookieIsWritten)
{
    EXPECT_TRUE(viewer.ShowTopic("C:\\X.chm").shown);
    EXPECT_TRUE(viewer.ShowTopic("C:\\X.chm").shown);
    // Command 28 runs before the first request only, once a cookie has been written. That call has
    // caller 0, no file and a nonzero data value.
    EXPECT_EQ(Commands(), (std::vector<UINT>{28, 0, 0}));
    EXPECT_EQ(fake_->calls[0].caller, 0u);
    EXPECT_FALSE(fake_->calls[0].hasFile);
    EXPECT_NE(fake_->calls[0].data, 0u);
}

TEST_F(TWinHelpViewerTest, RetriesInitialisationWhileNoCookieIsWritten)
{
    fake_->writesCookie = false;
    viewer.ShowTopic("C:\\X.chm");
    viewer.ShowContext("C:\\X.chm", 1);
    fake_->writesCookie = true;
    viewer.ShowTopic("C:\\X.chm");
    viewer.ShowTopic("C:\\X.chm");
    // While no cookie is written, 28 precedes every request, both ShowTopic's 0 and ShowContext's
    // 15. The first request after the cookie appears still starts with 28; only the next one skips
    // it.
    EXPECT_EQ(Commands(), (std::vector<UINT>{28, 0, 28, 15, 28, 0, 0}));
}

TEST_F(TWinHelpViewerTest, TopicAndContextGoToTheDesktopWindowWithTheirNumber)
{
    // A path is UTF-8 and reaches the viewer as UTF-16, whatever the ANSI code page.
    viewer.ShowTopic("C:\\ツール\\ころころ帳\\X.chm");
    viewer.ShowContext("C:\\ツール\\ころころ帳\\X.chm", 0xFFFFFFFFu);
    ASSERT_EQ(Commands(), (std::vector<UINT>{28, 0, 15}));
    // Both the topic call and the context call carry the desktop caller and the path, converted
    // back to the same UTF-8.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(fake_->calls[i].caller, kDesktop);
        EXPECT_EQ(fake_->calls[i].file, "C:\\ツール\\ころころ帳\\X.chm");
    }
    // A topic request passes 0 as data.
    EXPECT_EQ(fake_->calls[1].data, 0u);
    EXPECT_EQ(fake_->calls[2].data, 0xFFFFFFFFu); // not sign-extended
}

TEST_F(TWinHelpViewerTest, PopupRecordIsFilledAsTheApiWantsIt)
{
    // A popup goes to the caller it is given, 0xF0F0, with the file and its "::" topic passed as
    // one string.
    EXPECT_TRUE(viewer.ShowPopup("C:\\X.chm::/cshelp.txt", 1002, {100, 200}, 0xF0F0).shown);
    ASSERT_EQ(Commands(), (std::vector<UINT>{28, 14}));
    EXPECT_EQ(fake_->calls[1].caller, 0xF0F0u);
    EXPECT_EQ(fake_->calls[1].file, "C:\\X.chm::/cshelp.txt");
    ASSERT_EQ(fake_->popups.size(), 1u);
    const TFakeHhPopup& p = fake_->popups[0];
    // cbStruct must equal the record size. The string number travels in idString with no text and
    // no module handle, and every colour and margin is -1.
    EXPECT_EQ(p.cbStruct, int(sizeof(TFakeHhPopup)));
    EXPECT_EQ(p.hinst, nullptr);
    EXPECT_EQ(p.idString, 1002u);
    EXPECT_EQ(p.pszText, nullptr);
    EXPECT_EQ(p.pt.x, 100);
    EXPECT_EQ(p.pt.y, 200);
    EXPECT_EQ(p.clrForeground, 0xFFFFFFFFu);
    EXPECT_EQ(p.clrBackground, 0xFFFFFFFFu);
    EXPECT_EQ(p.rcMargins.left, -1);
    EXPECT_EQ(p.rcMargins.top, -1);
    EXPECT_EQ(p.rcMargins.right, -1);
    EXPECT_EQ(p.rcMargins.bottom, -1);
    EXPECT_EQ(p.pszFont, nullptr);

    // The fake now returns no window and reports E_FAIL with a description, yet the popup failure
    // below carries no reason.
    fake_->window = nullptr;
    fake_->hr = E_FAIL;
    fake_->description = L"failed";
    const THelpResult failed = viewer.ShowPopup("C:\\X.chm::/cshelp.txt", 7, {}, 0);
    EXPECT_FALSE(failed.shown);
    EXPECT_EQ(failed.error, "");
    EXPECT_EQ(Commands().back(), 14u) << "a failed popup asks for no last error";
}

TEST_F(TWinHelpViewerTest, AFailureCarriesTheLastErrorOnlyWhenItIsOneWithText)
{
    struct TCase {
        const char* name;
        HRESULT hr;
        const wchar_t* description;
        std::string reason;
    } const cases[] = {
        {"failure with text", E_FAIL, L"\u30C8\u30D4\u30C3\u30AF", base::cp932::FromUtf8("トピック")},
        {"failure without text", E_FAIL, nullptr, ""},
        {"success code with text", S_OK, L"ok", ""},
    };
    // With no window returned, each request fails, and the viewer then asks for the last error
    // with command 20, the desktop caller and no file.
    fake_->window = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_->hr = c.hr;
        fake_->description = c.description;
        const THelpResult result = viewer.ShowContext("C:\\X.chm", 3);
        EXPECT_FALSE(result.shown);
        // The reason is the description turned from UTF-16 to code page 932, and only when hr is a
        // failure code and the description is not null.
        EXPECT_EQ(result.error, c.reason);
        const TFakeHtmlHelpCall& query = fake_->calls.back();
        EXPECT_EQ(query.command, 20u);
        EXPECT_EQ(query.caller, kDesktop);
        EXPECT_FALSE(query.hasFile);
    }
}

TEST(WinHelpViewer, AMissingViewerIsAReason)
{
    // A viewer module that cannot be loaded makes the request fail with a non-empty reason.
    THtmlHelpWin viewer("nonexistent-hhctrl.ocx");
    const THelpResult result = viewer.ShowTopic("C:\\X.chm");
    EXPECT_FALSE(result.shown);
    EXPECT_FALSE(result.error.empty());
}

} // namespace
} // namespace hg::help

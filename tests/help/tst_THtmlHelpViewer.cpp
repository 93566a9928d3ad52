// Our HTML Help viewer on the offscreen platform, on the built Hanagumo.chm: the requests the
// bridge makes, the failures it reports, links and resources inside the window, and the bridge
// and viewer together.
#include "awhhelp.h"
#include "cp932.h"
#include "hhviewer.h"
#include "quitswhenclosed.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include <memory>
#include <vector>

using namespace hg::help;
namespace cp932 = hg::base::cp932;

namespace {

const std::string kHelpFile = HG_HELP_FILE; // an ASCII path: the same in code page 932

// A failure's reason as text.
QString Reason(const THelpResult& result) { return QString::fromStdString(cp932::ToUtf8Lossy(result.error)); }

// Stands in for the application. The bridge installs its handler through SetOnHelp, and
// HelpCommand runs that handler as the application would.
class TTestApplication final : public IHelpApplication {
public:
    void SetOnHelp(THelpEvent handler) override { onHelp = std::move(handler); }
    const THelpEvent& OnHelp() const override { return onHelp; }
    bool HelpCommand(std::uint16_t command, std::int32_t data) override
    {
        // The handler may clear callHelp to claim the command. Only then is its result returned;
        // otherwise HelpCommand returns false.
        bool callHelp = true;
        const bool result = onHelp ? onHelp(command, data, callHelp) : false;
        return callHelp ? false : result;
    }
    std::string CurrentHelpFile() const override { return {}; }
    std::string ExeName() const override { return exeName; }
    std::string Title() const override { return "Hanagumo"; }
    // Records each message as "text|caption|flags", with the text turned from code page 932 to
    // UTF-8, and answers 1 without showing anything.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        boxes.push_back(QString::fromStdString(cp932::ToUtf8Lossy(text)) + "|" + QString::fromStdString(caption) + "|"
                        + QString::number(flags));
        return 1;
    }
    TWindowHandle ActiveFormWindow() const override { return 0; }

    THelpEvent onHelp;
    std::string exeName;
    QStringList boxes;
};

} // namespace

class tst_THtmlHelpViewer final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void displayTopicShowsTheDefaultTopicInOneWindow();
    void displayTopicByName();
    void helpContext_data();
    void helpContext();
    void failures_data();
    void failures();
    void textPopup();
    void textPopupFailures();
    void linksStayInsideExternalOnesLeave();
    void contentsTreeOpensPages();
    void picturesAndStyleSheetsComeFromTheFile();
    void bridgeAndViewerTogether();
    void openViewerDoesNotOutliveTheMainWindow();

private:
    // Finds the page by its object name "HelpPage" inside the viewer window, so Window() must
    // already exist.
    QTextBrowser* Page() const { return viewer->Window()->findChild<QTextBrowser*>(QStringLiteral("HelpPage")); }

    std::unique_ptr<THtmlHelpViewer> viewer;
    // Holds the URLs the viewer handed to openExternal, in order.
    std::vector<QUrl> external;
};

void tst_THtmlHelpViewer::init()
{
    // Each test gets a fresh viewer, so no window, popup or open file carries over from an earlier
    // test.
    viewer = std::make_unique<THtmlHelpViewer>();
    external.clear();
    // External links are only recorded, and returning true reports them as opened.
    viewer->openExternal = [this](const QUrl& url) {
        external.push_back(url);
        return true;
    };
}

// Drops the viewer, so the next test starts without one.
void tst_THtmlHelpViewer::cleanup() { viewer.reset(); }

void tst_THtmlHelpViewer::displayTopicShowsTheDefaultTopicInOneWindow()
{
    QVERIFY(viewer->ShowTopic(kHelpFile).shown);
    QVERIFY(viewer->Window()->isVisible());
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
    QCOMPARE(viewer->Window()->windowTitle(), QString::fromUtf8("ころころ帳 ヘルプ"));
    QVERIFY(Page()->toPlainText().contains(QString::fromUtf8("架空の日本人の名前")));

    QWidget* window = viewer->Window();
    // Moving to another topic and then hiding the window means the next request must both return
    // to the default topic and show the window again.
    viewer->ShowTopic(kHelpFile + "::/run.htm");
    window->hide();
    QVERIFY(viewer->ShowTopic(kHelpFile).shown);
    // The window is reused, not created anew.
    QCOMPARE(viewer->Window(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/index.htm"));
}

void tst_THtmlHelpViewer::displayTopicByName()
{
    QVERIFY(viewer->ShowTopic(kHelpFile + "::/keisiki.htm").shown);
    QVERIFY(QTest::qWaitForWindowExposed(viewer->Window()));
    QTest::qWait(20); // the window settles (focus, contents tree) without leaving the topic
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/keisiki.htm"));
    QVERIFY(Page()->toPlainText().contains(QString::fromUtf8("'山田　花子','やまだ　はなこ'")));

    // A topic without a leading "/" is normalized to the same path.
    QVERIFY(viewer->ShowTopic(kHelpFile + "::ninzu.htm").shown);
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/ninzu.htm"));
}

void tst_THtmlHelpViewer::helpContext_data()
{
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("topic");
    QTest::newRow("overview") << 1000 << "/index.htm";
    QTest::newRow("output") << 1020 << "/output.htm";
    QTest::newRow("about") << 1070 << "/about.htm";
}

void tst_THtmlHelpViewer::helpContext()
{
    QFETCH(int, context);
    QFETCH(QString, topic);
    // The number is looked up in the file's context map, and the mapped page is shown.
    QVERIFY(viewer->ShowContext(kHelpFile, std::uint32_t(context)).shown);
    QCOMPARE(viewer->CurrentTopic(), topic);
}

void tst_THtmlHelpViewer::failures_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("context"); // -1: the topic request
    QTest::addColumn<QString>("reason");
    const QByteArray help = QByteArray::fromStdString(kHelpFile);
    QTest::newRow("missing file") << QByteArray("/nonexistent/Missing.chm") << -1
                                  << QString::fromUtf8("ヘルプファイル '/nonexistent/Missing.chm' を開けません");
    QTest::newRow("missing file, context") << QByteArray("/nonexistent/Missing.chm") << 1000
                                           << QString::fromUtf8("ヘルプファイル '/nonexistent/Missing.chm' を開けません");
    // "DAMAGED" is a marker that failures() replaces with a real damaged file and its path.
    QTest::newRow("damaged file") << QByteArray("DAMAGED") << -1
                                  << QString::fromUtf8("ヘルプファイル 'DAMAGED' を開けません");
    QTest::newRow("unmapped context") << help << 9999 << QString::fromUtf8("トピックが見つかりません");
    QTest::newRow("missing topic") << help + "::/nope.htm" << -1 << QString::fromUtf8("トピックが見つかりません");
    // An empty file name gets its own reason, distinct from a missing file.
    QTest::newRow("no file") << QByteArray() << -1 << QString::fromUtf8("ヘルプファイルが指定されていません");
}

void tst_THtmlHelpViewer::failures()
{
    QFETCH(QByteArray, file);
    QFETCH(int, context);
    QFETCH(QString, reason);
    // The temporary folder and the damaged file in it are removed when the test ends.
    QTemporaryDir dir;
    if (file == "DAMAGED") {
        QFile damaged(dir.filePath(QStringLiteral("Damaged.chm")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // 300 bytes of 0x7f make a file that exists but is not compiled help.
        damaged.write(QByteArray(300, '\x7f'));
        damaged.close();
        file = damaged.fileName().toUtf8();
        // The expected reason quotes the file's real path.
        reason.replace(QStringLiteral("DAMAGED"), damaged.fileName());
    }
    const THelpResult result =
        context < 0 ? viewer->ShowTopic(file.toStdString()) : viewer->ShowContext(file.toStdString(), std::uint32_t(context));
    QVERIFY(!result.shown);
    QCOMPARE(Reason(result), reason);
    // A failed request leaves no viewer window behind.
    QVERIFY(!viewer->Window());
}

void tst_THtmlHelpViewer::textPopup()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint at = screen.center();
    QVERIFY(viewer->ShowPopup(kHelpFile + "::/cshelp.txt", 2010, {at.x(), at.y()}, 0).shown);
    QLabel* shown = viewer->Popup();
    QVERIFY(shown->isVisible());
    QCOMPARE(shown->text(), QString::fromUtf8("出力する人数を 1～59124873 の範囲で入力します。"));
    // The label's top edge sits at the point, centred across it. For example, with the point at
    // (960, 540) and a label 200 wide, its position is (860, 540).
    QCOMPARE(shown->pos(), QPoint(at.x() - shown->width() / 2, at.y())); // the point is the top centre
    QVERIFY(!viewer->Window()); // a popup opens no viewer window

    QVERIFY(viewer->ShowPopup(kHelpFile + "::/cshelp.txt", 2060, {at.x(), at.y()}, 0).shown);
    QCOMPARE(viewer->Popup(), shown); // one popup, reused
    QVERIFY(shown->text().startsWith(QString::fromUtf8("実行中の名前作りを止めます")));
}

void tst_THtmlHelpViewer::textPopupFailures()
{
    // Number 1 has no text in cshelp.txt, so the popup fails with the topic-not-found reason.
    const THelpResult unknown = viewer->ShowPopup(kHelpFile + "::/cshelp.txt", 1, {0, 0}, 0);
    QVERIFY(!unknown.shown);
    QCOMPARE(Reason(unknown), QString::fromUtf8("トピックが見つかりません"));

    const THelpResult missing = viewer->ShowPopup("/nonexistent/Missing.chm::/cshelp.txt", 2010, {0, 0}, 0);
    QVERIFY(!missing.shown);
    QVERIFY(Reason(missing).contains(QStringLiteral("/nonexistent/Missing.chm")));
    // A failed popup creates no label.
    QVERIFY(!viewer->Popup());
}

void tst_THtmlHelpViewer::linksStayInsideExternalOnesLeave()
{
    viewer->ShowTopic(kHelpFile);
    QTextBrowser* page = Page();
    // A relative link is taken against the page shown, so "ninzu.htm" opens /ninzu.htm.
    emit page->anchorClicked(QUrl(QStringLiteral("ninzu.htm")));
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/ninzu.htm"));
    emit page->anchorClicked(page->source().resolved(QUrl(QStringLiteral("run.htm"))));
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/run.htm"));
    // A link to a page the file lacks leaves the topic unchanged and is not sent outside either.
    emit page->anchorClicked(QUrl(QStringLiteral("missing.htm")));
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/run.htm"));
    QVERIFY(external.empty());

    // Web and mail links go to openExternal and leave the current page as it is.
    emit page->anchorClicked(QUrl(QStringLiteral("https://hanagumo.example/")));
    emit page->anchorClicked(QUrl(QStringLiteral("mailto:hanagumo@example.jp")));
    QCOMPARE(external.size(), size_t(2));
    QCOMPARE(external[0], QUrl(QStringLiteral("https://hanagumo.example/")));
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/run.htm"));
}

void tst_THtmlHelpViewer::contentsTreeOpensPages()
{
    viewer->ShowTopic(kHelpFile);
    auto* tree = viewer->Window()->findChild<QTreeWidget*>(QStringLiteral("HelpContents"));
    QVERIFY(tree);
    // The child is found by a recursive, exact search on its text.
    const auto found = tree->findItems(QString::fromUtf8("人数"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    QVERIFY(found[0]->parent()); // under its heading
    QCOMPARE(tree->currentItem()->text(0), QString::fromUtf8("ころころ帳の概要")); // marks the page shown
    // Clicking the centre of the item opens its page.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/ninzu.htm"));
}

void tst_THtmlHelpViewer::picturesAndStyleSheetsComeFromTheFile()
{
    viewer->ShowTopic(kHelpFile);
    QTextBrowser* page = Page();
    // Resources named relative to the page are read from the help file.
    const QVariant picture = page->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/hanagumo32.png")));
    QCOMPARE(QImage::fromData(picture.toByteArray()).size(), QSize(32, 32));
    const QVariant style = page->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("hanagumo.css")));
    QVERIFY(style.toString().contains(QString::fromUtf8("ＭＳ Ｐゴシック")));
    // A resource the file lacks gives an invalid QVariant.
    QVERIFY(!page->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("images/none.png"))).isValid());
}

void tst_THtmlHelpViewer::bridgeAndViewerTogether()
{
    TTestApplication app;
    app.exeName = kHelpFile.substr(0, kHelpFile.size() - 4); // ".../Hanagumo" -> ".../Hanagumo.chm"
    // The bridge routes the application's help commands to the viewer, and the outcome is checked
    // on the viewer.
    THTMLHelp bridge(app, *viewer);
    bridge.Loaded();

    // HelpCommand returns false for every command here, whether shown or failed.
    QVERIFY(!app.HelpCommand(HELP_FINDER, 0));
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/index.htm"));

    QVERIFY(!app.HelpCommand(HELP_CONTEXTPOPUP, 1010)); // mapped: the topic, no popup
    QCOMPARE(viewer->CurrentTopic(), QStringLiteral("/ninzu.htm"));
    QVERIFY(!viewer->Popup());
    // The data packs 300 into the high 16 bits and 200 into the low 16 bits. The popup after it is
    // checked for text and visibility, not place.
    app.HelpCommand(HELP_SETPOPUP_POS, (300 << 16) | 200);
    QVERIFY(!app.HelpCommand(HELP_CONTEXTPOPUP, 2060)); // a popup number: the text popup
    QVERIFY(viewer->Popup() && viewer->Popup()->isVisible());
    QVERIFY(viewer->Popup()->text().startsWith(QString::fromUtf8("実行中の名前作りを止めます")));
    QVERIFY(app.boxes.isEmpty());

    // The bridge appends ".chm" to the exe name, so the reason names /nonexistent/Hanagumo.chm.
    app.exeName = "/nonexistent/Hanagumo";
    QVERIFY(!app.HelpCommand(HELP_FINDER, 0));
    // The failure becomes one message box with the reason as text, the application title as
    // caption, and flags 16.
    QCOMPARE(app.boxes, QStringList{QString::fromUtf8("ヘルプファイル '/nonexistent/Hanagumo.chm' を開けません|Hanagumo|16")});
}

void tst_THtmlHelpViewer::openViewerDoesNotOutliveTheMainWindow()
{
    QWidget mainWindow;
    mainWindow.show();
    // Both the viewer window and a popup are left open while the main window's closing is checked.
    viewer->ShowTopic(kHelpFile);
    viewer->ShowPopup(kHelpFile + "::/cshelp.txt", 2010, {10, 10}, 0);
    QVERIFY(hg::test::QuitsWhenClosed(mainWindow));
}

// QTEST_MAIN builds the application object the widgets need before running the slots.
QTEST_MAIN(tst_THtmlHelpViewer)
#include "tst_THtmlHelpViewer.moc"

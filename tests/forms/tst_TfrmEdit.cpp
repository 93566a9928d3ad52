// The main window on the offscreen platform: its created state, a failed load, runs driven by
// real clicks, stopping, closing during a run, the output file through the window, and the
// input rules of the count and destination fields.
#include "AboutBox.h"
#include "Edit.h"
#include "SpinEdit.h"
#include "kakunin.h"
#include "testutil.h"

#include "Controls.h"
#include "random.h"

#include <QButtonGroup>
#include <QFile>
#include <QDir>
#include <QStyle>
#include <QMessageBox>
#include <QMenu>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
#undef MessageBox // TApplication's, not the system's
#endif

using namespace hg;
using namespace hg::names;
using namespace hg::forms;
using hg::test::NumberedTable;

namespace {

// Hands out queued numbers in order, ignores the range it is given, and answers 0 once the queue
// is empty. Randomize does nothing, so every run starts from numbers the test chose.
class TFixedRandom final : public TRandom {
public:
    std::deque<std::int32_t> draws;
    void Randomize() override {}
    std::int32_t Random(std::int32_t) override
    {
        if (draws.empty())
            return 0;
        const auto k = draws.front();
        draws.pop_front();
        return k;
    }
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// Turns an expected UTF-8 text into the code page 932 bytes that the window stores and writes.
std::string Sjis(const char* utf8) { return base::cp932::FromUtf8(utf8); }
// The kanji line the monitor shows for surname record s and given-name record g, joined by a
// full-width space as in the tables NumberedTable writes.
QString Name(int s, int g) { return QStringLiteral("S%1　G%2").arg(s).arg(g); }

// Stands between the application's help event and the help bridge that a window installed, for
// as long as it lives: counts the help commands and passes them on to the bridge, which asks the
// platform's viewer, or takes them over itself. Made after the window, so gone before it.
class THelpEventSpy {
public:
    // Saves whatever help handler was current (the window's bridge) so that it can forward to it
    // and put it back on destruction.
    THelpEventSpy(TApplication& application, bool passOn) : application_(application), bridge_(application.OnHelp())
    {
        application.SetOnHelp([this, passOn](std::uint16_t command, std::int32_t data, bool& callHelp) {
            commands << int(command);
            if (!passOn) {
                // When not passing on, the request is marked handled here, so neither the bridge
                // nor the platform viewer acts on it.
                callHelp = false;
                return false;
            }
            const bool result = bridge_(command, data, callHelp);
            // The bridge clears callHelp when it handles the request itself instead of leaving it
            // to the platform.
            takenByBridge = !callHelp;
            return result;
        });
    }
    ~THelpEventSpy() { application_.SetOnHelp(bridge_); }
    THelpEventSpy(const THelpEventSpy&) = delete;
    THelpEventSpy& operator=(const THelpEventSpy&) = delete;

    QList<int> commands;
    bool takenByBridge = false;

private:
    TApplication& application_;
    help::THelpEvent bridge_;
};

// The help viewer's window, found by the title the help file gives it: the system's HTML Help
// viewer on Windows, the tool's own viewer elsewhere.
bool HelpViewerOpen()
{
#ifdef _WIN32
    // On Windows the viewer is a native window, so only the system's window list can find it.
    return FindWindowW(nullptr, L"ころころ帳 ヘルプ") != nullptr;
#else
    // Only a visible window with the help title counts as open.
    for (const QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == U("ころころ帳 ヘルプ"))
            return true;
    return false;
#endif
}

void CloseHelpViewer()
{
#ifdef _WIN32
    // WM_CLOSE asks the viewer to close like its close box does. Any window with that title
    // receives it.
    if (const HWND viewer = FindWindowW(nullptr, L"ころころ帳 ヘルプ"))
        SendMessageW(viewer, WM_CLOSE, 0, 0);
#else
    // Unlike HelpViewerOpen, hidden windows with the title are closed too.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowTitle() == U("ころころ帳 ヘルプ"))
            top->close();
#endif
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing output compares equal to an empty
    // expected text.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The window tests share one application, one confirmation dialog and one About box for the whole
// run. Each test gets a fresh temporary folder, set as the executable's folder, with freshly
// written name tables in it.
class tst_TfrmEdit final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createdState();
    void layoutHasNoFaults();
    void failedLoad_data();
    void failedLoad();
    void runs_data();
    void runs();
    void twoRunsContinueAndWrap();
    void stopDuringRun_data();
    void stopDuringRun();
    void generateClickDuringPumpStartsNoSecondRun();
    void fieldWithNoValueFailsTheRun();
    void tableWithoutFieldFailsTheRun();
    void closingDuringRunEndsItAndThenTheWindow();
    void stalledReaderLeavesTheWindowAnswering_data();
    void stalledReaderLeavesTheWindowAnswering();

    void outputNewFileAndBareName();
    void secondRunAsksOverwriteAppendOrCancel_data();
    void secondRunAsksOverwriteAppendOrCancel();
    void destinationMessages();
    void faultsLeaveTheToolWorking_data();
    void faultsLeaveTheToolWorking();

    void countKeyFilter_data();
    void countKeyFilter();
    void countExitCheck_data();
    void countExitCheck();
    void generateClickWithCountZeroStartsNoRun();
    void enteringFieldsWithTheKeyboard();
    void countArrows_data();
    void countArrows();
    void markerClearedByFirstTypedCharacter_data();
    void markerClearedByFirstTypedCharacter();
    void emptiedDestinationFallsBackToMarker();
    void browseConfirmedAndCancelled();
    void helpButtonReportsAMissingHelpFile();
    void helpButtonShowsTheHelpFile();
    void aboutButtonShowsTheOneAboutBox();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void countFieldHearsItsFocusLoss();
    void stockTextsAreJapaneseAndBoxButtonsPlain();
    void destinationPathKeepsItsCharacters();

private:
    void WriteTables(int surnames, int givenNames);
    // The default draws {0, 0} start both tables on their first record.
    std::unique_ptr<TfrmEdit> MakeWindow(std::deque<std::int32_t> draws = {0, 0});
    // The test folder with its final separator, both as the platform writes them ("\\" on
    // Windows), so that paths built from it are the paths a user gives the tool.
    QString Dir() const { return QDir::toNativeSeparators(dir->path() + "/"); }
    static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    static void TypeInto(QWidget* widget, const QString& text)
    {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(widget, text);
    }

    // Members are destroyed in reverse order. The About box and the confirmation dialog therefore
    // go before the application they were made with, and the recorder goes last.
    hg::test::TBoxRecorder boxes;
    std::unique_ptr<QTemporaryDir> dir;
    TFixedRandom random;
    TApplication application;
    std::unique_ptr<TfrmKakunin> kakunin;
    std::unique_ptr<TfrmAboutBox> aboutBox;
};

void tst_TfrmEdit::initTestCase()
{
    hg::test::UseWindowFonts();
    // The recorder is installed once and cleared in each init, so each test sees only the boxes it
    // caused.
    boxes.Install(application);
    kakunin = std::make_unique<TfrmKakunin>();
    // A single About box serves all tests, as the window only ever refers to the one it is given.
    aboutBox = std::make_unique<TfrmAboutBox>(application);
}

void tst_TfrmEdit::init()
{
    boxes.Clear();
    // A folder whose name code page 932 cannot spell: the tool finds its tables beside it anyway.
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + U("/hg_café〜_XXXXXX"));
    QVERIFY(dir->isValid());
    // The tables, bare output names and the help file are all looked for in the executable's
    // folder, which is now the test folder.
    application.SetExeDirForTesting(ToPathBytes(Dir()));
    // A test that showed the box would otherwise leave it visible for the next one.
    aboutBox->hide();
    // Five surnames and three given names unless a test writes other tables.
    WriteTables(5, 3);
}

void tst_TfrmEdit::cleanup() { dir.reset(); }

void tst_TfrmEdit::WriteTables(int surnames, int givenNames)
{
    hg::test::WriteTable(Dir() + "SEI.cds", NumberedTable("姓", "姓よみ", "S", surnames));
    hg::test::WriteTable(Dir() + "MEI.cds", NumberedTable("名", "名よみ", "G", givenNames));
}

std::unique_ptr<TfrmEdit> tst_TfrmEdit::MakeWindow(std::deque<std::int32_t> draws)
{
    random.draws = std::move(draws);
    // The window takes the shared About box, the confirmation dialog and the fixed random source
    // by reference.
    auto window = std::make_unique<TfrmEdit>(application, *aboutBox, *kakunin, random);
    window->show();
    window->activateWindow();
    // Only a warning: tests that depend on focus report their own failure, while the others can
    // still run.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("window not active");
    return window;
}

void tst_TfrmEdit::createdState()
{
    auto w = MakeWindow();
    QCOMPARE(w->windowTitle(), U("ころころ帳"));
    QCOMPARE(application.Title(), Sjis("ころころ帳"));
    QCOMPARE(w->size(), QSize(361, 303));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->stxKanji->CaptionText(), QString());
    QCOMPARE(w->stxHiragana->CaptionText(), QString());
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 0名"));
    QCOMPARE(w->edtOutput->text(), U("出力なし"));
    QCOMPARE(w->txtNinzu->Text(), U("1"));
    QVERIFY(!w->radKeisiki->isEnabled());
    QCOMPARE(w->LayoutIndex(), 0);
    QVERIFY(w->btnKorokoro->isEnabled());
    QVERIFY(w->btnCancel->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->btnKorokoro);
    QCOMPARE(w->btnKorokoro->text(), U("ころころ"));
    QCOMPARE(w->btnKorokoro->toolTip(), U("ころこ～ろ"));
    QCOMPARE(w->btnCancel->toolTip(), U("強制停止"));
    QCOMPARE(w->radKeisiki->title(), U("出力形式"));
    QCOMPARE(w->stxKanji->font().pixelSize(), 21);
    QVERIFY(w->stxKanji->font().bold());
    QCOMPARE(w->txtNinzu->font().pixelSize(), 19);
    // The tab order of the layout.
    QList<QWidget*> order;
    QWidget* next = w->btnKorokoro;
    // Walks the focus chain from the generate button, skips widgets without tab focus and the
    // count field's own inner children, and collects the next seven tab stops.
    for (int i = 0; i < 7; ++i) {
        next = next->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus) || next->parentWidget() == w->txtNinzu)
            next = next->nextInFocusChain();
        order << next;
    }
    QCOMPARE(order, (QList<QWidget*>{w->btnCancel, w->btnHelp, w->btnAbout, w->edtOutput, w->btnOutput, w->txtNinzu,
                                     w->findChild<QRadioButton*>("radKeisiki0")}));
}

void tst_TfrmEdit::layoutHasNoFaults()
{
    auto w = MakeWindow();
    // The monitor and the base panel are passed along with the window to the layout check.
    const QStringList faults = hg::test::LayoutFaults(w.get(), {w->sapMoniter, w->bevBase});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The monitor lines lie on the monitor, the run settings on the base, the buttons below it.
    for (QWidget* line : {static_cast<QWidget*>(w->stxKanji), static_cast<QWidget*>(w->stxHiragana),
                          static_cast<QWidget*>(w->stxZanken)})
        QVERIFY2(w->sapMoniter->geometry().contains(line->geometry()), qPrintable(line->objectName()));
    for (QWidget* input : {static_cast<QWidget*>(w->edtOutput), static_cast<QWidget*>(w->btnOutput),
                           static_cast<QWidget*>(w->txtNinzu), static_cast<QWidget*>(w->radKeisiki),
                           static_cast<QWidget*>(w->Label1), static_cast<QWidget*>(w->Label2)})
        QVERIFY2(w->bevBase->geometry().contains(input->geometry()), qPrintable(input->objectName()));
    QWidget* previous = nullptr;
    for (QWidget* button : {static_cast<QWidget*>(w->btnKorokoro), static_cast<QWidget*>(w->btnCancel),
                            static_cast<QWidget*>(w->btnHelp), static_cast<QWidget*>(w->btnAbout)}) {
        QVERIFY2(button->y() > w->bevBase->geometry().bottom(), qPrintable(button->objectName()));
        if (previous)
            QVERIFY2(button->x() > previous->x() && button->y() == previous->y(), qPrintable(button->objectName()));
        previous = button;
    }
    // Each label sits level with its field.
    QVERIFY(qAbs(w->Label1->geometry().center().y() - w->edtOutput->geometry().center().y()) <= 2);
    QVERIFY(qAbs(w->Label2->geometry().center().y() - w->txtNinzu->geometry().center().y()) <= 2);
}

void tst_TfrmEdit::failedLoad_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("SEI.cds missing") << "SEI.cds" << false << QByteArray();
    QTest::newRow("MEI.cds missing") << "MEI.cds" << false << QByteArray();
    QTest::newRow("SEI.cds empty") << "SEI.cds" << true << QByteArray();
    QTest::newRow("MEI.cds truncated") << "MEI.cds" << true << QByteArray("\x96\x19\xE0\xBD\x01\x00", 6);
    // Here "folder" is only a marker: instead of a file, a directory with the table's name is
    // made.
    QTest::newRow("SEI.cds is a folder") << "SEI.cds" << false << QByteArray("folder");
}

void tst_TfrmEdit::failedLoad()
{
    QFETCH(QString, file);
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    // Any table already written by init is removed first. Then either the given bytes are written
    // or a directory takes the table's place.
    QFile::remove(Dir() + file);
    if (present) {
        QFile out(Dir() + file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    } else if (content == "folder") {
        QVERIFY(QDir(Dir()).mkdir(file));
    }
    auto w = MakeWindow();
    // Neither run button is usable after the failed load. Help and the destination stay usable,
    // and no box is shown.
    QVERIFY(!w->btnKorokoro->isEnabled());
    QVERIFY(!w->btnCancel->isEnabled());
    QCOMPARE(w->stxKanji->CaptionText(), U("データファイルが"));
    QCOMPARE(w->stxHiragana->CaptionText(), U("見つかりません"));
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 0名"));
    QCOMPARE(w->windowTitle(), U("ころころ帳"));
    QVERIFY(w->btnHelp->isEnabled() && w->edtOutput->isEnabled());
    QVERIFY(boxes.errors.isEmpty() && boxes.plain.isEmpty());
    bool canClose = true;
    w->FormCloseQuery(canClose); // closing closed tables does nothing
    QVERIFY(canClose);
}

void tst_TfrmEdit::runs_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("kanji");
    QTest::addColumn<QString>("reading");
    QTest::newRow("one name") << "1" << Name(0, 0) << QStringLiteral("Sy0　Gy0");
    // With draws {0, 0}, three names are S0 G0, S1 G1 and S2 G2, so the monitor ends on the third.
    // The same sequence appears in the file that outputNewFileAndBareName checks.
    QTest::newRow("three names") << "3" << Name(2, 2) << QStringLiteral("Sy2　Gy2");
}

void tst_TfrmEdit::runs()
{
    QFETCH(QString, count);
    QFETCH(QString, kanji);
    QFETCH(QString, reading);
    auto w = MakeWindow();
    w->txtNinzu->SetText(count);
    Click(w->btnKorokoro);
    QCOMPARE(w->stxKanji->CaptionText(), kanji);
    QCOMPARE(w->stxHiragana->CaptionText(), reading);
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 0名"));
    // The remaining count is also kept as a number, which the stop tests read.
    QCOMPARE(w->stxZanken->Tag, 0);
    QVERIFY(!w->radKeisiki->isEnabled());
    QVERIFY(w->txtNinzu->isEnabled() && w->edtOutput->isEnabled() && w->btnOutput->isEnabled());
    // After a run, focus returns to the generate button.
    QCOMPARE(QApplication::focusWidget(), w->btnKorokoro);
    QVERIFY(boxes.errors.isEmpty());
}

void tst_TfrmEdit::twoRunsContinueAndWrap()
{
    WriteTables(3, 2);
    auto w = MakeWindow({2, 0}); // surnames start on their last record
    w->txtNinzu->SetText("2");
    // The second click starts from where the first run left the tables, not from the draws the
    // window began with.
    Click(w->btnKorokoro);
    QCOMPARE(w->stxKanji->CaptionText(), Name(2, 1)); // names: S2 G0, S2 G1
    Click(w->btnKorokoro);
    QCOMPARE(w->stxKanji->CaptionText(), Name(1, 0)); // names: S0 G1, S1 G0
}

void tst_TfrmEdit::stopDuringRun_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("stop button") << false;
    QTest::newRow("Esc") << true;
}

void tst_TfrmEdit::stopDuringRun()
{
    QFETCH(bool, byEscape);
    auto w = MakeWindow();
    // The largest count accepted makes the run long enough for the timer to fire in the middle of
    // it.
    w->txtNinzu->SetText("59124873");
    TfrmEdit* window = w.get();
    // The timer can fire only because the run pumps events while it works. Click returns only when
    // the run has ended.
    QTimer::singleShot(100, window, [window, byEscape] {
        QVERIFY(window->Running());
        if (byEscape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            Click(window->btnCancel);
    });
    Click(w->btnKorokoro);
    const int remaining = w->stxZanken->Tag;
    // Stopped part way: some names were made, and not all of them.
    QVERIFY(remaining > 0 && remaining < 59124873);
    QCOMPARE(w->stxZanken->CaptionText(), QStringLiteral("残り %1名").arg(remaining));
    // The run records that it was stopped, not that it finished.
    QCOMPARE(w->Run().StopFlag(), 1);
    QVERIFY(w->btnKorokoro->isEnabled() && w->txtNinzu->isEnabled());
    QCOMPARE(QApplication::focusWidget(), w->btnKorokoro);
}

void tst_TfrmEdit::generateClickDuringPumpStartsNoSecondRun()
{
    auto w = MakeWindow();
    w->txtNinzu->SetText("59124873");
    TfrmEdit* window = w.get();
    int remainingAtStop = -1;
    QTimer::singleShot(100, window, [window, &remainingAtStop] {
        remainingAtStop = window->stxZanken->Tag;
        Click(window->btnCancel);  // enables the generate button again...
        Click(window->btnKorokoro); // ...whose click the running run ignores
    });
    Click(w->btnKorokoro);
    // The lambda read the count just before stopping. Had the second click started a new run, the
    // remaining count would have changed from that value.
    QCOMPARE(w->stxZanken->Tag, remainingAtStop);
    QCOMPARE(w->Run().StopFlag(), 1);
}

void tst_TfrmEdit::fieldWithNoValueFailsTheRun()
{
    cds::TTableData given = NumberedTable("名", "名よみ", "G", 3);
    // Row 1 loses its second field, the reading, so the second name drawn fails on it.
    given.rows[1][1] = std::nullopt;
    hg::test::WriteTable(Dir() + "MEI.cds", given);
    auto w = MakeWindow();
    w->txtNinzu->SetText("5");
    Click(w->btnKorokoro);
    // ")" comes before "." in code order: no full stop is added.
    QCOMPARE(boxes.errors, QStringList{U("Could not convert variant of type (Null) into type (String)")});
    QCOMPARE(boxes.captions, QStringList{U("ころころ帳")});
    // The second name's kanji was already shown when its reading failed, while the reading line
    // still shows the first name. Of 5 requested, one was completed, so 4 remain.
    QCOMPARE(w->stxKanji->CaptionText(), Name(1, 1));
    QCOMPARE(w->stxHiragana->CaptionText(), QStringLiteral("Sy0　Gy0"));
    QCOMPARE(w->stxZanken->Tag, 4);
    QVERIFY(w->btnKorokoro->isEnabled());
}

void tst_TfrmEdit::tableWithoutFieldFailsTheRun()
{
    cds::TTableData given = NumberedTable("名", "名よみ", "G", 3);
    // The last field is removed from the field list and from every row, so that no row has more
    // values than there are fields.
    given.fields.pop_back();
    for (auto& row : given.rows)
        row.pop_back();
    hg::test::WriteTable(Dir() + "MEI.cds", given);
    auto w = MakeWindow();
    Click(w->btnKorokoro);
    // The message names both the table and the missing field.
    QCOMPARE(boxes.errors, QStringList{U("tblMei: 項目 '名よみ' が見つかりません.")});
}

void tst_TfrmEdit::closingDuringRunEndsItAndThenTheWindow()
{
    auto w = MakeWindow();
    const QString out = Dir() + "names.txt";
    w->SetDestination(ToPathBytes(out));
    w->radKeisiki->setEnabled(true);
    w->SetLayoutIndex(2);
    w->txtNinzu->SetText("59124873");
    QSignalSpy closed(w.get(), &TfrmEdit::Closed);
    TfrmEdit* window = w.get();
    // The close arrives while the run pumps events. The run ends with an error box from the tables
    // closed under it, and only afterwards does the window emit Closed and hide.
    QTimer::singleShot(100, window, [window] { window->close(); });
    Click(w->btnKorokoro);
    QCOMPARE(boxes.errors, QStringList{U("tblSei: 項目 '姓' が見つかりません.")});
    QVERIFY(closed.wait(2000));
    QVERIFY(!w->isVisible());
    const QByteArray text = ReadAll(out);
    // The file holds one line per name made: the requested count minus the remaining count, each
    // line ending in CR LF.
    QCOMPARE(text.count('\n'), qsizetype(59124873 - w->stxZanken->Tag));
    QVERIFY(text.endsWith("\r\n"));
}

void tst_TfrmEdit::stalledReaderLeavesTheWindowAnswering_data()
{
    QTest::addColumn<bool>("closing");
    QTest::newRow("stop button") << false;
    QTest::newRow("close box") << true;
}

// A FIFO whose reader reads nothing: the run waits for it, and the About box, the stop button
// and the close box answer meanwhile.
void tst_TfrmEdit::stalledReaderLeavesTheWindowAnswering()
{
    QFETCH(bool, closing);
#ifdef _WIN32
    (void)closing;
    QSKIP("no FIFOs on Windows");
#else
    const QByteArray fifo = QFile::encodeName(Dir() + "fifo");
    QCOMPARE(mkfifo(fifo.constData(), 0666), 0);
    // Non-blocking, so that opening the reading end does not wait for a writer. With a reader
    // present, the writer's open succeeds, and its writes stall once the FIFO's buffer is full.
    const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    auto w = MakeWindow();
    w->SetDestination(fifo.toStdString());
    w->radKeisiki->setEnabled(true);
    w->SetLayoutIndex(2);
    w->txtNinzu->SetText("1000000");
    QSignalSpy closed(w.get(), &TfrmEdit::Closed);
    TfrmEdit* window = w.get();
    // The FIFO already exists, so the run first asks whether to overwrite or append. The timer
    // answers "overwrite".
    QTimer::singleShot(50, window, [this] { Click(kakunin->btnUwagaki); });
    bool aboutShown = false;
    QTimer::singleShot(300, window, [&] {
        Click(window->btnAbout);
        // Recorded rather than checked here, since a failed check inside the lambda would only
        // return from the lambda.
        aboutShown = aboutBox->isVisible() && window->Running();
        if (closing)
            window->close();
        else
            Click(window->btnCancel);
    });
    // When SIGALRM is left unhandled, it ends the process, so a hang becomes a failure instead of
    // a stuck test.
    alarm(60); // a write that blocks would hang here
    Click(w->btnKorokoro);
    alarm(0);
    QVERIFY(aboutShown);
    QByteArray received;
    char piece[65536];
    // The read stops at 0 when the writer has closed, and at -1 when the FIFO is empty but still
    // open. Either way, everything written so far has been collected.
    for (ssize_t n; (n = read(reader, piece, sizeof piece)) > 0;)
        received.append(piece, n);
    close(reader);
    QVERIFY(received.endsWith("\r\n"));
    // Each name reached the reader as one line, so the lines received account for exactly the
    // names the run made.
    QCOMPARE(w->stxZanken->Tag, 1000000 - int(received.count('\n')));
    if (closing) {
        QCOMPARE(boxes.errors, QStringList{U("tblSei: 項目 '姓' が見つかりません.")});
        QVERIFY(closed.wait(2000));
    } else {
        QVERIFY(boxes.errors.isEmpty());
        // The monitor shows the last name the reader got.
        QCOMPARE(received.mid(received.lastIndexOf('\n', received.size() - 3) + 1),
                 QByteArray::fromStdString(Sjis(w->stxKanji->CaptionText().toStdString().c_str())) + "\r\n");
    }
#endif
}

void tst_TfrmEdit::outputNewFileAndBareName()
{
    auto w = MakeWindow();
    w->SetDestination("bare.txt");
    w->radKeisiki->setEnabled(true);
    w->SetLayoutIndex(1);
    w->txtNinzu->SetText("3");
    // The current folder is set to a different folder, so a file appearing in the test folder
    // shows that a bare name is placed in the executable's folder.
    QDir::setCurrent(QDir::tempPath());
    QFile::remove(QDir::tempPath() + "/bare.txt");
    Click(w->btnKorokoro);
    QCOMPARE(w->edtOutput->text(), Dir() + "bare.txt");
    // Layout 1 writes each name as kanji, a tab and the reading, in code page 932, ending every
    // line with CR LF.
    QCOMPARE(ReadAll(Dir() + "bare.txt"),
             QByteArray("S0\x81\x40G0\tSy0\x81\x40Gy0\r\nS1\x81\x40G1\tSy1\x81\x40Gy1\r\nS2\x81\x40G2\tSy2\x81\x40Gy2\r\n"));
    QVERIFY(w->radKeisiki->isEnabled());
}

void tst_TfrmEdit::secondRunAsksOverwriteAppendOrCancel_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("expected");
    // Layout 2 writes only the kanji. The first run writes S0 G0 and the second S1 G1.
    const QByteArray first = "S0\x81\x40G0\r\n", second = "S1\x81\x40G1\r\n";
    QTest::newRow("上書き") << "uwagaki" << second;
    QTest::newRow("追加") << "tuiki" << first + second;
    QTest::newRow("Esc is 追加") << "esc" << first + second;
    QTest::newRow("キャンセル") << "cancel" << first;
}

void tst_TfrmEdit::secondRunAsksOverwriteAppendOrCancel()
{
    QFETCH(QString, answer);
    QFETCH(QByteArray, expected);
    auto w = MakeWindow();
    const QString out = Dir() + "twice.txt";
    w->SetDestination(ToPathBytes(out));
    w->radKeisiki->setEnabled(true);
    w->SetLayoutIndex(2);
    Click(w->btnKorokoro);
    // The dialog is shown while the second click is being handled, so only a timer started before
    // the click can answer it.
    QTimer::singleShot(50, w.get(), [this, answer] {
        TfrmKakunin* d = kakunin.get();
        QVERIFY(d->isVisible());
        if (answer == "uwagaki")
            Click(d->btnUwagaki);
        else if (answer == "tuiki")
            Click(d->btnTuiki);
        else if (answer == "cancel")
            Click(d->btnCancel);
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Escape);
    });
    Click(w->btnKorokoro);
    QCOMPARE(ReadAll(out), expected);
}

void tst_TfrmEdit::destinationMessages()
{
    auto w = MakeWindow();
    w->SetDestination(ToPathBytes(Dir() + QDir::toNativeSeparators("nowhere/")));
    Click(w->btnKorokoro);
    w->SetDestination(ToPathBytes(Dir()));
    Click(w->btnKorokoro);
    // The first run finds the folder missing, and the second finds a folder with no file name.
    // Each gets its own plain message, in that order.
    QCOMPARE(boxes.plain, (QStringList{U("「出力先」の指定されたディレクトリは存在しません。"), U("「出力先」のファイル名が入力されていません。")}));
    QCOMPARE(boxes.captions.value(0), U("ころころ帳"));
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 1名")); // abandoned: the requested count is shown
    QCOMPARE(w->stxKanji->CaptionText(), QString());
}

void tst_TfrmEdit::faultsLeaveTheToolWorking_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // a part of what the user is told
    QTest::newRow("the disk fills") << "full" << U("ディスクの空き領域が不足しています");
    QTest::newRow("folder removed before the run") << "removed" << U("「出力先」の指定されたディレクトリは存在しません。");
    QTest::newRow("destination is a folder") << "folder" << U("同じ名前のディレクトリがあります");
}

void tst_TfrmEdit::faultsLeaveTheToolWorking()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    if (fault == "full" && !QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    // The tables' bytes are kept so that the end of the test can show that no fault touched them.
    const QByteArray sei = ReadAll(Dir() + "SEI.cds"), mei = ReadAll(Dir() + "MEI.cds");
    auto w = MakeWindow();
    QString destination;
    if (fault == "full") {
        // /dev/full exists, so the run asks about overwriting first. Every write to it then fails
        // with a full disk.
        destination = "/dev/full";
        QTimer::singleShot(50, w.get(), [this] { Click(kakunin->btnUwagaki); });
    } else if (fault == "removed") {
        QVERIFY(QDir(Dir()).mkdir("gone"));
        destination = Dir() + QDir::toNativeSeparators("gone/names.txt");
        // The folder is removed again, so the path names a folder that existed once but is gone
        // when the run starts.
        QVERIFY(QDir(Dir()).rmdir("gone"));
    } else {
        QVERIFY(QDir(Dir()).mkdir("folder"));
        destination = Dir() + "folder";
    }
    w->SetDestination(ToPathBytes(destination));
    w->txtNinzu->SetText("5");
    Click(w->btnKorokoro);
    // Some faults are reported as errors and others as plain messages, so both lists are searched
    // together.
    const QString told = (boxes.errors + boxes.plain).join('\n');
    QVERIFY2(told.contains(message), qPrintable(told));
    QVERIFY(w->btnKorokoro->isEnabled() && w->edtOutput->isEnabled());

    // The tool keeps working, and the tables are as they were.
    boxes.Clear();
    // Switching back to the no-output marker runs without a file, which checks that the window
    // itself still works.
    w->SetDestination(NoOutputMarker());
    w->txtNinzu->SetText("2");
    Click(w->btnKorokoro);
    QVERIFY(boxes.errors.isEmpty() && boxes.plain.isEmpty());
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 0名"));
    QCOMPARE(ReadAll(Dir() + "SEI.cds"), sei);
    QCOMPARE(ReadAll(Dir() + "MEI.cds"), mei);
}

void tst_TfrmEdit::countKeyFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // The field starts at "1" with the caret at the end. Digits are appended, and anything else is
    // dropped.
    QTest::newRow("digits") << "123" << "1123";
    QTest::newRow("letter") << "a" << "1";
    QTest::newRow("minus") << "-" << "1";
    QTest::newRow("full stop") << "." << "1";
    QTest::newRow("plus") << "+" << "1";
    QTest::newRow("full-width digit") << U("１") << "1";
    // Eight digits at most. For example, "1" followed by "123456789" stops at "11234567", refusing
    // the ninth digit.
    QTest::newRow("ninth digit refused") << "123456789" << "11234567";
}

void tst_TfrmEdit::countKeyFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    auto w = MakeWindow();
    w->txtNinzu->setFocus(Qt::MouseFocusReason); // a click puts the caret at the end, selecting nothing
    QTest::keyClick(w->txtNinzu, Qt::Key_End);
    for (const QChar c : typed) {
        // Sent as typed text, so that characters without a key of their own arrive too.
        QKeyEvent press(QEvent::KeyPress, c.isDigit() && c.unicode() < 128 ? Qt::Key_0 + (c.unicode() - '0') : Qt::Key_unknown,
                        Qt::NoModifier, QString(c));
        QApplication::sendEvent(w->txtNinzu, &press);
    }
    QCOMPARE(w->txtNinzu->Text(), expected);
    // Backspace still deletes the last character, and Return leaves the text as it is.
    QTest::keyClick(w->txtNinzu, Qt::Key_Backspace);
    QCOMPARE(w->txtNinzu->Text(), expected.chopped(1));
    QTest::keyClick(w->txtNinzu, Qt::Key_Return);
    QCOMPARE(w->txtNinzu->Text(), expected.chopped(1));
}

void tst_TfrmEdit::countExitCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("after");
    // Leaving the field with 0 or with too large a value refuses it and corrects it, to 1 or to
    // the 59124873 maximum. An empty field is refused but left empty.
    QTest::newRow("0") << "0" << true << "1";
    QTest::newRow("99999999") << "99999999" << true << "59124873";
    QTest::newRow("empty") << "" << true << "";
    QTest::newRow("59124873") << "59124873" << false << "59124873";
    QTest::newRow("1") << "1" << false << "1";
}

void tst_TfrmEdit::countExitCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, refused);
    QFETCH(QString, after);
    auto w = MakeWindow();
    w->txtNinzu->setFocus(Qt::TabFocusReason);
    w->txtNinzu->SetText(text);
    QTest::keyClick(w->txtNinzu, Qt::Key_Tab);
    if (refused) {
        QCOMPARE(boxes.plain, QStringList{U("人数は 1 ～ 59124873 の範囲で入力して下さい")});
        QCOMPARE(QApplication::focusWidget(), w->txtNinzu);
    } else {
        QVERIFY(boxes.plain.isEmpty());
        // Focus moves on to the first format button only when it is enabled. With no output set,
        // it skips to the generate button.
        QCOMPARE(QApplication::focusWidget(), w->findChild<QRadioButton*>("radKeisiki0")->isEnabled()
                                                   ? static_cast<QWidget*>(w->findChild<QRadioButton*>("radKeisiki0"))
                                                   : static_cast<QWidget*>(w->btnKorokoro));
    }
    QCOMPARE(w->txtNinzu->Text(), after);
}

void tst_TfrmEdit::generateClickWithCountZeroStartsNoRun()
{
    auto w = MakeWindow();
    TypeInto(w->txtNinzu, "0");
    Click(w->btnKorokoro);
    // A count the field would refuse on leaving also stops the generate button: no name is made,
    // and focus goes back to the count.
    QCOMPARE(boxes.plain, QStringList{U("人数は 1 ～ 59124873 の範囲で入力して下さい")});
    QCOMPARE(QApplication::focusWidget(), w->txtNinzu);
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 0名"));
    QCOMPARE(w->stxKanji->CaptionText(), QString());
}

void tst_TfrmEdit::enteringFieldsWithTheKeyboard()
{
    auto w = MakeWindow();
    w->btnAbout->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w->btnAbout, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->edtOutput);
    // Entering by Tab selects nothing in the destination field but selects the whole count, so
    // typing there replaces the count.
    QVERIFY(!w->edtOutput->hasSelectedText()); // the destination's text is not selected
    QTest::keyClick(w->edtOutput, Qt::Key_Tab);
    QTest::keyClick(w->btnOutput, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w->txtNinzu);
    QCOMPARE(w->txtNinzu->findChild<QLineEdit*>()->selectedText(), U("1")); // the count's is
}

void tst_TfrmEdit::countArrows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("after");
    // An empty field counts as 1 for the arrows, so Up gives 2. Down stops at 1 and Up at the
    // maximum, with no message either way.
    QTest::newRow("up on empty") << "" << int(Qt::Key_Up) << "2";
    QTest::newRow("down on 1") << "1" << int(Qt::Key_Down) << "1";
    QTest::newRow("up on the maximum") << "59124873" << int(Qt::Key_Up) << "59124873";
    QTest::newRow("down on 10") << "10" << int(Qt::Key_Down) << "9";
}

void tst_TfrmEdit::countArrows()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, after);
    auto w = MakeWindow();
    w->txtNinzu->setFocus(Qt::TabFocusReason);
    w->txtNinzu->SetText(text);
    QTest::keyClick(w->txtNinzu, Qt::Key(key));
    QCOMPARE(w->txtNinzu->Text(), after);
    QVERIFY(boxes.plain.isEmpty());
}

void tst_TfrmEdit::markerClearedByFirstTypedCharacter_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    // Each row starts on the no-output marker with the caret at its start. The first text entered
    // replaces the whole marker, whether it is typed, pasted or committed.
    QTest::newRow("a letter") << "c" << "c";
    QTest::newRow("Ctrl+V") << "paste" << "/tmp/pasted.txt";
    QTest::newRow("Backspace") << "backspace" << "";
    // Delete types nothing, so the marker stays as text and only loses its first character.
    QTest::newRow("Delete types nothing") << "delete" << U("力なし");
    QTest::newRow("input method commit") << "ime" << U("出");
}

void tst_TfrmEdit::markerClearedByFirstTypedCharacter()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);
    auto w = MakeWindow();
    w->edtOutput->setFocus(Qt::MouseFocusReason);
    w->edtOutput->setCursorPosition(0);
    if (how == "paste") {
        QGuiApplication::clipboard()->setText("/tmp/pasted.txt");
        QTest::keyClick(w->edtOutput, Qt::Key_V, Qt::ControlModifier);
    } else if (how == "backspace") {
        QTest::keyClick(w->edtOutput, Qt::Key_Backspace);
    } else if (how == "delete") {
        QTest::keyClick(w->edtOutput, Qt::Key_Delete);
    } else if (how == "ime") {
        QInputMethodEvent commit;
        commit.setCommitString(U("出"));
        QApplication::sendEvent(w->edtOutput, &commit);
    } else {
        QTest::keyClicks(w->edtOutput, how);
    }
    QCOMPARE(w->edtOutput->text(), expected);
    QCOMPARE(w->radKeisiki->isEnabled(), how != "delete");
    QTest::keyClick(w->edtOutput, Qt::Key_Tab); // leaving settles the group
    // On leaving, an empty field becomes the marker again and disables the format group. Any other
    // text keeps the group enabled.
    QCOMPARE(w->radKeisiki->isEnabled(), !expected.isEmpty());
    QCOMPARE(w->edtOutput->text(), expected.isEmpty() ? U("出力なし") : expected);
}

void tst_TfrmEdit::emptiedDestinationFallsBackToMarker()
{
    auto w = MakeWindow();
    w->edtOutput->setFocus(Qt::MouseFocusReason);
    w->edtOutput->selectAll();
    QTest::keyClick(w->edtOutput, Qt::Key_X);
    QVERIFY(w->radKeisiki->isEnabled());
    // Cutting the field to empty while typing keeps the group enabled until the generate button
    // settles it.
    QTest::keyClick(w->edtOutput, Qt::Key_Backspace);
    Click(w->btnKorokoro);
    QCOMPARE(w->edtOutput->text(), U("出力なし"));
    QVERIFY(!w->radKeisiki->isEnabled());
    QCOMPARE(w->stxZanken->CaptionText(), U("残り 0名"));
    QVERIFY(!w->stxKanji->CaptionText().isEmpty()); // the run went ahead, writing no file
}

void tst_TfrmEdit::browseConfirmedAndCancelled()
{
    auto w = MakeWindow();
    QStringList suggested;
    QList<int> filtersOffered;
    QString answer = "/data/names.csv";
    // The save dialog is replaced by a stub that records the name and the filter index it is
    // offered and answers with the test's choice. An empty answer stands for Cancel.
    w->SetSaveDialog([&](const QString& name, int& filterIndex) {
        suggested << name;
        filtersOffered << filterIndex;
        if (!answer.isEmpty())
            filterIndex = 2; // the user picked "Csv File (*.csv)"
        return answer;
    });
    Click(w->btnOutput);
    QCOMPARE(w->edtOutput->text(), answer);
    QVERIFY(w->radKeisiki->isEnabled());
    answer.clear();
    // A cancelled dialog leaves the destination and the format group as they were.
    Click(w->btnOutput);
    QCOMPARE(w->edtOutput->text(), QStringLiteral("/data/names.csv"));
    QVERIFY(w->radKeisiki->isEnabled());
    // The first call suggests the default name. The second suggests the path chosen before, with
    // the filter the user picked then.
    QCOMPARE(suggested, (QStringList{U("ころりん"), QStringLiteral("/data/names.csv")}));
    QCOMPARE(filtersOffered, (QList<int>{1, 2}));
    QCOMPARE(TfrmEdit::SaveDialogTitle(), U("出力先指定"));
}

void tst_TfrmEdit::helpButtonReportsAMissingHelpFile()
{
    // The help file is the executable's path with ".chm": none lies beside this test.
    QStringList shown;
    auto& services = application.Services();
    const auto saved = services.messageBox;
    services.messageBox = [&shown](const QString& text, const QString& caption, unsigned flags) {
        shown << caption + "|" + text + "|" + QString::number(flags);
        return 1;
    };
    auto w = MakeWindow();
    THelpEventSpy help(application, true);
    Click(w->btnHelp);
    // Restored before the checks, because a failing check returns at once and would leave the
    // recorder in place for later tests.
    services.messageBox = saved;
    QCOMPARE(help.commands, QList<int>{11}); // HELP_FINDER
    QVERIFY(help.takenByBridge);              // a ".chm" file: the bridge's request
    QVERIFY(!HelpViewerOpen());
#ifdef _WIN32
    // The system's viewer opens no window and tells why only through its last error, which the
    // bridge then shows in its error box; Wine's viewer keeps no last error, so nothing is shown.
    for (const QString& box : shown)
        QVERIFY2(box.startsWith(U("ころころ帳|")) && box.endsWith("|16"), qPrintable(box));
#else
    // The tool's own viewer gives its reason.
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(U("ころころ帳|")) && shown[0].contains(U("を開けません")) && shown[0].endsWith("|16"),
             qPrintable(shown[0]));
#endif
}

void tst_TfrmEdit::helpButtonShowsTheHelpFile()
{
    // The build puts the tool's help file beside this test.
    const QString file = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/Hanagumo.chm");
    QVERIFY2(QFile::exists(file), qPrintable(file));
    application.SetCurrentHelpFile(ToPathBytes(file));
    auto w = MakeWindow();
    Click(w->btnHelp);
    // The help file is cleared again before the checks, so a failure cannot leave it set for the
    // following tests.
    application.SetCurrentHelpFile({});
    QVERIFY(boxes.errors.isEmpty() && boxes.plain.isEmpty());
    const bool open = HelpViewerOpen();
    // The viewer is closed before the check for the same reason: a failing check must not leave
    // its window open.
    CloseHelpViewer();
    QVERIFY(open);
}

void tst_TfrmEdit::aboutButtonShowsTheOneAboutBox()
{
    auto w = MakeWindow();
    TfrmAboutBox& box = *aboutBox;
    QVERIFY(!box.isVisible());
    Click(w->btnAbout);
    QVERIFY(box.isVisible());
    // A second click must not open a second box. Afterwards, exactly one visible top-level window
    // is an About box.
    Click(w->btnAbout);
    int shownBoxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        shownBoxes += qobject_cast<TfrmAboutBox*>(top) && top->isVisible() ? 1 : 0;
    QCOMPARE(shownBoxes, 1);
    QVERIFY(box.isVisible());
    QVERIFY(w->isEnabled()); // modeless: the main window stays usable
}

void tst_TfrmEdit::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("key");
    // Each of the three buttons is tried with the main Return key and with keypad Enter.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        const char* keyName = key == Qt::Key_Return ? "Return" : "keypad Enter";
        QTest::addRow("btnKorokoro, %s", keyName) << QByteArray("btnKorokoro") << key;
        QTest::addRow("btnHelp, %s", keyName) << QByteArray("btnHelp") << key;
        QTest::addRow("btnAbout, %s", keyName) << QByteArray("btnAbout") << key;
    }
}

void tst_TfrmEdit::enterPressesTheFocusedButton()
{
    QFETCH(QByteArray, button);
    QFETCH(int, key);
    auto w = MakeWindow();
    TfrmAboutBox& box = *aboutBox;
    THelpEventSpy help(application, false); // the help button's request goes no further

    auto* target = w->findChild<QPushButton*>(QString::fromLatin1(button));
    target->setFocus(Qt::TabFocusReason);
    // Keypad Enter is sent with the keypad modifier, as a real keypad press arrives.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    // The help spy hears one request when the help button is pressed, and none from the other two
    // buttons.
    QCOMPARE(help.commands.size(), button == "btnHelp" ? 1 : 0);
    if (button == "btnKorokoro")
        QCOMPARE(w->stxKanji->Caption(), base::cp932::FromUtf8("S0　G0")); // one name made
    else if (button == "btnHelp")
        QCOMPARE(help.commands, QList<int>{11}); // HELP_FINDER
    else
        QVERIFY(box.isVisible());
}

void tst_TfrmEdit::countFieldHearsItsFocusLoss()
{
    // The inner edit stops its caret on a focus-out: it has to receive one.
    auto w = MakeWindow();
    auto* inner = w->txtNinzu->findChild<QLineEdit*>();
    struct TCounter : QObject {
        int focusOuts = 0;
        // The filter only counts. Returning false lets every event go on to the inner edit.
        bool eventFilter(QObject*, QEvent* event) override
        {
            focusOuts += event->type() == QEvent::FocusOut ? 1 : 0;
            return false;
        }
    } counter;
    inner->installEventFilter(&counter);
    w->txtNinzu->setFocus(Qt::MouseFocusReason);
    // Focus moves from the count field to the destination by a direct call, not by Tab or a click.
    w->edtOutput->setFocus(Qt::MouseFocusReason);
    QCOMPARE(QApplication::focusWidget(), w->edtOutput);
    QVERIFY(counter.focusOuts >= 1);
}

void tst_TfrmEdit::stockTextsAreJapaneseAndBoxButtonsPlain()
{
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    QVERIFY2(texts.join('|').contains(U("元に戻す")), qPrintable(texts.join('|')));
    // The menu is translated: a Japanese Undo is present and the English Select All is not.
    QVERIFY(!texts.join('|').contains(QStringLiteral("Select All")));

    QMessageBox box(QMessageBox::NoIcon, U("ころころ帳"), U("テスト"), QMessageBox::Ok);
    QVERIFY(box.button(QMessageBox::Ok)->icon().isNull());
    // Both the message box's OK button and the style's hint for dialog buttons must have no icon.
    QCOMPARE(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
}

void tst_TfrmEdit::destinationPathKeepsItsCharacters()
{
    // Typed as it is, created under exactly that name, shown as it is afterwards.
    auto w = MakeWindow();
    const QString path = Dir() + U("café〜.txt");
    w->edtOutput->setFocus(Qt::TabFocusReason);
    w->edtOutput->setText(path);
    w->btnKorokoro->setFocus(Qt::TabFocusReason);
    Click(w->btnKorokoro);
    QVERIFY(boxes.errors.isEmpty() && boxes.plain.isEmpty());
    QVERIFY(QFile::exists(path));
    // The folder holds exactly one text file, created under exactly the typed name.
    QCOMPARE(QDir(Dir()).entryList(QDir::Files).filter(QStringLiteral(".txt")), QStringList{U("café〜.txt")});
    QCOMPARE(w->edtOutput->text(), path);

    // An error about that file shows its path as it is too. The file cannot be written: on
    // Windows another program holds it open and lets nobody else write (Wine, run as root,
    // would ignore a read-only attribute), elsewhere it has no write permission.
#ifdef _WIN32
    const HANDLE holder = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(holder != INVALID_HANDLE_VALUE);
#else
    // Only the owner may read, and nobody may write, so the second run's overwrite fails.
    QFile::setPermissions(path, QFile::ReadOwner);
#endif
    // The file now exists, so the run asks first. The timer answers "overwrite", and the failure
    // then comes from writing.
    QTimer::singleShot(50, w.get(), [this] { Click(kakunin->btnUwagaki); });
    Click(w->btnKorokoro);
#ifdef _WIN32
    CloseHandle(holder);
#endif
    QCOMPARE(boxes.errors.size(), 1);
    // There is exactly one error, and it shows the path as it was typed.
    QVERIFY2(boxes.errors[0].contains(path), qPrintable(boxes.errors[0]));
}

QTEST_MAIN(tst_TfrmEdit)
#include "tst_TfrmEdit.moc"

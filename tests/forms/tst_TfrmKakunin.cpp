// The overwrite question: its answers for every way of closing it, and what it remembers.
#include "kakunin.h"
#include "testutil.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using hg::forms::TfrmKakunin;

// QtTest runs initTestCase once before the other private slots, then each remaining slot in the
// order declared here, with answers run once per row of answers_data.
class tst_TfrmKakunin final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutAndCaption();
    void answers_data();
    void answers();
    void focusAndPositionAreRememberedBetweenQuestions();

private:
    // Asks the question and acts in the dialog once it is open.
    int Ask(TfrmKakunin& dialog, const std::function<void(TfrmKakunin&)>& act)
    {
        // The action is queued on a zero-delay timer so that it fires from the event processing
        // during ShowModal, after the dialog is on screen rather than before it is shown.
        QTimer::singleShot(0, &dialog, [&dialog, act] {
            // A failing QVERIFY here returns from this lambda, not from the test function; the
            // failure is still recorded for the running test.
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents(); // the focus is given once the dialog runs
            act(dialog);
        });
        // The result is whatever ShowModal returns once the action has closed the dialog; the test
        // functions compare it with 6, 7 or 2.
        return dialog.ShowModal();
    }
};

// Runs once before every other slot, so each of them works with the fonts set by
// hg::test::UseWindowFonts.
void tst_TfrmKakunin::initTestCase() { hg::test::UseWindowFonts(); }

void tst_TfrmKakunin::layoutAndCaption()
{
    TfrmKakunin dialog;
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("出力確認"));
    QCOMPARE(dialog.size(), QSize(281, 66));
    // Equal minimum and maximum sizes mean the dialog cannot be resized away from 281×66.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.Label1->text(), QStringLiteral("出力先に指定されたファイルは既に存在しています。"));
    QCOMPARE(dialog.btnUwagaki->geometry(), QRect(20, 33, 75, 25));
    QCOMPARE(dialog.btnTuiki->geometry(), QRect(100, 33, 75, 25));
    QCOMPARE(dialog.btnCancel->geometry(), QRect(180, 33, 75, 25));
    QCOMPARE(dialog.btnUwagaki->text(), QStringLiteral("上書き"));
    QCOMPARE(dialog.btnTuiki->text(), QStringLiteral("追加"));
    QCOMPARE(dialog.btnCancel->text(), QStringLiteral("キャンセル"));
    // The focus chain runs 上書き, then 追加, then キャンセル, the order Tab moves through.
    QCOMPARE(dialog.btnUwagaki->nextInFocusChain(), dialog.btnTuiki);
    QCOMPARE(dialog.btnTuiki->nextInFocusChain(), dialog.btnCancel);
    QVERIFY(dialog.btnUwagaki->isDefault());
    // An empty list means no faults; otherwise they are joined with "; " so the failure message
    // names each one.
    const QStringList faults = hg::test::LayoutFaults(&dialog, {});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void tst_TfrmKakunin::answers_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    // Each row pairs an action string that answers maps to a key or a click with the value
    // ShowModal must return: 6 for overwrite, 7 for append, 2 for cancel. Esc answers 7, not 2,
    // while the close box answers 2.
    QTest::newRow("Enter on the first showing overwrites") << "enter" << 6;
    QTest::newRow("Esc appends") << "esc" << 7;
    QTest::newRow("the close box cancels") << "close" << 2;
    QTest::newRow("click 上書き") << "uwagaki" << 6;
    QTest::newRow("click 追加") << "tuiki" << 7;
    QTest::newRow("click キャンセル") << "cancel" << 2;
    QTest::newRow("space on the focused button") << "space" << 6;
}

void tst_TfrmKakunin::answers()
{
    QFETCH(QString, action);
    QFETCH(int, expected);
    TfrmKakunin dialog;
    const int result = Ask(dialog, [action](TfrmKakunin& d) {
        // Keys go to the widget holding the focus, or to the dialog itself when the application
        // reports none.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &d;
        if (action == "enter")
            QTest::keyClick(focus, Qt::Key_Return);
        else if (action == "esc")
            QTest::keyClick(focus, Qt::Key_Escape);
        else if (action == "close")
            d.close();
        else if (action == "uwagaki")
            QTest::mouseClick(d.btnUwagaki, Qt::LeftButton);
        else if (action == "tuiki")
            QTest::mouseClick(d.btnTuiki, Qt::LeftButton);
        else if (action == "cancel")
            QTest::mouseClick(d.btnCancel, Qt::LeftButton);
        else if (action == "space")
            QTest::keyClick(focus, Qt::Key_Space);
    });
    QCOMPARE(result, expected);
    // Every action, keys included, must also hide the dialog.
    QVERIFY(!dialog.isVisible());
}

void tst_TfrmKakunin::focusAndPositionAreRememberedBetweenQuestions()
{
    TfrmKakunin dialog;
    QPoint centred;
    // The first showing checks that the focus starts on 上書き, records where the dialog was placed,
    // moves it by (40, 30) and answers with 追加 after focusing it.
    int result = Ask(dialog, [&centred](TfrmKakunin& d) {
        QCOMPARE(QApplication::focusWidget(), d.btnUwagaki);
        centred = d.pos();
        d.move(d.pos() + QPoint(40, 30));
        d.btnTuiki->setFocus();
        QTest::mouseClick(d.btnTuiki, Qt::LeftButton);
    });
    QCOMPARE(result, 7);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Horizontal centring on the primary screen's available area is allowed 16 pixels of slack:
    // with a centre x of 960 and a width of 281, the left edge is expected near 960 − 140 = 820.
    QVERIFY(qAbs(centred.x() + dialog.width() / 2 - screen.center().x()) <= 16);

    QPoint second;
    // The same dialog object is shown again, so it must come back with the focus on 追加 and at the
    // moved position rather than centred anew.
    result = Ask(dialog, [&second](TfrmKakunin& d) {
        QCOMPARE(QApplication::focusWidget(), d.btnTuiki);
        second = d.pos();
        QTest::keyClick(d.btnTuiki, Qt::Key_Return);
    });
    QCOMPARE(result, 7); // Enter presses the button that has the focus
    QCOMPARE(second, centred + QPoint(40, 30));
}

QTEST_MAIN(tst_TfrmKakunin)
#include "tst_TfrmKakunin.moc"

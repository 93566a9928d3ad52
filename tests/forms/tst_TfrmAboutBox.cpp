// The About box on the offscreen platform: its layout, how it is shown and hidden, the keys it
// answers and does not, and the two link fields.
#include "AboutBox.h"
#include "AboutInfo.h"
#include "Application.h"
#include "cp932.h"
#include "quitswhenclosed.h"
#include "testutil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTest>

#include <vector>

using hg::forms::TfrmAboutBox;

// Each test gets a fresh box from init and loses it in cleanup. The application's open, message,
// error and message-box services are replaced by lambdas that only record, so double-clicks and
// failures can be checked without opening anything or showing a box.
class tst_TfrmAboutBox final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createdHidden();
    void layout();
    void texts_data();
    void texts();
    void appNameInASerifWithTimesMetrics();
    void okCloseBoxAndEnterHide();
    void escapeDoesNothing();
    void secondShowBringsTheOneBoxToFront();
    void firstShowCentresLaterShowsKeepPosition();
    void linkFieldsAreReadOnlyAndNoTabStops();
    void doubleClickOpensTheAddress_data();
    void doubleClickOpensTheAddress();
    void failingOpenerChangesNothing();
    void openBoxDoesNotOutliveTheMainWindow();

private:
    // Looks a control up by object name anywhere under the box. A missing name aborts the whole
    // run with that name, rather than letting a null pointer crash a later check.
    template <typename T> T* child(const char* name) const
    {
        T* widget = box->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // Takes the row names as QByteArray because the data-driven tests carry them in that type.
    QLineEdit* field(const QByteArray& name) const { return child<QLineEdit>(name.constData()); }

    hg::forms::TApplication application;
    TfrmAboutBox* box = nullptr;
    // Every address the box asked the opener for, in order; the tests compare its size and
    // contents.
    std::vector<QUrl> opened;
    // What the stubbed opener answers; failingOpenerChangesNothing sets it to false.
    bool openerSucceeds = true;
    // Counts calls to any of the three message services, so that one total shows whether anything
    // at all was told to the user.
    int messages = 0;
};

void tst_TfrmAboutBox::init()
{
    // The state is reset before the stubs are installed and the box is built, so nothing recorded
    // by one test leaks into the next.
    opened.clear();
    openerSucceeds = true;
    messages = 0;
    auto& services = application.Services();
    services.openUrl = [this](const QUrl& url) {
        opened.push_back(url);
        return openerSucceeds;
    };
    services.plainMessage = [this](const QString&, const QString&) { ++messages; };
    services.errorBox = [this](const QString&, const QString&) { ++messages; };
    // The comma operator counts the call and then answers 1.
    services.messageBox = [this](const QString&, const QString&, unsigned) { return ++messages, 1; };
    box = new TfrmAboutBox(application);
}

void tst_TfrmAboutBox::cleanup()
{
    delete box;
    box = nullptr;
}

void tst_TfrmAboutBox::createdHidden()
{
    QVERIFY(!box->isVisible());
    QCOMPARE(box->windowTitle(), QString::fromUtf8("バージョン情報"));
    QCOMPARE(box->size(), QSize(346, 216));
    QCOMPARE(box->minimumSize(), box->maximumSize()); // fixed size
    const Qt::WindowFlags flags = box->windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    // Checked as one mask: any single one of minimise, maximise or context help being set fails
    // the test.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
}

void tst_TfrmAboutBox::layout()
{
    // Every fault found is joined into the failure message, so a broken layout reports all of its
    // problems in one run.
    const QStringList faults = hg::test::LayoutFaults(box, {child<QWidget>("Panel1")});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // The mail field must sit inside Panel1, and the OK button below the panel's bottom edge.
    QCOMPARE(child<QWidget>("txtMail")->parentWidget(), child<QWidget>("Panel1"));
    QVERIFY(child<QWidget>("btnOK")->y() > child<QWidget>("Panel1")->geometry().bottom());
    QVERIFY(!child<QLabel>("ImgIcon")->pixmap().isNull());
}

void tst_TfrmAboutBox::texts_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("lblAppName") << QByteArray("lblAppName") << QStringLiteral("Hanagumo");
    // The version label has two spaces between the word and the number taken from HG_VERSION.
    QTest::newRow("lblVersion") << QByteArray("lblVersion") << QStringLiteral("Version  " HG_VERSION);
    QTest::newRow("lblProduct") << QByteArray("lblProduct") << QStringLiteral("Tsukushi");
    QTest::newRow("lblHomePage") << QByteArray("lblHomePage") << QStringLiteral("HomePage");
    QTest::newRow("lblMail") << QByteArray("lblMail") << QStringLiteral("E-mail");
    QTest::newRow("lblCopyright") << QByteArray("lblCopyright") << QString::fromLatin1(HG_ABOUT_COPYRIGHT);
}

void tst_TfrmAboutBox::texts()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QCOMPARE(child<QLabel>(name.constData())->text(), text);
    // The OK caption and the product label's dark blue are checked again on every row. They do not
    // depend on the row.
    QCOMPARE(child<QPushButton>("btnOK")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QLabel>("lblProduct")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

void tst_TfrmAboutBox::okCloseBoxAndEnterHide()
{
    // The QPointer turns null if the box is deleted, so the last check shows that none of the
    // three ways of hiding destroyed it.
    QPointer<TfrmAboutBox> alive(box);
    box->Show();
    QVERIFY(box->isVisible());
    QTest::mouseClick(child<QPushButton>("btnOK"), Qt::LeftButton);
    QVERIFY(!box->isVisible());

    box->Show();
    QVERIFY(box->isVisible());
    QVERIFY(box->close()); // the close box
    QVERIFY(!box->isVisible());

    box->Show();
    // The Return key reaches the default button only once the window is active, so the test waits
    // for that first.
    QVERIFY(QTest::qWaitForWindowActive(box));
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!box->isVisible());
    QVERIFY(alive); // hidden, never destroyed
}

void tst_TfrmAboutBox::escapeDoesNothing()
{
    box->Show();
    QVERIFY(QTest::qWaitForWindowActive(box));
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(box->isVisible());
    // Escape is sent a second time to the focused OK button, because a button could act on it
    // where the window did not.
    QTest::keyClick(child<QPushButton>("btnOK"), Qt::Key_Escape);
    QVERIFY(box->isVisible());
}

void tst_TfrmAboutBox::secondShowBringsTheOneBoxToFront()
{
    box->Show();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    // The second Show must reactivate the existing box over the other window. Counting top-level
    // windows of the box's class then rules out a second box.
    box->Show();
    QVERIFY(QTest::qWaitForWindowActive(box));
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<TfrmAboutBox*>(w) != nullptr;
    QCOMPARE(boxes, 1);
}

void tst_TfrmAboutBox::firstShowCentresLaterShowsKeepPosition()
{
    box->Show();
    // The window as a whole: the client area with whatever frame the platform puts around it
    // (none offscreen; a title bar on Windows, which puts the client area below the centre).
    const QPoint offCentre = box->frameGeometry().center() - box->screen()->availableGeometry().center();
    // A tolerance of one pixel allows for rounding when the screen's and the window's sizes halve
    // unevenly.
    QVERIFY2(offCentre.manhattanLength() <= 1, qPrintable(QString::number(offCentre.x()) + "," + QString::number(offCentre.y())));

    const QPoint moved(40, 50);
    box->move(moved);
    // After the box is hidden through the OK handler, the next Show must keep the position the
    // user moved it to, instead of centring it again.
    box->btnOKClick();
    box->Show();
    QCOMPARE(box->pos(), moved);
}

void tst_TfrmAboutBox::linkFieldsAreReadOnlyAndNoTabStops()
{
    box->Show();
    QVERIFY(QTest::qWaitForWindowActive(box));
    for (const char* name : {"txtHomePage", "txtMail"}) {
        QLineEdit* link = field(name);
        QVERIFY(link->isReadOnly());
        // Click focus only: the field can take the caret from the mouse but is never a tab stop.
        QCOMPARE(link->focusPolicy(), Qt::ClickFocus);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(link->font().underline());
        const QString before = link->text();
        link->setFocus();
        QTest::keyClicks(link, "xyz");
        QCOMPARE(link->text(), before);
    }
    auto* ok = child<QPushButton>("btnOK");
    ok->setFocus();
    // With both link fields out of the tab order, OK is the only tab stop, so each of four Tab
    // presses must land back on OK.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ok));
    }
}

void tst_TfrmAboutBox::doubleClickOpensTheAddress_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QUrl>("url");
    QTest::newRow("home page") << QByteArray("txtHomePage") << QUrl(QStringLiteral(HG_ABOUT_HOMEPAGE));
    QTest::newRow("mail") << QByteArray("txtMail") << QUrl(QStringLiteral("mailto:" HG_ABOUT_MAIL));
}

void tst_TfrmAboutBox::doubleClickOpensTheAddress()
{
    QFETCH(QByteArray, name);
    QFETCH(QUrl, url);
    box->Show();
    QLineEdit* link = field(name);
    QTest::mouseClick(link, Qt::LeftButton);
    QVERIFY(opened.empty()); // a single click only places the caret
    // A double click follows the single click, so the opener sees exactly one request per field.
    // That request goes to a web address for the home page, or to a mailto address for the mail
    // field.
    QTest::mouseDClick(link, Qt::LeftButton);
    if (link->text().isEmpty()) { // no address: nothing to open, and no made-up one
        QVERIFY(opened.empty());
        return;
    }
    QCOMPARE(opened.size(), size_t(1));
    QCOMPARE(opened[0], url);
}

void tst_TfrmAboutBox::failingOpenerChangesNothing()
{
    openerSucceeds = false;
    box->Show();
    const QPoint pos = box->pos();
    QLineEdit* link = field("txtHomePage");
    const QString text = link->text();
    QTest::mouseDClick(link, Qt::LeftButton);
    QTest::mouseDClick(field("txtMail"), Qt::LeftButton);
    // One open attempt is expected per non-empty field. For example, two filled fields give 2 and
    // one empty field gives 1. A failed attempt still shows no message and leaves the box and its
    // text unchanged.
    QCOMPARE(opened.size(), size_t(!link->text().isEmpty() + !field("txtMail")->text().isEmpty()));
    QCOMPARE(messages, 0);
    QVERIFY(box->isVisible());
    QCOMPARE(box->pos(), pos);
    QCOMPARE(link->text(), text);
}

void tst_TfrmAboutBox::openBoxDoesNotOutliveTheMainWindow()
{
    QWidget mainWindow;
    mainWindow.show();
    box->Show();
    // With the box still shown, closing the main window must still end the application.
    QVERIFY(hg::test::QuitsWhenClosed(mainWindow));
}

void tst_TfrmAboutBox::appNameInASerifWithTimesMetrics()
{
    // Liberation Serif has Times New Roman's widths. Bold at 35 pixels "Hanagumo" is 165 pixels
    // wide in either, more than the label's 137: it is narrowed just enough to show whole, so
    // that it still fills the label. How far that is depends on how the platform narrows a face.
    auto* name = child<QLabel>("lblAppName");
    QCOMPARE(QFontInfo(name->font()).family(), QStringLiteral("Liberation Serif"));
    // The text must fit the label and fall short of it by at most 8 pixels. For example, a label
    // 137 wide accepts an advance from 129 up to 137.
    const int advance = name->fontMetrics().horizontalAdvance(name->text());
    QVERIFY2(advance <= name->width() && advance >= name->width() - 8,
             qPrintable(QStringLiteral("%1 pixels at stretch %2").arg(advance).arg(name->font().stretch())));
}

QTEST_MAIN(tst_TfrmAboutBox)
#include "tst_TfrmAboutBox.moc"

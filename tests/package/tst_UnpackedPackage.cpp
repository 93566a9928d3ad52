// The unpacked Debian package, checked from inside: the main window, made as start-up makes it
// but for the package's program folder, finds both shipped tables in the data folders and runs on
// them, and a bare destination name lands in the current folder, not in the program folder.
// tools/test-package.sh runs it as a user who cannot write to the unpacked tree (an installed
// copy), with HG_UNPACKED_DIR set to its .../usr/lib/hanagumo/ and XDG_DATA_DIRS to its
// .../usr/share, from a folder that user can write to.
#include "AboutBox.h"
#include "Application.h"
#include "Controls.h"
#include "SpinEdit.h"
#include "Edit.h"
#include "cp932.h"
#include "kakunin.h"
#include "random.h"
#include "testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

using namespace hg;
using namespace hg::names;
using namespace hg::forms;

class tst_UnpackedPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bothTablesLoadAndGiveNames();

private:
    hg::test::TBoxRecorder boxes;
    TApplication application;
};

void tst_UnpackedPackage::initTestCase()
{
    const QByteArray dir = qgetenv("HG_UNPACKED_DIR");
    if (dir.isEmpty())
        QSKIP("HG_UNPACKED_DIR (the unpacked package's program folder) is not set");
    QVERIFY2(!QFileInfo(QString::fromUtf8(dir)).isWritable(), "the program folder must not be writable here");
    hg::test::UseWindowFonts();
    boxes.Install(application);
    application.SetExeDirForTesting(base::cp932::FromUtf8((QString::fromUtf8(dir) + "/").toStdString()));
}

void tst_UnpackedPackage::bothTablesLoadAndGiveNames()
{
    TfrmAboutBox aboutBox(application);
    TfrmKakunin kakunin;
    TfrmEdit w(application, aboutBox, kakunin, DefaultRandom());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.stxKanji->CaptionText(), QString()); // "データファイルが" when a table failed
    QCOMPARE(w.stxHiragana->CaptionText(), QString());
    QVERIFY(w.btnKorokoro->isEnabled());

    w.txtNinzu->SetText("5");
    QTest::mouseClick(w.btnKorokoro, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.btnKorokoro->isEnabled() && !w.stxKanji->CaptionText().isEmpty(), 10000);
    QCOMPARE(w.stxZanken->CaptionText(), QStringLiteral("残り 0名"));
    QVERIFY(boxes.errors.isEmpty());
    QVERIFY(w.stxKanji->CaptionText().contains(QChar(0x3000)));   // surname, ideographic space, given name
    QVERIFY(w.stxHiragana->CaptionText().contains(QChar(0x3000)));

    // A bare name: the current folder of an installed copy.
    w.SetDestination("bare.txt");
    QTest::mouseClick(w.btnKorokoro, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.btnKorokoro->isEnabled(), 10000);
    QVERIFY(boxes.errors.isEmpty());
    QCOMPARE(w.edtOutput->text(), QDir::currentPath() + "/bare.txt");
    QFile written(QDir::currentPath() + "/bare.txt");
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().count('\n'), 5);
    QVERIFY(!QFile::exists(QString::fromUtf8(qgetenv("HG_UNPACKED_DIR")) + "/bare.txt"));
}

QTEST_MAIN(tst_UnpackedPackage)
#include "tst_UnpackedPackage.moc"

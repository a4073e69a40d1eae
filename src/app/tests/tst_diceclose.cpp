#include "DiceClos1.h"
#include "MakerAddress.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Stands in for the desktop's handler of addresses, found first on the PATH
// that the program starts with: each address handed to it becomes a line of
// its log. It is a program of its own, started without waiting for it; but
// it has been started by the time the click that asked for it returns, so
// once no copy of it runs any more, its log holds every address asked for.
class TBrowser
{
public:
    bool Install()
    {
        if (!FDirectory.isValid())
            return false;
        QFile script(FDirectory.filePath(QStringLiteral("xdg-open")));
        if (!script.open(QIODevice::WriteOnly))
            return false;
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", FDirectory.path().toLocal8Bit() + ':' + qgetenv("PATH"));
        return true;
    }

    QList<QUrl> Opened() const
    {
        QFile log(FDirectory.filePath(QStringLiteral("opened")));
        QList<QUrl> opened;
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray &line : log.readAll().split('\n'))
                if (!line.isEmpty())
                    opened.append(QUrl(QString::fromUtf8(line)));
        return opened;
    }

    void Forget() { QFile::remove(FDirectory.filePath(QStringLiteral("opened"))); }

    // Waits until every copy started so far has ended, however long that
    // takes on a loaded machine.
    bool Settle() const
    {
        const QByteArray script
            = QFile::encodeName(FDirectory.filePath(QStringLiteral("xdg-open")));
        return QTest::qWaitFor([&script] { return !Running(script); }, 60000);
    }

private:
    static bool Running(const QByteArray &script)
    {
        const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        return std::any_of(processes.begin(), processes.end(), [&script](const QString &process) {
            QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process));
            return commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(script);
        });
    }

    QTemporaryDir FDirectory;
};

} // namespace

class TestDiceClose : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void builtAtFirstShowLooksTheSame_data();
    void builtAtFirstShowLooksTheSame();
    void layoutAtDensity_data();
    void layoutAtDensity();
    void texts();
    void linkOpensAddressAndWindowStays();
    void doubleClickOpensAddressOnce();
    void handOnlyOverLink();
    void exitAndTitleBarEndTheModalShowing_data();
    void exitAndTitleBarEndTheModalShowing();

private:
    TBrowser FBrowser;
};

void TestDiceClose::initTestCase()
{
    // Before the program's starting environment is first read.
    QVERIFY(FBrowser.Install());
}

void TestDiceClose::init()
{
    FBrowser.Forget();
}

void TestDiceClose::layoutAtDensity_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("windowFont");
    QTest::addColumn<int>("labelFont");
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QPoint>("link");

    // At the design density the design sizes hold exactly.
    QTest::newRow("120 dpi") << 120 << 13 << 13 << QRect(112, 120, 82, 32) << QPoint(64, 80);
    // At 96 dpi the font is 10.4 -> 10 pixels, whose "0" stands 11 high
    // against 15 at the design size: every edge is scaled by 11/15. The
    // labels' 13 pixels are 10 points there, scaled to 7 points: 9 pixels.
    QTest::newRow("96 dpi") << 96 << 10 << 9 << QRect(82, 88, 60, 23) << QPoint(47, 59);
}

void TestDiceClose::layoutAtDensity()
{
    QFETCH(int, dpi);
    QFETCH(int, windowFont);
    QFETCH(int, labelFont);
    QFETCH(QRect, button);
    QFETCH(QPoint, link);

    QCOMPARE(QFontInfo(QFont(QStringLiteral("MS Sans Serif"))).family(), "Liberation Sans");
    TDiceClose window(dpi);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.font().pixelSize(), windowFont);
    auto *exit = window.findChild<QPushButton *>("butExit");
    QCOMPARE(exit->geometry(), button);
    QCOMPARE(exit->font().pixelSize(), windowFont);
    auto *label3 = window.findChild<QLabel *>("Label3");
    QCOMPARE(label3->pos(), link);
    QCOMPARE(label3->font().pixelSize(), labelFont);
    QVERIFY(label3->font().bold());
    QVERIFY(label3->font().underline());
    // Sized to its text from the left edge.
    QCOMPARE(label3->width(), label3->sizeHint().width());

    // The outer size never changes; here the platform draws no frame.
    QCOMPARE(window.frameGeometry().size(), QSize(331, 208));
}

void TestDiceClose::texts()
{
    TDiceClose window(120);
    QCOMPARE(window.windowTitle(), "Pipscast");
    QCOMPARE(
        window.findChild<QLabel *>("Label1")->text(), "If you found this program useful, why not ");
    QCOMPARE(window.findChild<QLabel *>("Label2")->text(), "try some of the other Orvane products");
    QCOMPARE(window.findChild<QLabel *>("Label4")->text(), "which can be found at:");
    QCOMPARE(window.findChild<QLabel *>("Label3")->text(), MakerAddress);
    QCOMPARE(QUrl(MakerAddress).scheme(), "https");
    QCOMPARE(window.findChild<QPushButton *>("butExit")->text(), "Exit");
    QCOMPARE(window.findChild<QLabel *>("Label3")->palette().color(QPalette::WindowText),
        QColor(Qt::blue));
    QVERIFY(window.windowFlags() & Qt::WindowMinMaxButtonsHint);
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
}

void TestDiceClose::linkOpensAddressAndWindowStays()
{
    TDiceClose window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *label3 = window.findChild<QLabel *>("Label3");

    QTest::mouseClick(label3, Qt::LeftButton);
    QTest::mouseClick(label3, Qt::LeftButton);
    QVERIFY(FBrowser.Settle());
    QCOMPARE(FBrowser.Opened(), QList<QUrl>({ QUrl(MakerAddress), QUrl(MakerAddress) }));
    QVERIFY(window.isVisible());

    // The other labels are no links.
    QTest::mouseClick(window.findChild<QLabel *>("Label1"), Qt::LeftButton);
    QVERIFY(FBrowser.Settle());
    QCOMPARE(FBrowser.Opened().size(), 2);
}

// Through the window, as the desktop delivers a double-click: press,
// release, double-click, release.
void TestDiceClose::doubleClickOpensAddressOnce()
{
    TDiceClose window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *label3 = window.findChild<QLabel *>("Label3");
    const QPoint link = label3->mapTo(&window, label3->rect().center());

    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, link);
    QVERIFY(FBrowser.Settle());
    QCOMPARE(FBrowser.Opened(), QList<QUrl> { QUrl(MakerAddress) });
    // A click after it, and another double-click, open it once each.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, link);
    QVERIFY(FBrowser.Settle());
    QCOMPARE(FBrowser.Opened().size(), 2);
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, link);
    QVERIFY(FBrowser.Settle());
    QCOMPARE(FBrowser.Opened().size(), 3);
    // A press on the link released beside it opens nothing.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, link);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(FBrowser.Settle());
    QCOMPARE(FBrowser.Opened().size(), 3);
    QVERIFY(window.isVisible());
}

void TestDiceClose::handOnlyOverLink()
{
    TDiceClose window;
    QCOMPARE(window.findChild<QLabel *>("Label3")->cursor().shape(), Qt::PointingHandCursor);
    for (const char *name : { "Label1", "Label2", "Label4", "butExit" })
        QVERIFY(!window.findChild<QWidget *>(name)->testAttribute(Qt::WA_SetCursor));
    QVERIFY(!window.testAttribute(Qt::WA_SetCursor));
}

void TestDiceClose::exitAndTitleBarEndTheModalShowing_data()
{
    QTest::addColumn<bool>("byExit");
    QTest::newRow("Exit") << true;
    QTest::newRow("title bar") << false;
}

void TestDiceClose::exitAndTitleBarEndTheModalShowing()
{
    QFETCH(bool, byExit);

    TDiceClose window;
    bool escapeIgnored = false;
    QTimer::singleShot(50, &window, [&] {
        QCOMPARE(QApplication::activeModalWidget(), &window);
        QCOMPARE(window.focusWidget(), window.findChild<QPushButton *>("butExit"));
        QTest::keyClick(&window, Qt::Key_Escape);
        escapeIgnored = window.isVisible();
        if (byExit)
            QTest::mouseClick(window.findChild<QPushButton *>("butExit"), Qt::LeftButton);
        else
            window.close();
    });
    window.exec();
    QVERIFY(escapeIgnored);
    QVERIFY(!window.isVisible());
}

void TestDiceClose::builtAtFirstShowLooksTheSame_data()
{
    QTest::addColumn<int>("pixelsPerInch");
    QTest::newRow("the screen's density") << 0;
    QTest::newRow("120 ppi") << 120;
}

void TestDiceClose::builtAtFirstShowLooksTheSame()
{
    QFETCH(int, pixelsPerInch);
    TDiceClose now(pixelsPerInch);
    TDiceClose later(pixelsPerInch, nullptr, true);
    QVERIFY(later.findChildren<QWidget *>().isEmpty());
    now.show();
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QCOMPARE(ShownLayout(&later), ShownLayout(&now));
}

PIPSCAST_TEST_MAIN(TestDiceClose)
#include "tst_diceclose.moc"

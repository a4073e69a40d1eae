#include "MakerAddress.h"
#include "SplashFormSrc.h"
#include "TestSupport.h"

#include <QLabel>
#include <QPushButton>

class TestSplashForm : public QObject
{
    Q_OBJECT

private slots:
    void builtAtFirstShowLooksTheSame();
    void layout_data();
    void layout();
    void window();
    void logoCornersShowTheWindow();
    void okClosesAndEscapeDoesNot();
};

void TestSplashForm::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");

    QTest::newRow("purpose") << "PurposeLabel"
                             << "The Random Dice Roll Generator" << QPoint(98, 108);
    QTest::newRow("version") << "VersionLabel"
                             << "Version 1.00" << QPoint(156, 132);
}

void TestSplashForm::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, position);

    TSplashForm form;
    auto *label = form.findChild<QLabel *>(name);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->font().pixelSize(), 15);
    QVERIFY(label->font().bold());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(QFontInfo(label->font()).family(), "Liberation Sans");
}

void TestSplashForm::window()
{
    TSplashForm form;
    QCOMPARE(form.windowTitle(), "Pipscast");
    QCOMPARE(form.size(), QSize(400, 239));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.font().pixelSize(), 13);
    // The caption bar holds the caption only.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(!(flags
        & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
            | Qt::WindowContextHelpButtonHint)));

    // The address is the maker's, without its scheme, centred where designed.
    auto *url = form.findChild<QLabel *>("URLLabel");
    QCOMPARE(url->text(), "www.pipscast.example");
    QCOMPARE(url->text(), MakerHost());
    QVERIFY(qAbs(url->geometry().center().x() - 200) <= 1);
    QCOMPARE(url->y(), 156);

    auto *ok = form.findChild<QPushButton *>("OkButton");
    QCOMPARE(ok->geometry(), QRect(158, 186, 73, 33));
    QCOMPARE(ok->text(), "OK");
}

void TestSplashForm::logoCornersShowTheWindow()
{
    TSplashForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *logo = form.findChild<QLabel *>("LogoImage");
    QCOMPARE(logo->geometry(), QRect(0, 0, 400, 100));
    QCOMPARE(logo->pixmap().size(), QSize(400, 100));

    const QImage shown = form.grab().toImage();
    const QColor face = form.palette().color(QPalette::Window);
    for (const QPoint corner : { QPoint(0, 0), QPoint(399, 0), QPoint(0, 99), QPoint(399, 99) })
        QCOMPARE(shown.pixelColor(corner), face);
    // Inside the ellipse the picture is drawn: no background, no black.
    const QColor middle = shown.pixelColor(200, 90);
    QVERIFY(middle != face);
    QVERIFY(middle != QColor(Qt::black));
}

void TestSplashForm::okClosesAndEscapeDoesNot()
{
    TSplashForm form;
    bool escapeIgnored = false;
    QTimer::singleShot(50, &form, [&] {
        QCOMPARE(QApplication::activeModalWidget(), &form);
        QCOMPARE(form.focusWidget(), form.findChild<QPushButton *>("OkButton"));
        QTest::keyClick(&form, Qt::Key_Escape);
        escapeIgnored = form.isVisible();
        // Enter presses OK, which has the focus.
        QTest::keyClick(form.focusWidget(), Qt::Key_Return);
    });
    form.exec();
    QVERIFY(escapeIgnored);
    QVERIFY(!form.isVisible());
}

void TestSplashForm::builtAtFirstShowLooksTheSame()
{
    TSplashForm now;
    TSplashForm later(nullptr, true);
    // Nothing is made before it is needed.
    QVERIFY(later.findChildren<QWidget *>().isEmpty());
    now.show();
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    QCOMPARE(ShownLayout(&later), ShownLayout(&now));
}

PIPSCAST_TEST_MAIN(TestSplashForm)
#include "tst_splashform.moc"

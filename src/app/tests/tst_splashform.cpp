/*
 * Checks the splash dialog built by TSplashForm, each test on a form of its own made on the stack,
 * so nothing carries from one test to the next. A data table drives the two text labels; other
 * tests check the fixed window and its caption bar, and the centred address label. The logo must
 * show the window face at its corners and the picture elsewhere at any device pixel ratio. Escape
 * must leave the modal dialog open, while Return on the focused OK button closes it. A form whose
 * children are built at first show must end up laid out like one built at once.
 */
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

// One row per label: the object name it is found by, the text it must show and its top-left
// position in the form.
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
    // QFontInfo reports the family actually resolved, not the one asked for, so this fails if that
    // font is missing on the machine.
    QCOMPARE(QFontInfo(label->font()).family(), "Liberation Sans");
}

void TestSplashForm::window()
{
    TSplashForm form;
    QCOMPARE(form.windowTitle(), "Pipscast");
    QCOMPARE(form.size(), QSize(400, 239));
    // Equal minimum and maximum sizes mean the window cannot be resized from its designed size.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(form.font().pixelSize(), 13);
    // The caption bar holds the caption only.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    // None of the system menu, minimise, maximise, close or help buttons may be offered.
    QVERIFY(!(flags
        & (Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint
            | Qt::WindowContextHelpButtonHint)));

    // The address is the maker's, without its scheme, centred where designed.
    auto *url = form.findChild<QLabel *>("URLLabel");
    QCOMPARE(url->text(), "www.pipscast.example");
    // Compared with MakerHost() too, so the label stays in step with the address the program uses
    // elsewhere.
    QCOMPARE(url->text(), MakerHost());
    // Within one pixel of 200, half the 400-pixel width, since an odd label width cannot centre
    // exactly.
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
    // The pixmap is 400 by 100 in device-independent pixels whatever the ratio, matching the label
    // it fills.
    QCOMPARE(logo->pixmap().deviceIndependentSize(), QSizeF(400, 100));

    // On a screen scaled by 2 (QT_SCALE_FACTOR=2) the logo is the picture
    // drawn at twice the resolution, shown pixel for pixel.
    const int ratio = qRound(form.devicePixelRatioF());
    const QString source = ratio == 1 ? QStringLiteral(":/pipscast/logo.bmp")
                                      : QStringLiteral(":/pipscast/logo@%1x.bmp").arg(ratio);
    const QImage picture = QImage(source).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(picture.size(), QSize(400, 100) * ratio);
    // A grab is in device pixels, so it is the form size times the ratio and lines up pixel for
    // pixel with the picture.
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), form.size() * ratio);

    const QColor face = form.palette().color(QPalette::Window);
    const int right = 400 * ratio - 1;
    const int bottom = 100 * ratio - 1;
    for (const QPoint corner :
        { QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom) })
        QCOMPARE(shown.pixelColor(corner), face);
    // Inside the ellipse the picture is drawn: no background, no black.
    const QColor middle = shown.pixelColor(200 * ratio, 90 * ratio);
    QVERIFY(middle != face);
    QVERIFY(middle != QColor(Qt::black));
    // The bottom-left pixel's colour is the picture's key: pixels of that colour may show the
    // face, every other pixel must appear in the grab exactly as drawn.
    const QRgb key = picture.pixel(0, bottom);
    for (int y = 0; y <= bottom; ++y)
        for (int x = 0; x <= right; ++x)
            if (picture.pixel(x, y) != key && shown.pixel(x, y) != picture.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("logo pixel %1,%2 not as drawn").arg(x).arg(y)));
}

void TestSplashForm::okClosesAndEscapeDoesNot()
{
    TSplashForm form;
    bool escapeIgnored = false;
    // exec() blocks in its own event loop, so the keys are sent from a timer that fires inside it,
    // once the dialog is the active modal widget.
    QTimer::singleShot(50, &form, [&] {
        QCOMPARE(QApplication::activeModalWidget(), &form);
        QCOMPARE(form.focusWidget(), form.findChild<QPushButton *>("OkButton"));
        QTest::keyClick(&form, Qt::Key_Escape);
        // Read right after Escape: had Escape closed the dialog, it would already be hidden here.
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
    // Asked to build its children at first show, the form has no child widgets yet, as checked
    // next.
    TSplashForm later(nullptr, true);
    // Nothing is made before it is needed.
    QVERIFY(later.findChildren<QWidget *>().isEmpty());
    now.show();
    later.show();
    QVERIFY(QTest::qWaitForWindowExposed(&later));
    // ShownLayout, from the test support, reduces each shown form to what it shows, so the late
    // build must match the early one.
    QCOMPARE(ShownLayout(&later), ShownLayout(&now));
}

PIPSCAST_TEST_MAIN(TestSplashForm)
#include "tst_splashform.moc"

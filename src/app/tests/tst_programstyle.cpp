/*
 * Checks that ReadProgramPicture and TProgramStyle give what Qt's own reading and the Fusion style
 * give. Data rows list each resource picture with its @2x and @3x sources. The ratio rows check
 * which source is picked for a device pixel ratio and the size it then reports. Style tests put a
 * new Fusion style inside TProgramStyle and compare its icons with those of a separate Fusion
 * style. The last test checks the style and window icon the running application has.
 */
#include "PipscastApplication.h"
#include "ProgramStyle.h"
#include "TestSupport.h"

#include <QStyleFactory>

#include <memory>

namespace {

// Each call makes a new style, so the icons compared against come from an instance the program
// style never touched.
std::unique_ptr<QStyle> Fusion()
{
    return std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace

// The program's style and picture reading: the same pictures as Qt's own
// reading and style give, only without asking the image-format plugins.
class TestProgramStyle : public QObject
{
    Q_OBJECT

private slots:
    void picturesReadAsQtReadsThem_data();
    void picturesReadAsQtReadsThem();
    void pictureForTheRatio_data();
    void pictureForTheRatio();
    void menuBarArrowIsDrawnWhenAskedFor();
    void otherIconsAreTheStyles();
    void applicationUsesIt();
};

void TestProgramStyle::picturesReadAsQtReadsThem_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("icon") << ":/pipscast/pipscast.png" << QByteArray("png");
    QTest::newRow("logo") << ":/pipscast/logo.bmp" << QByteArray("bmp");
    QTest::newRow("d4 face") << ":/faces/d4.bmp" << QByteArray("bmp");
    QTest::newRow("d6 face") << ":/faces/d6.bmp" << QByteArray("bmp");
    // Four base rows plus two ratios for each of four pictures: twelve rows in all.
    for (const char *ratio : { "@2x", "@3x" }) {
        QTest::addRow("icon%s", ratio)
            << QStringLiteral(":/pipscast/pipscast%1.png").arg(QLatin1String(ratio))
            << QByteArray("png");
        QTest::addRow("logo%s", ratio)
            << QStringLiteral(":/pipscast/logo%1.bmp").arg(QLatin1String(ratio))
            << QByteArray("bmp");
        QTest::addRow("d4 face%s", ratio)
            << QStringLiteral(":/faces/d4%1.bmp").arg(QLatin1String(ratio)) << QByteArray("bmp");
        QTest::addRow("d6 face%s", ratio)
            << QStringLiteral(":/faces/d6%1.bmp").arg(QLatin1String(ratio)) << QByteArray("bmp");
    }
}

void TestProgramStyle::pictureForTheRatio_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("source");
    QTest::addColumn<qreal>("sourceRatio");

    QTest::newRow("d6 at 1") << ":/faces/d6.bmp" << 1.0 << ":/faces/d6.bmp" << 1.0;
    QTest::newRow("d6 at 2") << ":/faces/d6.bmp" << 2.0 << ":/faces/d6@2x.bmp" << 2.0;
    QTest::newRow("d4 at 3") << ":/faces/d4.bmp" << 3.0 << ":/faces/d4@3x.bmp" << 3.0;
    // A ratio between two is drawn from the finer source, never enlarged.
    QTest::newRow("d4 at 1.25") << ":/faces/d4.bmp" << 1.25 << ":/faces/d4@2x.bmp" << 2.0;
    // 2.5 lies between the @2x and @3x sources, so the @3x one is read, with ratio 3.
    QTest::newRow("logo at 2.5") << ":/pipscast/logo.bmp" << 2.5 << ":/pipscast/logo@3x.bmp" << 3.0;
    // Past the finest source, the finest there is.
    QTest::newRow("logo at 4") << ":/pipscast/logo.bmp" << 4.0 << ":/pipscast/logo@3x.bmp" << 3.0;
}

void TestProgramStyle::pictureForTheRatio()
{
    QFETCH(QString, fileName);
    QFETCH(qreal, ratio);
    QFETCH(QString, source);
    QFETCH(qreal, sourceRatio);
    // Every row here is a bmp file, so the format is fixed rather than a column.
    const QImage read = ReadProgramPicture(fileName, "bmp", ratio);
    QCOMPARE(read, QImage(source));
    QCOMPARE(read.devicePixelRatio(), sourceRatio);
    // Whatever source is read, its device-independent size stays that of the base file: d4@2x read
    // at ratio 2 has twice d4's pixels, halved back by its ratio.
    QCOMPARE(read.deviceIndependentSize(), QImage(fileName).size());
}

void TestProgramStyle::picturesReadAsQtReadsThem()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    const QImage read = ReadProgramPicture(fileName, format.constData());
    QVERIFY(!read.isNull());
    const QImage expected(fileName);
    // Format and colour table are compared before the whole image, so a failure names the part
    // that differs.
    QCOMPARE(read.format(), expected.format());
    QCOMPARE(read.colorTable(), expected.colorTable());
    QCOMPARE(read, expected);
}

void TestProgramStyle::menuBarArrowIsDrawnWhenAskedFor()
{
    TProgramStyle style(Fusion().release());
    const QIcon arrow = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon expected = Fusion()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QVERIFY(!arrow.isNull());
    QCOMPARE(arrow.pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
    // Equal sizes as well as equal pixels, so no size is added or lost.
    QCOMPARE(arrow.availableSizes(), expected.availableSizes());
}

void TestProgramStyle::otherIconsAreTheStyles()
{
    TProgramStyle style(Fusion().release());
    const QIcon critical = style.standardIcon(QStyle::SP_MessageBoxCritical);
    QCOMPARE(critical.pixmap(32, 32).toImage(),
        Fusion()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32).toImage());
}

void TestProgramStyle::applicationUsesIt()
{
    // The running application's style must be the program style, not a plain Qt one.
    QVERIFY(qobject_cast<TProgramStyle *>(QApplication::style()));
    QVERIFY(!QApplication::windowIcon().isNull());
    // The icon in three sizes, each as Qt's own reading of its file gives
    // it: the 32-pixel picture and its sources for screens scaled by 2 and 3.
    const QIcon icon = QApplication::windowIcon();
    // 32, 64 and 96 are the base icon and its sources at ratios 2 and 3.
    QCOMPARE(icon.availableSizes(), QList<QSize>({ QSize(32, 32), QSize(64, 64), QSize(96, 96) }));
    for (const char *name : { "pipscast", "pipscast@2x", "pipscast@3x" }) {
        QImage file(QStringLiteral(":/pipscast/%1.png").arg(QLatin1String(name)));
        // Ratio set back to 1 so that file.size() is its pixel size and the expected image carries
        // the same ratio as the icon's pixmap of that size.
        file.setDevicePixelRatio(1);
        QCOMPARE(icon.pixmap(file.size()).toImage(), QPixmap::fromImage(file).toImage());
    }
}

PIPSCAST_TEST_MAIN(TestProgramStyle)
#include "tst_programstyle.moc"

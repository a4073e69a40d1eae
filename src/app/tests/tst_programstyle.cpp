#include "PipscastApplication.h"
#include "ProgramStyle.h"
#include "TestSupport.h"

#include <QStyleFactory>

#include <memory>

namespace {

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
}

void TestProgramStyle::picturesReadAsQtReadsThem()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, format);
    const QImage read = ReadProgramPicture(fileName, format.constData());
    QVERIFY(!read.isNull());
    const QImage expected(fileName);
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
    QVERIFY(qobject_cast<TProgramStyle *>(QApplication::style()));
    QVERIFY(!QApplication::windowIcon().isNull());
    // The icon as Qt's own reading of the file gives it.
    const QIcon expected(QStringLiteral(":/pipscast/pipscast.png"));
    QCOMPARE(QApplication::windowIcon().availableSizes(), expected.availableSizes());
    QCOMPARE(
        QApplication::windowIcon().pixmap(32, 32).toImage(), expected.pixmap(32, 32).toImage());
}

PIPSCAST_TEST_MAIN(TestProgramStyle)
#include "tst_programstyle.moc"

#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "ResultsLayout.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>

// The results window on a screen of a given density, 96 or 120 pixels per
// inch (PIPSCAST_TEST_DPI), at a pixel ratio of 1 or, with QT_SCALE_FACTOR=2,
// of 2; CTest runs 96, 120, and 96 at 2. Its layout is in the window's
// pixels and stays put; only the values on the faces are sized in points
// and grow with the density. At a ratio of 2 the faces come from their
// pictures of twice the resolution and the values are drawn in those
// pictures' pixels, every figure twice the design's.
class TestResultsDensity : public QObject
{
    Q_OBJECT

public:
    explicit TestResultsDensity(int dpi)
        : FDpi(dpi)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void facePicturesOfTheRatio_data();
    void facePicturesOfTheRatio();
    void valueTextOnAFace_data();
    void valueTextOnAFace();
    void positionsStayWhileValuesGrow();
    void labelTextSitsAtTheTopOfItsBox_data();
    void labelTextSitsAtTheTopOfItsBox();

private:
    TResultsForm *OpenWindow(std::uint32_t sides, int count, TRollResult *roll);
    int ValuePixels(std::uint32_t sides) const;
    QString FaceSource(std::uint32_t sides) const;

    int FDpi;
    int FRatio = 1;
};

namespace {

QList<TFaceImage *> Faces(TResultsForm *form)
{
    return form->findChild<QGroupBox *>(QStringLiteral("RollGroup"))
        ->findChildren<TFaceImage *>(Qt::FindDirectChildrenOnly);
}

QFont ValueFont(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(pixels);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The rows of a picture holding a pixel of the given colour.
std::pair<int, int> RowsHolding(const QImage &picture, QRgb colour)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) | 0xff000000u) == colour) {
                first = first < 0 ? y : first;
                last = y;
            }
    return { first, last };
}

// Whether figures drawn ink rows high are those of a font whose tight
// bounds are inkBounds high. On a scaled screen Qt draws fonts unhinted, and
// without smoothing the outline's fractional overshoot above and below
// leaves no pixel: up to two rows fewer than the bounds.
bool InkStandsAsHighAsTheFont(int ink, int inkBounds, int ratio)
{
    return ratio == 1 ? ink == inkBounds : ink <= inkBounds && ink >= inkBounds - 2;
}

// The first row of an image that differs from the background colour.
int FirstInkRow(const QImage &image, QRgb background)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xff000000u) != (background | 0xff000000u))
                return y;
    return -1;
}

} // namespace

void TestResultsDensity::initTestCase()
{
    QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), FDpi);
    QCOMPARE(QFontInfo(ValueFont(13)).family(), "Liberation Sans");
    FRatio = qRound(QGuiApplication::primaryScreen()->devicePixelRatio());
    QCOMPARE(FRatio, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? 2 : 1);
}

void TestResultsDensity::init()
{
    StartTestProgram();
    RandomState = 20240611u;
}

void TestResultsDensity::cleanup()
{
    DestroyProgramWindows();
}

TResultsForm *TestResultsDensity::OpenWindow(std::uint32_t sides, int count, TRollResult *roll)
{
    MainForm->findChild<QAbstractButton *>(QStringLiteral("D%1Button").arg(sides))->click();
    MainForm->findChild<QSpinBox *>(QStringLiteral("NumToRollSpin"))->setValue(count);
    *roll = NextRoll(MainForm->ReadRollRequest());
    auto *form = new TResultsForm;
    form->show();
    if (!QTest::qWaitForWindowExposed(form))
        return nullptr;
    return form;
}

// 10, 8 and 7 points: 13, 11 and 9 pixels at 96 pixels per inch, 16.7,
// 13.3 and 11.7 rounded to 17, 13 and 12 at 120.
int TestResultsDensity::ValuePixels(std::uint32_t sides) const
{
    const int points = sides < 10 ? 10 : sides < 100 ? 8 : 7;
    static const QMap<int, QMap<int, int>> pixels { { 96, { { 10, 13 }, { 8, 11 }, { 7, 9 } } },
        { 120, { { 10, 17 }, { 8, 13 }, { 7, 12 } } } };
    return pixels.value(FDpi).value(points);
}

QString TestResultsDensity::FaceSource(std::uint32_t sides) const
{
    return QStringLiteral(":/faces/d%1%2.bmp")
        .arg(sides == 6 ? 6 : 4)
        .arg(FRatio == 1 ? QString() : QStringLiteral("@%1x").arg(FRatio));
}

void TestResultsDensity::facePicturesOfTheRatio_data()
{
    QTest::addColumn<uint>("sides");
    QTest::addColumn<QColor>("green");
    QTest::addColumn<QColor>("background");
    QTest::newRow("d4") << 4u << QColor(0, 153, 0) << QColor(153, 153, 153);
    QTest::newRow("d6") << 6u << QColor(0, 128, 0) << QColor(128, 128, 128);
}

// The pictures a window's faces start from are those made for the screen's
// ratio, in the formats and colour tables of the design's, with its green
// centre and grey bottom-left corner; at a ratio of 2 they are drawn anew,
// not the small pictures enlarged.
void TestResultsDensity::facePicturesOfTheRatio()
{
    QFETCH(uint, sides);
    QFETCH(QColor, green);
    QFETCH(QColor, background);

    TRollResult roll;
    TResultsForm *form = OpenWindow(sides, 1, &roll);
    QVERIFY(form);
    const QImage holder
        = form->findChild<TFaceImage *>(sides == 6 ? "imaged6" : "imaged4")->Picture();
    const QImage design(
        sides == 6 ? QStringLiteral(":/faces/d6.bmp") : QStringLiteral(":/faces/d4.bmp"));

    QCOMPARE(holder, QImage(FaceSource(sides)));
    QCOMPARE(holder.size(), QSize(30, 30) * FRatio);
    QCOMPARE(holder.devicePixelRatio(), qreal(FRatio));
    QCOMPARE(holder.format(), design.format());
    QCOMPARE(holder.colorTable(), design.colorTable());
    QCOMPARE(holder.pixelColor(holder.width() / 2, holder.height() / 2), green);
    QCOMPARE(holder.pixelColor(0, holder.height() - 1), background);
    if (FRatio > 1)
        QVERIFY(holder.convertToFormat(QImage::Format_RGB32)
            != design.convertToFormat(QImage::Format_RGB32)
                   .scaled(holder.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));

    // Placed in the window's pixels at the design's size, and painted from
    // the picture pixel for pixel.
    const QList<TFaceImage *> faces = Faces(form);
    QCOMPARE(faces.size(), 1);
    QCOMPARE(faces[0]->geometry(), QRect(5, 30, 30, 30));
    const QImage shown = faces[0]->grab().toImage();
    QCOMPARE(shown.size(), QSize(30, 30) * FRatio);
    const QImage picture = faces[0]->Picture().convertToFormat(QImage::Format_RGB32);
    const QRgb key = picture.pixel(0, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != key)
                QCOMPARE(shown.pixel(x, y) | 0xff000000u, picture.pixel(x, y));
}

void TestResultsDensity::valueTextOnAFace_data()
{
    QTest::addColumn<uint>("sides");
    for (uint sides : { 4u, 6u, 8u, 10u, 12u, 20u, 100u })
        QTest::addRow("d%u", sides) << sides;
}

// Every face is its picture with the value drawn as the rule places it: in
// Arial bold at the size above, on a cell of the face's green as wide and
// high as the text, centred across the face and ending 4 pixels above its
// bottom edge; white when kept, the grey that turns into the colour key when
// left out.
void TestResultsDensity::valueTextOnAFace()
{
    QFETCH(uint, sides);
    const int pixels = ValuePixels(sides);
    QVERIFY2(pixels > 0, "no sizes known for this density");

    TRollResult roll;
    TResultsForm *form = OpenWindow(sides, 12, &roll);
    QVERIFY(form);
    const QList<TFaceImage *> faces = Faces(form);
    QCOMPARE(faces.size(), 12);

    // In the picture's pixels: the face, the font and the gap below the
    // value, each FRatio times the design's.
    const QImage source(FaceSource(sides));
    const int face = 30 * FRatio;
    QCOMPARE(source.size(), QSize(face, face));
    const QColor green = source.pixelColor(face / 2, face / 2);
    const QFontMetrics metrics(ValueFont(FRatio * pixels));
    for (int i = 0; i < faces.size(); ++i) {
        const QString text = QString::number(roll.Values[i]);
        const int width = metrics.horizontalAdvance(text);
        const int height = metrics.height();
        const int x = (face - width) / 2;
        const int y = face - height - 4 * FRatio;

        TFaceImage expected;
        expected.SetPicture(source);
        expected.DrawText(x, y, text, ValueFont(FRatio * pixels),
            roll.LeftOut[i] ? QColor(128, 128, 128) : QColor(Qt::white), green);
        QVERIFY2(faces[i]->Picture() == expected.Picture(),
            qPrintable(QStringLiteral("face %1, value %2").arg(i).arg(text)));

        // And, measured on the face itself: a kept value's figures stand as
        // high as the font's, inside the cell.
        if (!roll.LeftOut[i]) {
            const auto [top, bottom] = RowsHolding(faces[i]->Picture(), qRgb(255, 255, 255));
            const QRect ink = metrics.tightBoundingRect(text);
            QVERIFY2(InkStandsAsHighAsTheFont(bottom - top + 1, ink.height(), FRatio),
                qPrintable(QStringLiteral("%1 rows of ink, font %2")
                               .arg(bottom - top + 1)
                               .arg(ink.height())));
            QVERIFY(top >= y && bottom < y + height);
            QVERIFY(bottom <= face - 4 * FRatio - 1);
        }
    }
}

// Thirty d100, the widest values: every control and face keeps its pixel
// place and size, and the fonts of the window keep their pixel heights,
// while the figures on the faces are those of the density.
void TestResultsDensity::positionsStayWhileValuesGrow()
{
    TRollResult roll;
    TResultsForm *form = OpenWindow(100, 30, &roll);
    QVERIFY(form);

    const int menu = form->findChild<QMenuBar *>(QStringLiteral("ResultsMenu"))->height();
    QCOMPARE(form->size(), QSize(369, 246 + menu));
    QCOMPARE(form->pos(), QPoint(39, 117));
    const auto placeOf = [form, menu](const char *name) {
        QWidget *widget = form->findChild<QWidget *>(QString::fromLatin1(name));
        return QRect(widget->mapTo(form, QPoint(0, 0)) - QPoint(0, menu), widget->size());
    };
    QCOMPARE(placeOf("RollGroup"), QRect(8, 8, 353, 137));
    QCOMPARE(placeOf("Label1"), QRect(8, 152, 70, 16));
    QCOMPARE(placeOf("labIgnore").topLeft(), QPoint(80, 152));
    QCOMPARE(placeOf("labIgnore").height(), 16);
    QCOMPARE(placeOf("GroupBoxTotal"), QRect(8, 175, 89, 65));
    QCOMPARE(placeOf("TotalText"), QRect(16, 199, 51, 26));
    QCOMPARE(placeOf("RollAgainButton"), QRect(112, 192, 73, 33));
    QCOMPARE(placeOf("CloseButton"), QRect(200, 192, 73, 33));

    const QList<std::pair<const char *, int>> fonts { { "RollGroup", 13 }, { "Label1", 13 },
        { "labIgnore", 11 }, { "GroupBoxTotal", 13 }, { "TotalText", 19 },
        { "RollAgainButton", 13 }, { "CloseButton", 13 } };
    for (const auto &[name, height] : fonts)
        QCOMPARE(form->findChild<QWidget *>(QString::fromLatin1(name))->font().pixelSize(), height);

    const QList<TFaceImage *> faces = Faces(form);
    QCOMPARE(faces.size(), 30);
    const QFontMetrics metrics(ValueFont(FRatio * ValuePixels(100)));
    int kept = 0;
    for (int i = 0; i < faces.size(); ++i) {
        const TFaceBounds bounds = FaceBounds(i, 30, 30);
        QCOMPARE(faces[i]->geometry(), QRect(bounds.Left, bounds.Top, 30, 30));
        if (roll.LeftOut[i])
            continue;
        ++kept;
        const auto [top, bottom] = RowsHolding(faces[i]->Picture(), qRgb(255, 255, 255));
        QVERIFY(InkStandsAsHighAsTheFont(bottom - top + 1,
            metrics.tightBoundingRect(QString::number(roll.Values[i])).height(), FRatio));
    }
    QCOMPARE(kept, 30);
}

void TestResultsDensity::labelTextSitsAtTheTopOfItsBox_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ignoring label") << "labIgnore";
    QTest::newRow("total") << "TotalText";
}

// Drawn from the top of the box, as the layout gives it, not centred in it.
void TestResultsDensity::labelTextSitsAtTheTopOfItsBox()
{
    QFETCH(QString, name);
    TRollResult roll;
    TResultsForm *form = OpenWindow(20, 3, &roll);
    QVERIFY(form);
    auto *label = form->findChild<QLabel *>(name);
    QVERIFY(!label->text().isEmpty());

    const QImage shot = label->grab().toImage();
    const QRgb background = shot.pixel(0, shot.height() - 1);
    QImage expected(shot.size(), QImage::Format_RGB32);
    expected.setDevicePixelRatio(shot.devicePixelRatio());
    expected.fill(background);
    {
        QPainter painter(&expected);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(QPalette::WindowText));
        painter.drawText(
            QRect(QPoint(0, 0), label->size()), Qt::AlignLeft | Qt::AlignTop, label->text());
    }
    const int top = FirstInkRow(expected, background);
    QVERIFY(top >= 0);
    QCOMPARE(FirstInkRow(shot, background), top);
}

int main(int argc, char *argv[])
{
    const int dpi = qEnvironmentVariableIsSet("PIPSCAST_TEST_DPI")
        ? qEnvironmentVariableIntValue("PIPSCAST_TEST_DPI")
        : 96;
    // The offscreen platform takes its screen from a file named on the
    // platform's command line, read once when the application starts.
    QTemporaryDir directory;
    QFile configuration(directory.filePath(QStringLiteral("screen.json")));
    if (!directory.isValid() || !configuration.open(QIODevice::WriteOnly))
        return 2;
    configuration.write(QStringLiteral(R"({"screens": [{"name": "density", "x": 0, "y": 0,
        "width": 1280, "height": 1024, "logicalDpi": %1, "logicalBaseDpi": 96, "dpr": 1}]})")
                            .arg(dpi)
                            .toUtf8());
    configuration.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration.fileName().toLocal8Bit());
    // Scaled as the program scales: by a whole factor, 1 at these densities.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);

    TPipscastApplication app(argc, argv);
    TestResultsDensity test(dpi);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resultsdensity.moc"

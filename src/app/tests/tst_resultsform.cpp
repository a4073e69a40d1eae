/*
 * Checks the results window from every side: its fixed layout and menu, captions, where faces go,
 * the face pictures and how they show on screen, the total and the ignoring label, Roll again,
 * closing, and the picture files themselves. Each test sets up the main window through SetUp, then
 * creates a TResultsForm, which reads the main window's request when it is built. The expected
 * roll comes from NextRoll on that same request, called just before the window is created or Roll
 * again is clicked. init gives each test a fresh program and the same seed, and cleanup frees
 * every window so no test sees another's windows.
 */
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "ResultsLayout.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// The faces in die order, as the window placed them.
QList<TFaceImage *> Faces(TResultsForm *form)
{
    // Direct children only, so a TFaceImage nested inside another child widget of the group is not
    // counted; without the group the list is empty, and a size check then fails instead of
    // crashing.
    auto *group = form->findChild<QGroupBox *>(QStringLiteral("RollGroup"));
    return group ? group->findChildren<TFaceImage *>(Qt::FindDirectChildrenOnly)
                 : QList<TFaceImage *>();
}

QString TotalOf(TResultsForm *form)
{
    // The total as the label shows it, compared as text against QString::number of the expected
    // total.
    return form->findChild<QLabel *>(QStringLiteral("TotalText"))->text();
}

QString IgnoreLabelOf(TResultsForm *form)
{
    return form->findChild<QLabel *>(QStringLiteral("labIgnore"))->text();
}

// Alpha is forced to opaque so pixels that differ only in alpha count as one colour; the rectangle
// is inclusive, since QRect::bottom() and right() are the last row and column.
QSet<QRgb> ColoursIn(const QImage &image, const QRect &rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y) | 0xff000000u);
    return colours;
}

// Same inclusive rectangle and opaque comparison as ColoursIn, so the two agree on what counts as
// a colour.
int CountColour(const QImage &image, const QRect &rect, QRgb colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += (image.pixel(x, y) | 0xff000000u) == colour;
    return count;
}

} // namespace

// Each private slot is a Qt Test case, and a slot ending in _data supplies the rows its namesake
// fetches with QFETCH.
class TestResultsForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void closeButtonHasTheFocus();
    void captions_data();
    void captions();
    void facePositions_data();
    void facePositions();
    void faceShapes_data();
    void faceShapes();
    void faceColours_data();
    void faceColours();
    void totalAndIgnoringLabel_data();
    void totalAndIgnoringLabel();
    void typedIgnoringTextLabelsTheModeApplied();
    void rollAgainReplacesEveryFace();
    void windowKeepsItsOwnRequest();
    void closingFreesTheWindow_data();
    void closingFreesTheWindow();
    void closeAllRemovesEveryResultsWindow();
    void ctrlFDoesNothing();
    void pictureFiles_data();
    void pictureFiles();

private:
    void SetUp(const TSetUp &setUp);

    // The sound log StartTestProgram returns; SoundPlays reads it to count how many times a roll
    // sound played.
    std::shared_ptr<TSoundLog> FSound;
};

void TestResultsForm::init()
{
    FSound = StartTestProgram();
    // The same seed before every test, so each test's rolls do not depend on which tests ran
    // before it.
    RandomState = 12345;
}

void TestResultsForm::cleanup()
{
    // Results windows go first, then the deferred deletions that WA_DeleteOnClose windows queued,
    // and the main window last.
    qDeleteAll(OpenResultsWindows());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete MainForm;
    // Cleared so that a later test checking MainForm sees no dangling pointer from the previous
    // test.
    MainForm = nullptr;
}

void TestResultsForm::SetUp(const TSetUp &setUp)
{
    // TSetUp fields are used in the order sides, count, adjust, ignoring, as the brace lists in
    // the tests show.
    SetUpMainWindow(setUp.Sides, setUp.Count, setUp.Adjust, setUp.Ignoring);
    // Reading the request back proves the controls took the values before any window is built from
    // them.
    QCOMPARE(MainForm->ReadRollRequest().DiceSides, setUp.Sides);
    QCOMPARE(MainForm->ReadRollRequest().DiceCount, std::uint32_t(setUp.Count));
}

void TestResultsForm::windowLayout()
{
    auto *form = new TResultsForm;
    QVERIFY(form->isWindow());
    QCOMPARE(form->parentWidget(), nullptr);
    QVERIFY(form->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(form->property("Tag").toInt(), ResultsWindowTag);
    QCOMPARE(form->objectName(), QStringLiteral("ResultsForm"));
    // The position is checked before show, so it is the one the window is given, not one a window
    // manager chose.
    QCOMPARE(form->pos(), QPoint(39, 117));

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Fixed size, and the client area below the menu bar is 369 x 246.
    auto *menu = form->findChild<QMenuBar *>(QStringLiteral("ResultsMenu"));
    QVERIFY(menu);
    QCOMPARE(form->minimumSize(), form->maximumSize());
    // Compared after the window is exposed; the height is the 246-pixel client area plus whatever
    // height the menu bar has.
    QCOMPARE(form->size(), QSize(369, 246 + menu->height()));
    auto *group = form->findChild<QGroupBox *>(QStringLiteral("RollGroup"));
    // The group's place is measured from the window's top-left, so the menu bar height is added to
    // its 8-pixel top margin.
    QCOMPARE(group->mapTo(form, QPoint(0, 0)), QPoint(8, 8 + menu->height()));
    QCOMPARE(group->size(), QSize(353, 137));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // The pictures' holders stay hidden.
    QVERIFY(!form->findChild<TFaceImage *>(QStringLiteral("imaged4"))->isVisible());
    QVERIFY(!form->findChild<TFaceImage *>(QStringLiteral("imaged6"))->isVisible());

    auto *file = form->findChild<QMenu *>(QStringLiteral("FileMenu"));
    // The menu bar carries the File menu and nothing else, which is what ctrlFDoesNothing relies
    // on.
    QCOMPARE(menu->actions(), QList<QAction *> { file->menuAction() });
    QStringList items;
    for (QAction *action : file->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, (QStringList { "Close", "Close All", "-", "Exit" }));

    auto *rollAgain = form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));
    auto *close = form->findChild<QPushButton *>(QStringLiteral("CloseButton"));
    QCOMPARE(rollAgain->toolTip(), QStringLiteral("Reroll dice with same options"));
    QCOMPARE(close->toolTip(), QStringLiteral("Close this dice roll window"));
}

void TestResultsForm::closeButtonHasTheFocus()
{
    auto *form = new TResultsForm;
    form->show();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *close = form->findChild<QPushButton *>(QStringLiteral("CloseButton"));
    auto *rollAgain = form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));
    // Close starts with the focus, and two Tab presses come back to it, so the tab chain holds
    // just the two buttons.
    QCOMPARE(QApplication::focusWidget(), close);
    QTest::keyClick(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rollAgain);
    QTest::keyClick(form, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), close);
}

void TestResultsForm::captions_data()
{
    QTest::addColumn<uint>("sides");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("adjust");
    QTest::addColumn<QString>("caption");
    // A single die drops the count and an adjust of 0 drops the sign: 1, 6, 0 gives "Rolling d6",
    // 2, 20, 5 gives "Rolling 2xd20+5".
    QTest::newRow("1d6") << 6u << 1 << 0 << "Rolling d6";
    QTest::newRow("3d6") << 6u << 3 << 0 << "Rolling 3xd6";
    QTest::newRow("2d20+5") << 20u << 2 << 5 << "Rolling 2xd20+5";
    QTest::newRow("1d8+2") << 8u << 1 << 2 << "Rolling d8+2";
    QTest::newRow("30d100") << 100u << 30 << 0 << "Rolling 30xd100";
}

void TestResultsForm::captions()
{
    QFETCH(uint, sides);
    QFETCH(int, count);
    QFETCH(int, adjust);
    QFETCH(QString, caption);
    SetUp({ sides, count, adjust, 0 });
    auto *form = new TResultsForm;
    // The caption is already set by the constructor; the window is never shown here.
    QCOMPARE(form->windowTitle(), caption);
}

void TestResultsForm::facePositions_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("lastFace");
    // Faces step 35 pixels across and down from (5, 30): the tenth is at 5 + 9 × 35 = 320, the
    // eleventh wraps to (5, 65), and the thirtieth ends row 3 at (320, 100).
    QTest::newRow("1 die") << 1 << QPoint(5, 30);
    QTest::newRow("10 dice fill a row") << 10 << QPoint(320, 30);
    QTest::newRow("11th opens row 2") << 11 << QPoint(5, 65);
    QTest::newRow("30 dice") << 30 << QPoint(320, 100);
}

void TestResultsForm::facePositions()
{
    QFETCH(int, count);
    QFETCH(QPoint, lastFace);
    SetUp({ 6, count, 0, 0 });
    auto *form = new TResultsForm;
    const QList<TFaceImage *> faces = Faces(form);
    QCOMPARE(faces.size(), count);
    for (int i = 0; i < count; ++i) {
        const TFaceBounds b = FaceBounds(i, 30, 30);
        // Every face, not just the last, must sit where FaceBounds places index i.
        QCOMPARE(faces[i]->geometry(), QRect(b.Left, b.Top, b.Width, b.Height));
    }
    QCOMPARE(faces.last()->geometry(), QRect(lastFace, QSize(30, 30)));
    auto *group = form->findChild<QGroupBox *>(QStringLiteral("RollGroup"));
    // Even with thirty dice, the last face stays inside the group box.
    QVERIFY(group->rect().contains(faces.last()->geometry()));
}

void TestResultsForm::faceShapes_data()
{
    QTest::addColumn<uint>("sides");
    QTest::addColumn<bool>("square");
    // Only the d6 uses the square picture; every other die uses the triangle.
    for (uint sides : { 4u, 6u, 8u, 10u, 12u, 20u, 100u })
        QTest::addRow("d%u", sides) << sides << (sides == 6);
}

void TestResultsForm::faceShapes()
{
    QFETCH(uint, sides);
    QFETCH(bool, square);
    SetUp({ sides, 2, 0, 0 });
    auto *form = new TResultsForm;
    for (TFaceImage *face : Faces(form)) {
        const QImage &picture = face->Picture();
        QCOMPARE(picture.size(), QSize(30, 30));
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        // 16 colours for the square and 256 for the triangle, matching the 4-bit and 8-bit files
        // pictureFiles checks.
        QCOMPARE(picture.colorCount(), square ? 16 : 256);
        // Row 3, column 2 is inside the square but outside the triangle.
        const QRgb green = square ? qRgb(0, 128, 0) : qRgb(0, 153, 0);
        const QRgb grey = square ? qRgb(128, 128, 128) : qRgb(153, 153, 153);
        QCOMPARE(picture.pixel(2, 3), square ? green : grey);
        // Row 5, column 15 is inside both shapes, above the value.
        QCOMPARE(picture.pixel(15, 5), green);
        QVERIFY(face->Transparent());
    }
}

void TestResultsForm::faceColours_data()
{
    QTest::addColumn<uint>("sides");
    QTest::addColumn<QRgb>("green");
    QTest::newRow("d6 square") << 6u << qRgb(0, 128, 0);
    QTest::newRow("d20 triangle") << 20u << qRgb(0, 153, 0);
    QTest::newRow("d100 triangle") << 100u << qRgb(0, 153, 0);
}

// Three different values under "highest + lowest roll": the lowest and the
// highest are left out, the middle one counts. Grabbed from the window, a
// kept value is white on green and a left-out value lets the window's
// background through, with no other colour anywhere on a face.
void TestResultsForm::faceColours()
{
    QFETCH(uint, sides);
    QFETCH(QRgb, green);
    // Ignoring 3 is "highest + lowest roll", as the ignoring-label rows show.
    const TSetUp setUp { sides, 3, 0, 3 };
    SetUp(setUp);
    TRollResult roll;
    // Seeds are tried from 1 upward until the three values all differ, so exactly one die is kept;
    // RandomState is left at that seed for the window's own roll.
    for (RandomState = 1;; ++RandomState) {
        roll = NextRoll(setUp.Request());
        if (roll.Values[0] != roll.Values[1] && roll.Values[1] != roll.Values[2]
            && roll.Values[0] != roll.Values[2])
            break;
    }

    auto *form = new TResultsForm;
    // A background no face colour comes near, to see where it shows through.
    const QRgb windowColour = qRgb(200, 40, 160);
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, windowColour);
    form->setPalette(palette);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    auto *group = form->findChild<QGroupBox *>(QStringLiteral("RollGroup"));
    const QImage shot = group->grab().toImage();
    const QList<TFaceImage *> faces = Faces(form);
    QCOMPARE(faces.size(), 3);
    // The style may tint the inside of the group box: take the background
    // from the gap between the first two faces, and make sure it is the
    // window's colour and not one of the pictures' greys.
    const QRgb background
        = shot.pixel(faces[0]->geometry().right() + 3, faces[0]->y() + 15) | 0xff000000u;
    // Each channel may stray by less than 8 from the window colour, allowing for a style that
    // tints the group box slightly.
    QVERIFY(qAbs(qRed(background) - qRed(windowColour)) < 8);
    QVERIFY(qAbs(qGreen(background) - qGreen(windowColour)) < 8);
    QVERIFY(qAbs(qBlue(background) - qBlue(windowColour)) < 8);
    const QRgb white = qRgb(255, 255, 255);
    int keptFaces = 0;
    for (int i = 0; i < 3; ++i) {
        const QRect rect = faces[i]->geometry();
        for (const QPoint corner :
            { rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight() })
            QCOMPARE(shot.pixel(corner) | 0xff000000u, background);
        // (15, 5) is green in both pictures, as faceShapes checks.
        QCOMPARE(shot.pixel(rect.topLeft() + QPoint(15, 5)) | 0xff000000u, green);
        const QSet<QRgb> colours = ColoursIn(shot, rect);
        if (roll.LeftOut[i]) {
            // A left-out value adds no colour of its own: its figures show as window background,
            // so only background and green appear.
            QCOMPARE(colours, (QSet<QRgb> { background, green }));
            // The characters: background inside the green cell, near the
            // bottom where the value sits.
            const QRect cell(rect.left() + 8, rect.top() + 12, 14, 12);
            QVERIFY(CountColour(shot, cell, background) > 0);
        } else {
            ++keptFaces;
            QCOMPARE(colours, (QSet<QRgb> { background, green, white }));
        }
    }
    // With three distinct values and highest and lowest left out, exactly one face stays white.
    QCOMPARE(keptFaces, 1);
    QCOMPARE(TotalOf(form), QString::number(roll.Total));
}

void TestResultsForm::totalAndIgnoringLabel_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("adjust");
    QTest::addColumn<int>("ignoring");
    QTest::addColumn<QString>("label");
    // Ignoring indexes map as 0 none, 1 lowest, 2 highest, 3 highest and lowest; adjust varies so
    // the total is checked with and without an addition.
    QTest::newRow("one die") << 1 << 3 << 0 << "none";
    QTest::newRow("lowest") << 4 << 0 << 1 << "lowest roll";
    QTest::newRow("highest") << 4 << 2 << 2 << "highest roll";
    QTest::newRow("highest + lowest") << 5 << 1 << 3 << "highest + lowest roll";
}

void TestResultsForm::totalAndIgnoringLabel()
{
    QFETCH(int, count);
    QFETCH(int, adjust);
    QFETCH(int, ignoring);
    QFETCH(QString, label);
    const TSetUp setUp { 8, count, adjust, ignoring };
    SetUp(setUp);
    const TRollResult roll = NextRoll(setUp.Request());
    auto *form = new TResultsForm;
    QCOMPARE(IgnoreLabelOf(form), label);
    QCOMPARE(TotalOf(form), QString::number(roll.Total));
    auto *labIgnore = form->findChild<QLabel *>(QStringLiteral("labIgnore"));
    // The label is exactly as wide as its text needs.
    QCOMPARE(labIgnore->width(), labIgnore->sizeHint().width());
}

// Text typed into the selector that names no entry leaves nothing out; the
// label then says "none", whatever was typed.
void TestResultsForm::typedIgnoringTextLabelsTheModeApplied()
{
    const TSetUp setUp { 6, 3, 0, 1 };
    SetUp(setUp);
    auto *ignoring = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"));
    QVERIFY(ignoring && ignoring->isEditable());
    // Selecting all first makes the typed text replace the combo's current entry instead of adding
    // to it.
    ignoring->lineEdit()->selectAll();
    QTest::keyClicks(ignoring->lineEdit(), QStringLiteral("lowest"));
    const TRollRequest request = MainForm->ReadRollRequest();
    // "lowest" is not a whole entry's text, so the request carries -1, no ignoring mode.
    QCOMPARE(int(request.IgnoreMode), -1);

    const TRollResult roll = NextRoll(request);
    auto *form = new TResultsForm;
    QCOMPARE(IgnoreLabelOf(form), QStringLiteral("none"));
    // With no mode, no die is left out, even though the set-up chose lowest.
    QCOMPARE(roll.LeftOut, std::vector<bool>(3, false));
    // Adjust is 0 here, so the total is the plain sum of the three values.
    QCOMPARE(TotalOf(form), QString::number(roll.Values[0] + roll.Values[1] + roll.Values[2]));
}

void TestResultsForm::rollAgainReplacesEveryFace()
{
    const TSetUp setUp { 12, 7, 4, 2 };
    SetUp(setUp);
    auto *form = new TResultsForm;
    form->show();
    const QString caption = form->windowTitle();
    auto *group = form->findChild<QGroupBox *>(QStringLiteral("RollGroup"));
    // The group's child count is taken once, so each round can show that the new faces replace the
    // old ones exactly, with none left behind and none missing.
    const qsizetype children = group->children().size();
    auto *rollAgain = form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));

    for (int round = 0; round < 20; ++round) {
        const QList<TFaceImage *> before = Faces(form);
        // QPointer turns null when its face is deleted, which tells whether the old faces were
        // destroyed.
        QList<QPointer<TFaceImage>> old;
        for (TFaceImage *face : before)
            old << face;
        const int plays = SoundPlays(*FSound);
        const TRollResult roll = NextRoll(setUp.Request());

        QTest::mouseClick(rollAgain, Qt::LeftButton);

        for (const QPointer<TFaceImage> &face : old)
            QVERIFY(face.isNull());
        const QList<TFaceImage *> after = Faces(form);
        QCOMPARE(after.size(), 7);
        QCOMPARE(group->children().size(), children);
        for (int i = 0; i < after.size(); ++i) {
            const TFaceBounds b = FaceBounds(i, 30, 30);
            QCOMPARE(after[i]->geometry(), QRect(b.Left, b.Top, 30, 30));
            QVERIFY(after[i]->isVisible());
        }
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(TotalOf(form), QString::number(roll.Total));
        QCOMPARE(IgnoreLabelOf(form), QStringLiteral("highest roll"));
        // Each Roll again plays exactly one sound.
        QCOMPARE(SoundPlays(*FSound), plays + 1);
    }
}

// The main window's set-up changes after the window opened: its caption,
// label and every Roll again keep to its own request.
void TestResultsForm::windowKeepsItsOwnRequest()
{
    const TSetUp setUp { 8, 3, 2, 1 };
    SetUp(setUp);
    auto *form = new TResultsForm;
    // The main window changes after the first window is built, which must not touch that window.
    SetUp({ 20, 5, 7, 3 });

    // The prediction uses the first set-up's request, the one the window keeps.
    const TRollResult roll = NextRoll(setUp.Request());
    form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"))->click();
    QCOMPARE(form->windowTitle(), QStringLiteral("Rolling 3xd8+2"));
    QCOMPARE(IgnoreLabelOf(form), QStringLiteral("lowest roll"));
    QCOMPARE(Faces(form).size(), 3);
    QCOMPARE(TotalOf(form), QString::number(roll.Total));

    // And a window opened now takes the new set-up.
    auto *second = new TResultsForm;
    // A window built after the change reads the main window again and shows 5xd20+7.
    QCOMPARE(second->windowTitle(), QStringLiteral("Rolling 5xd20+7"));
    QCOMPARE(IgnoreLabelOf(second), QStringLiteral("highest + lowest roll"));
}

void TestResultsForm::closingFreesTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "button";
    QTest::newRow("File, Close") << "menu";
    QTest::newRow("title bar") << "window";
}

void TestResultsForm::closingFreesTheWindow()
{
    QFETCH(QString, how);
    SetUp({ 10, 30, 3, 3 });
    // A QPointer, because the window deletes itself on close and a plain pointer would dangle.
    QPointer<TResultsForm> form = new TResultsForm;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QList<QPointer<TFaceImage>> faces;
    for (TFaceImage *face : Faces(form))
        faces << face;
    // A second window, to show that closing one leaves the other registered.
    auto *other = new TResultsForm;
    other->show();

    if (how == "button")
        QTest::mouseClick(
            form->findChild<QPushButton *>(QStringLiteral("CloseButton")), Qt::LeftButton);
    else if (how == "menu")
        form->findChild<QAction *>(QStringLiteral("CloseMenuItem"))->trigger();
    else
        form->close();

    // The faces go at once, the window from the event loop.
    for (const QPointer<TFaceImage> &face : faces)
        QVERIFY(face.isNull());
    // Only after deferred deletions run is the closed window itself gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
    // The other window is the only one left among the open results windows.
    QCOMPARE(OpenResultsWindows(), QList<TResultsForm *> { other });
    // Closing a results window leaves the main window alive.
    QVERIFY(MainForm);
}

void TestResultsForm::closeAllRemovesEveryResultsWindow()
{
    SetUp({ 4, 30, 2, 3 });
    QList<QPointer<TResultsForm>> forms;
    for (int i = 0; i < 5; ++i) {
        forms << new TResultsForm;
        forms.last()->show();
    }
    // One window minimised, to show Close All reaches windows that are not on screen too.
    forms[3]->showMinimized();
    MainForm->show();

    // Close All from one window, the third, closes all five, that one included.
    forms[2]->findChild<QAction *>(QStringLiteral("CloseAllMenuItem"))->trigger();
    // Released, not yet destroyed: a close now must not free anything twice.
    forms[0]->close();
    forms[1]->findChild<QPushButton *>(QStringLiteral("RollAgainButton"))->click();
    // After this flush every window must be gone, whatever was done to them after Close All.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    for (const QPointer<TResultsForm> &form : forms)
        QVERIFY(form.isNull());
    QVERIFY(OpenResultsWindows().isEmpty());
    // Close All shuts results windows only; the main window stays shown.
    QVERIFY(MainForm->isVisible());
}

// Ctrl+F chooses the File item itself, which has no command: no menu opens.
void TestResultsForm::ctrlFDoesNothing()
{
    auto *form = new TResultsForm;
    form->show();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    const QString total = TotalOf(form);
    QTest::keyClick(form, Qt::Key_F, Qt::ControlModifier);
    // No popup opens, the window stays, and the total is unchanged, so no roll happened.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(form->isVisible());
    QCOMPARE(TotalOf(form), total);
}

void TestResultsForm::pictureFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::addColumn<QRgb>("background");
    QTest::addColumn<QRgb>("green");
    // First and last green column per row; -1 for background only.
    QTest::addColumn<QList<QPoint>>("spans");

    QList<QPoint> triangle;
    // Pairs of a row count and a span: 1 empty row, then spans widening by one column each side,
    // then 2 empty rows; the counts add up to 30 rows.
    const QList<std::pair<int, QPoint>> triangleRows { { 1, { -1, -1 } }, { 2, { 14, 15 } },
        { 1, { 13, 16 } }, { 2, { 12, 17 } }, { 2, { 11, 18 } }, { 2, { 10, 19 } },
        { 3, { 9, 20 } }, { 2, { 8, 21 } }, { 2, { 7, 22 } }, { 3, { 6, 23 } }, { 2, { 5, 24 } },
        { 2, { 4, 25 } }, { 2, { 3, 26 } }, { 2, { 2, 27 } }, { 2, { -1, -1 } } };
    for (const auto &[rows, span] : triangleRows)
        for (int i = 0; i < rows; ++i)
            triangle << span;
    QList<QPoint> square;
    // Rows 0–1 and 28–29 are background, rows 2 and 27 run from column 3 to 25 with the corners
    // cut, and the rows between run from 2 to 26.
    for (int row = 0; row < 30; ++row)
        square << (row < 2 || row > 27  ? QPoint(-1, -1)
                : row == 2 || row == 27 ? QPoint(3, 25)
                                        : QPoint(2, 26));

    QTest::newRow("d4") << ":/faces/d4.bmp" << 8 << qRgb(153, 153, 153) << qRgb(0, 153, 0)
                        << triangle;
    QTest::newRow("d6") << ":/faces/d6.bmp" << 4 << qRgb(128, 128, 128) << qRgb(0, 128, 0)
                        << square;
}

void TestResultsForm::pictureFiles()
{
    QFETCH(QString, file);
    QFETCH(int, bitsPerPixel);
    QFETCH(QRgb, background);
    QFETCH(QRgb, green);
    QFETCH(QList<QPoint>, spans);
    QCOMPARE(spans.size(), 30);

    delete new TResultsForm; // registers the pictures
    QFile bmp(file);
    QVERIFY(bmp.open(QIODevice::ReadOnly));
    const QByteArray bytes = bmp.readAll();
    QVERIFY(bytes.startsWith("BM"));
    // Offset 28 is the bits-per-pixel field of a BMP's info header, 8 for the d4 file and 4 for
    // the d6.
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(bitsPerPixel));

    const QImage picture(file);
    QCOMPARE(picture.size(), QSize(30, 30));
    // Both files load as Indexed8, the 4-bit one included.
    QCOMPARE(picture.format(), QImage::Format_Indexed8);
    QList<QRgb> table;
    if (bitsPerPixel == 8) {
        // 216 entries stepping each channel by 51, red slowest and blue fastest, then 40 black
        // entries fill the table to 256.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    table << qRgb(51 * r, 51 * g, 51 * b);
        for (int i = 0; i < 40; ++i)
            table << qRgb(0, 0, 0);
    } else {
        // The 4-bit file's 16 entries, in the order the picture's indexes use them.
        table = { qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0),
            qRgb(0, 0, 128), qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0),
            qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255) };
    }
    QCOMPARE(picture.colorTable(), table);

    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            // Spans are inclusive; a row marked (-1, -1) has no x with x ≤ -1, so every pixel in
            // it must be background.
            const bool inside = x >= spans[y].x() && x <= spans[y].y();
            if (picture.pixel(x, y) != (inside ? green : background))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
}

// The default test main with the platform's own screen, unlike the density test, which sets up its
// screen itself.
QTEST_MAIN(TestResultsForm)
#include "tst_resultsform.moc"

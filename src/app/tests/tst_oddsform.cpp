/*
 * Drives the odds windows through their keys, menu items, mouse, spin box and clipboard, and
 * checks what each shows. Each test opens windows through the main window, a results window or
 * ProgramWindows, then waits with OddsCame before reading any figure, because the odds arrive from
 * a worker. TOddsJob::HoldAll keeps that work from finishing, so the waiting panel, Cancel,
 * Escape, the time limit and closing can be seen mid-work; ReleaseAll lets it end. init seeds the
 * random state and empties the odds cache; cleanup releases held work, restores the wait times and
 * deletes every window, so no test sees another's state.
 */
#include "DiceExpression.h"
#include "HistoryFormSrc.h"
#include "OddsCache.h"
#include "OddsChart.h"
#include "OddsFormSrc.h"
#include "OddsJob.h"
#include "OddsWaitPanel.h"
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RunHistory.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Reads a named label's text. A missing label gives "(no Name)", so a comparison fails with a
// readable value instead of dereferencing a null pointer.
QString TextOf(QWidget *window, const char *name)
{
    auto *label = window->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

// The odds come from a thread of their own: a test that reads them waits
// for them first.
bool OddsCame(TOddsForm *odds)
{
    // qWaitFor spins the event loop until the form stops waiting or its default timeout runs out,
    // and returns false on timeout; callers wrap it in QVERIFY.
    return QTest::qWaitFor([odds] { return !odds->WaitingForOdds(); });
}

// The waiting panel, found by object name; the tests read its progress state and its status text.
TOddsWaitPanel *WaitPanelOf(TOddsForm *odds)
{
    return odds->findChild<TOddsWaitPanel *>(QStringLiteral("WaitPanel"));
}

// The form's Cancel button, looked up by its object name.
QPushButton *CancelOf(TOddsForm *odds)
{
    return odds->findChild<QPushButton *>(QStringLiteral("CancelButton"));
}

// The window says Text, the reason its odds are not worked out, in the
// chart, the note and every figure.
void CheckStoppedBecause(TOddsForm *odds, const QString &text)
{
    // A failing QVERIFY here returns from this helper only; QtTest still records the failure
    // against the running test.
    QVERIFY(!odds->WaitingForOdds());
    QVERIFY(odds->Odds().IsEmpty());
    QCOMPARE(TextOf(odds, "NoteText"), text);
    QCOMPARE(odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"))->accessibleName(), text);
    // The mean stands for all the figures; withoutOddsEverythingSaysWhy checks each of them.
    QCOMPARE(TextOf(odds, "MeanText"), QStringLiteral("No exact odds"));
    QVERIFY(!CancelOf(odds)->isVisible());
}

} // namespace

// QtTest runs each private slot as one test, calls init before it and cleanup after it, and feeds
// a slot from the slot of the same name ending in _data, one run per row.
class TestOddsForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlDFromTheMainWindowShowsTheSetUp();
    void ctrlDFromAResultsWindowMarksItsTotal();
    void oneWindowPerRequest();
    void clickingABarChoosesIt();
    void ctrlCCopiesTheWholeTable_data();
    void ctrlCCopiesTheWholeTable();
    void mainWindowKeysStayAsTheyWere_data();
    void mainWindowKeysStayAsTheyWere();
    void chanceTexts_data();
    void chanceTexts();
    void axisLabelsShowWhole_data();
    void axisLabelsShowWhole();
    void windowGrowsWithItsFont();
    void withoutOddsEverythingSaysWhy_data();
    void withoutOddsEverythingSaysWhy();
    void meanOfTheCountsAndTheTitleAsTyped();
    void totalsBeyondAnIntAreChosenInTheBox();
    void chartSpansAllButAMillionth();
    void waitingSaysSoThenShowsProgressAndCancel();
    void cancelStopsTheWork();
    void escapeCancelsThenCloses();
    void stopsAfterTheTimeLimit();
    void closingWhileWaitingDoesNotWait();
    void rolledTotalIsMarkedWhenTheOddsCome();
    void keptOddsShowAtOnce();

private:
    // Sound log from StartTestProgram; SoundPlays counts its plays, which shows whether a roll was
    // made.
    std::shared_ptr<TSoundLog> FSound;
};

void TestOddsForm::init()
{
    // Fresh program state for every test; the fixed seed makes each roll, and so each rolled
    // total, the same on every run.
    FSound = StartTestProgram();
    RandomState = 20240601u;
    // Each test waits for its own odds.
    RunOddsCache().Clear();
}

void TestOddsForm::cleanup()
{
    // Lets any held work end, so no worker outlives the windows deleted below.
    TOddsJob::ReleaseAll();
    // Puts back the default delay and time limit after stopsAfterTheTimeLimit shortens them.
    OddsWaitTimes() = TOddsWaitTimes();
    DestroyProgramWindows();
    // Windows are deleted later, not at once; flushing the deferred deletes here lets the check
    // below see them gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(ProgramWindows().OddsWindows().isEmpty());
}

void TestOddsForm::ctrlDFromTheMainWindowShowsTheSetUp()
{
    SetUpMainWindow(6, 4, 0, imLowest);
    Activate(MainForm);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);

    // One Ctrl+D gives exactly one odds window.
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
    TOddsForm *odds = ProgramWindows().OddsWindows().first();
    QTRY_VERIFY(odds->isVisible());
    QVERIFY(OddsCame(odds));
    // The title describes the main window's set-up: four d6, keeping all but the lowest.
    QCOMPARE(odds->windowTitle(), "Odds: Rolling 4xd6 ignoring lowest roll");
    QCOMPARE(TextOf(odds, "MeanText"), "12.2446");
    QCOMPARE(TextOf(odds, "DeviationText"), "2.84684");
    // Nothing was rolled: the most likely total is chosen.
    QVERIFY(TextOf(odds, "RolledText").isEmpty()
        || !odds->findChild<QLabel *>(QStringLiteral("RolledText"))->isVisible());
    // Total 13 is chosen because nothing was rolled. Its odds: 172 of 1296 ways, 172/1296 =
    // 13.2716%, 1296/172 = 7.535. At least 13 is 632/1296 and at most 13 is 836/1296; the two
    // overlap by exactly 13's 172.
    QCOMPARE(odds->ChosenTotal(), 13u);
    QCOMPARE(TextOf(odds, "ExactlyText"), "13.2716% (1 in 7.535)");
    QCOMPARE(TextOf(odds, "AtLeastText"), ChanceText(632.0L / 1296));
    QCOMPARE(TextOf(odds, "AtMostText"), ChanceText(836.0L / 1296));
    // No roll was made.
    QCOMPARE(SoundPlays(*FSound), 0);
    // No results window either, so Ctrl+D only shows odds.
    QVERIFY(OpenResultsWindows().isEmpty());
}

void TestOddsForm::ctrlDFromAResultsWindowMarksItsTotal()
{
    SetUpMainWindow(20, 3, 5, imHighestLowest);
    TResultsForm *form = RollFromMainWindow();
    QVERIFY(form);
    // Kept separately because the main window's set-up changes next, and the expected odds must
    // follow the rolled request.
    const TRollRequest request { 20, 3, 5, imHighestLowest };
    // Another set-up in the main window does not change the window's odds.
    SetUpMainWindow(4, 1, 0, 0);

    Activate(form);
    // Ctrl+D from a results window opens the odds of that window's own request.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
    TOddsForm *odds = ProgramWindows().OddsWindows().first();
    QCOMPARE(odds->windowTitle(), "Odds: Rolling 3xd20+5 ignoring highest + lowest roll");
    QVERIFY(OddsCame(odds));

    // The rolled total as the results window shows it; the odds window must choose and mark the
    // same number.
    const std::uint32_t total
        = form->findChild<QLabel *>(QStringLiteral("TotalText"))->text().toUInt();
    // Expected figures are worked out directly from the request and compared with what the window
    // shows.
    const TRollOdds expected = ComputeRollOdds(request);
    QCOMPARE(odds->ChosenTotal(), total);
    QCOMPARE(odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"))->Rolled(), total);
    QCOMPARE(TextOf(odds, "RolledText"), QString::number(total));
    QCOMPARE(TextOf(odds, "ExactlyText"), ChanceText(expected.Exactly(total)));
    QCOMPARE(TextOf(odds, "AtLeastText"), ChanceText(expected.AtLeast(total)));
    QCOMPARE(TextOf(odds, "AtMostText"), ChanceText(expected.AtMost(total)));
    QCOMPARE(TextOf(odds, "MeanText"), QString::number(double(expected.Mean), 'g', 6));
    // The spin box follows the chosen total.
    QCOMPARE(odds->findChild<QSpinBox *>(QStringLiteral("TotalSpin"))->value(), int(total));
    QCOMPARE(odds->Odds().MinTotal, 6u); // the middle die at least 1, plus 5
    QCOMPARE(odds->Odds().MaxTotal(), 45u); // three 20s leave two, plus 5

    // The context menu item does what the key does.
    form->findChild<QAction *>(QStringLiteral("OddsMenuItem"))->trigger();
    // Still one window: the menu item finds the window the key opened.
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
}

void TestOddsForm::oneWindowPerRequest()
{
    SetUpMainWindow(10, 2, 3, imNone);
    // Two rolls of the same request give two results windows with possibly different totals.
    TResultsForm *first = RollFromMainWindow();
    TResultsForm *second = RollFromMainWindow();
    const std::uint32_t secondTotal
        = second->findChild<QLabel *>(QStringLiteral("TotalText"))->text().toUInt();
    first->findChild<QAction *>(QStringLiteral("OddsMenuItem"))->trigger();
    second->findChild<QAction *>(QStringLiteral("OddsMenuItem"))->trigger();
    MainForm->findChild<QAction *>(QStringLiteral("OddsMenuItem"))->trigger();
    // Same request three times: one window, marked with the last roll shown.
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
    // The chosen total is the second results window's rolled total.
    QCOMPARE(ProgramWindows().OddsWindows().first()->ChosenTotal(), secondTotal);

    // One more to add makes a different request, so a second window opens.
    SetUpMainWindow(10, 2, 4, imNone);
    MainForm->findChild<QAction *>(QStringLiteral("OddsMenuItem"))->trigger();
    QCOMPARE(ProgramWindows().OddsWindows().size(), 2);

    // A closed window goes; the next Ctrl+D makes a new one.
    TOddsForm *closing = ProgramWindows().OddsWindows().first();
    closing->findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
    // The close is completed by a deferred delete; flushing it takes the window out of the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
}

void TestOddsForm::clickingABarChoosesIt()
{
    // Three d6, straight from ProgramWindows without a key; the odds range over totals 3 to 18.
    TOddsForm *odds = ProgramWindows().ShowRollOdds(TRollRequest { 6, 3, 0, imNone });
    QVERIFY(QTest::qWaitForWindowExposed(odds));
    QVERIFY(OddsCame(odds));
    auto *chart = odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"));
    // 10 and 11 both have 27 of 216 ways; the window takes 10.
    QCOMPARE(odds->ChosenTotal(), 10u);

    // The bar for total 5 must have been laid out; clicking its centre chooses 5.
    const QRectF bar = chart->BarColumn(5);
    QVERIFY(bar.isValid());
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, bar.center().toPoint());
    QCOMPARE(odds->ChosenTotal(), 5u);
    // Total 5 comes up 6 ways in 216; at most 5 adds 3 (1+1+1), 1 way, and 4, 3 ways, for 10.
    QCOMPARE(TextOf(odds, "ExactlyText"), ChanceText(6.0L / 216));
    QCOMPARE(TextOf(odds, "AtMostText"), ChanceText(10.0L / 216));
    QCOMPARE(odds->findChild<QSpinBox *>(QStringLiteral("TotalSpin"))->value(), 5);

    // Keys move the choice within the totals.
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Right);
    QCOMPARE(odds->ChosenTotal(), 6u);
    QTest::keyClick(chart, Qt::Key_End);
    // End jumps to the highest total, 18; Right at the end stays there.
    QCOMPARE(odds->ChosenTotal(), 18u);
    QTest::keyClick(chart, Qt::Key_Right);
    QCOMPARE(odds->ChosenTotal(), 18u);
    // At least 18 needs all three sixes: 1 way in 216.
    QCOMPARE(TextOf(odds, "AtLeastText"), ChanceText(1.0L / 216));
    QTest::keyClick(chart, Qt::Key_Home);
    QCOMPARE(odds->ChosenTotal(), 3u);
    // At least the lowest total is certain, so the text says so instead of a "1 in" figure.
    QCOMPARE(TextOf(odds, "AtLeastText"), "100% (certain)");

    // The spin box chooses too; left of the bars nothing changes.
    odds->findChild<QSpinBox *>(QStringLiteral("TotalSpin"))->setValue(12);
    // The chart follows a total set in the spin box.
    QCOMPARE(chart->Chosen(), 12u);
    // Two pixels in from the left edge is left of every bar; the click leaves 12 chosen.
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, QPoint(2, chart->height() / 2));
    QCOMPARE(odds->ChosenTotal(), 12u);
}

void TestOddsForm::ctrlCCopiesTheWholeTable_data()
{
    // Each row names the widget that has the focus when Ctrl+C is pressed.
    QTest::addColumn<QString>("focus");
    QTest::newRow("chart") << "OddsChart";
    QTest::newRow("total box") << "TotalSpin";
    QTest::newRow("copy button") << "CopyButton";
}

void TestOddsForm::ctrlCCopiesTheWholeTable()
{
    QFETCH(QString, focus);

    SetUpMainWindow(6, 3, 0, imHighestLowest);
    Activate(MainForm);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    TOddsForm *odds = ProgramWindows().OddsWindows().first();
    Activate(odds);
    // The copy must wait for the odds, or there is no table yet.
    QVERIFY(OddsCame(odds));
    auto *target = odds->findChild<QWidget *>(focus);
    target->setFocus();

    // Cleared first, so text left from an earlier copy cannot pass the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    // The clipboard holds exactly OddsTableText of the window's odds: a header line, then one
    // "total<tab>probability" line per total.
    QCOMPARE(text, OddsTableText(odds->Odds()));
    QVERIFY(text.startsWith(QStringLiteral("total\tprobability\n1\t0.0694444444444\n")));
    QVERIFY(text.endsWith(QStringLiteral("\n12\t0.00462962962963\n")));
    // The table's head and tail are checked, and no row for 7 appears.
    QVERIFY(!text.contains(QStringLiteral("\n7\t")));
}

void TestOddsForm::mainWindowKeysStayAsTheyWere_data()
{
    // Rows name the main window widget that has the focus.
    QTest::addColumn<QString>("focus");
    QTest::newRow("count") << "NumToRollSpin";
    QTest::newRow("ignoring") << "IgnoringCombo";
    QTest::newRow("roll") << "RollButton";
}

void TestOddsForm::mainWindowKeysStayAsTheyWere()
{
    QFETCH(QString, focus);

    SetUpMainWindow(8, 3, 2, imLowest);
    Activate(MainForm);
    auto *target = MainForm->findChild<QWidget *>(focus);
    target->setFocus();
    QWidget *focused = QApplication::focusWidget();
    // Kept to check that Ctrl+D leaves the selector's text unchanged.
    const QString ignoringText
        = MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"))->currentText();

    // Ctrl+H and Ctrl+D open their windows and change no set-up, whatever
    // has the focus, the ignoring selector's text field included.
    QTest::keyClick(focused, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(ProgramWindows().History());
    Activate(MainForm);
    // The history window took the activation; the focus is put back before the next key.
    target->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(ProgramWindows().OddsWindows().size(), 1);
    QCOMPARE(MainForm->findChild<QComboBox *>(QStringLiteral("IgnoringCombo"))->currentText(),
        ignoringText);
    // Ctrl+H and Ctrl+D roll nothing.
    QCOMPARE(OpenResultsWindows().size(), 0);

    // Enter still rolls from everywhere but Exit; Ctrl+F and Ctrl+O do nothing.
    Activate(MainForm);
    target->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    // Neither Ctrl+F nor Ctrl+O opened a results window.
    QCOMPARE(OpenResultsWindows().size(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(OpenResultsWindows().size(), 1);
    // The title shows the set-up was not changed by the keys before it: three d8 plus two.
    QCOMPARE(OpenResultsWindows().first()->windowTitle(), "Rolling 3xd8+2");
}

void TestOddsForm::chanceTexts_data()
{
    // Each row pairs a probability with the exact text ChanceText makes for it.
    QTest::addColumn<double>("probability");
    QTest::addColumn<QString>("text");
    // 0 and 1 take words instead of a "1 in" figure.
    QTest::newRow("impossible") << 0.0 << "0% (cannot come up)";
    QTest::newRow("certain") << 1.0 << "100% (certain)";
    QTest::newRow("one in six") << 1.0 / 6 << "16.6667% (1 in 6)";
    // The rows below a half carry "1 in N"; a half itself shows the percentage alone.
    QTest::newRow("a half") << 0.5 << "50%";
    // Just below 1 shows 99.9999%, never rounding up to the certain text.
    QTest::newRow("nearly certain") << 1 - 1e-12 << "99.9999%";
    // Very small chances switch the percentage and the "1 in" figure to exponent form.
    QTest::newRow("far tail") << 2.97e-57 << "2.97e-55% (1 in 3.367e+56)";
    QTest::newRow("one in a million") << 1e-6 << "0.0001% (1 in 1,000,000)";
    QTest::newRow("four d6 all sixes") << 1.0 / 1296 << "0.0771605% (1 in 1,296)";
    // The "1 in" figure keeps four significant digits: 123456.7 becomes 123,500, with thousands
    // separators; the percentage keeps six.
    QTest::newRow("rounded to four digits") << 1 / 123456.7 << "0.000810001% (1 in 123,500)";
}

void TestOddsForm::chanceTexts()
{
    QFETCH(double, probability);
    QFETCH(QString, text);
    QCOMPARE(ChanceText(probability), text);
}

void TestOddsForm::axisLabelsShowWhole_data()
{
    QTest::addColumn<int>("fontPixels");
    QTest::addColumn<bool>("smallest");
    // A desktop's usual 10 points at 96, 144 and 192 dots per inch, in the
    // chart at its first size and at the smallest it can be made.
    for (int pixels : { 13, 20, 27 }) {
        QTest::addRow("%d px, first size", pixels) << pixels << false;
        QTest::addRow("%d px, smallest", pixels) << pixels << true;
    }
}

// Thirty d100, whose totals run up to 3000: every label of the axis shows
// whole, the last one too, inside the chart. On the screen: the ink of the
// label line keeps off the chart's right edge.
void TestOddsForm::axisLabelsShowWhole()
{
    QFETCH(int, fontPixels);
    QFETCH(bool, smallest);

    // A lone chart, not in a window, so its size is only what is set here.
    TOddsChart chart;
    QFont font = chart.font();
    font.setPixelSize(fontPixels);
    chart.setFont(font);
    // Thirty d100, giving totals from 30 to 3000.
    chart.SetOdds(ComputeRollOdds({ 100, 30, 0, imNone }));
    // The chart is tried at its size hint and at its minimum size hint.
    chart.resize(smallest ? chart.minimumSizeHint() : chart.sizeHint());
    const QImage shot = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Alpha is forced to opaque on both sides, so only a change of colour counts as ink.
    const QRgb background = chart.palette().color(QPalette::Base).rgb() | 0xff000000u;

    // The labels' line: below the axis and its ticks, one line of the font
    // high; ink is anything not the chart's background.
    const QFontMetrics metrics(font);
    // Total 30 is the lowest, so its bar has a column; the bottom of that column is the axis line.
    const int axis = int(chart.BarColumn(30).bottom());
    const int top = axis + 4;
    // The label band must lie inside the chart, or the scan below would read outside the image.
    QVERIFY(top + metrics.height() <= chart.height());
    QList<int> inkColumns;
    // Column by column, the first inked pixel in the band records that column and moves on; the
    // last column recorded is the rightmost ink.
    for (int x = 0; x < shot.width(); ++x)
        for (int y = top; y < top + metrics.height(); ++y)
            if ((shot.pixel(x, y) | 0xff000000u) != background) {
                inkColumns.append(x);
                break;
            }
    QVERIFY(!inkColumns.isEmpty());
    // The rightmost ink must keep at least two pixels inside the right edge, or the last label is
    // cut off.
    QVERIFY2(inkColumns.last() < chart.width() - 2,
        qPrintable(QStringLiteral("ink at %1 of %2").arg(inkColumns.last()).arg(chart.width())));
}

// Laid out by its fonts: with a font half as large again, as at 144 dots
// per inch, the window opens half as large again, and the chart keeps
// room for its plot.
void TestOddsForm::windowGrowsWithItsFont()
{
    // Built with the application font as it is, for the base size.
    TOddsForm usual({ 6, 4, 0, imLowest }, {});
    const QSize usualSize = usual.size();
    const QFont original = QApplication::font();
    QFont font = original;
    const int pixels = QFontInfo(font).pixelSize();
    // Half as large again, as at 144 dots per inch instead of 96.
    font.setPixelSize(pixels * 3 / 2);
    // The application font is set before the second form is built, so its widgets take it, and put
    // back at once.
    QApplication::setFont(font);
    TOddsForm large({ 6, 4, 0, imLowest }, {});
    QApplication::setFont(original);
    // Each side must grow by at least 30 percent, short of the full 50 percent the font grew.
    QVERIFY2(large.width() >= usualSize.width() * 13 / 10
            && large.height() >= usualSize.height() * 13 / 10,
        qPrintable(QStringLiteral("%1x%2 against %3x%4")
                       .arg(large.width())
                       .arg(large.height())
                       .arg(usualSize.width())
                       .arg(usualSize.height())));
    large.show();
    QVERIFY(QTest::qWaitForWindowExposed(&large));
    QVERIFY(OddsCame(&large));
    auto *chart = large.findChild<TOddsChart *>(QStringLiteral("OddsChart"));
    QVERIFY(chart->height() >= chart->minimumSizeHint().height());
    // Room for twelve lines of the chart's font, beyond its minimum size hint.
    QVERIFY(chart->height() >= 12 * QFontMetrics(chart->font()).height());
}

void TestOddsForm::withoutOddsEverythingSaysWhy_data()
{
    QTest::addColumn<QString>("text");
    // Each row is an expression the window turns down as too large for exact odds.
    QTest::newRow("two wide tables") << "1000d100+1000d99";
    QTest::newRow("many exploding dice") << "900d100!";
    QTest::newRow("many sides") << "2d1000000";
}

void TestOddsForm::totalsBeyondAnIntAreChosenInTheBox()
{
    // Totals from 3000000001 to 3000000006: past what a spin box counts.
    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("1000000000+1000000000+1000000000+d6")).Expression);
    Activate(odds);
    QVERIFY(OddsCame(odds));
    auto *box = odds->findChild<QSpinBox *>(QStringLiteral("TotalSpin"));
    // The box shows 3000000001, the lowest total, though QSpinBox values stop at 2147483647; the
    // test reads the box's text, not its value.
    QCOMPARE(box->text(), QStringLiteral("3000000001"));
    QCOMPARE(odds->ChosenTotal(), std::int64_t(3000000001));

    box->setFocus();
    // Up steps one total, and at least 3000000002 is 5 of 6.
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->text(), QStringLiteral("3000000002"));
    QCOMPARE(odds->ChosenTotal(), std::int64_t(3000000002));
    QCOMPARE(TextOf(odds, "AtLeastText"), ChanceText(5.0L / 6));

    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("3000000006"));
    QCOMPARE(odds->ChosenTotal(), std::int64_t(3000000006));
    // A total outside the odds is never taken.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("3000000009"));
    QCOMPARE(odds->ChosenTotal(), std::int64_t(3000000006));

    // Choosing from code writes the total back into the box.
    odds->ChooseTotal(3000000004);
    QCOMPARE(box->text(), QStringLiteral("3000000004"));
}

void TestOddsForm::withoutOddsEverythingSaysWhy()
{
    QFETCH(QString, text);

    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(*ParseDiceExpression(text).Expression);
    Activate(odds);
    // OddsCame passes here too: a refused expression ends the waiting without odds.
    QVERIFY(OddsCame(odds));
    QVERIFY(odds->Odds().IsEmpty());
    const QString reason = TextOf(odds, "NoteText");
    QVERIFY2(reason.startsWith(QStringLiteral("Too large for exact odds: ")), qPrintable(reason));
    auto *chart = odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"));
    QCOMPARE(chart->accessibleName(), reason);
    // No total lies under any point of an empty chart.
    QVERIFY(!chart->TotalAt(chart->rect().center()));
    // Every figure says "No exact odds" and carries the reason as its accessible description.
    for (const char *field :
        { "MeanText", "DeviationText", "ExactlyText", "AtLeastText", "AtMostText" }) {
        auto *label = odds->findChild<QLabel *>(QString::fromLatin1(field));
        QCOMPARE(label->text(), QStringLiteral("No exact odds"));
        QCOMPARE(label->accessibleDescription(), reason);
    }
    // No table to copy: the keys leave the clipboard alone.
    QVERIFY(!odds->findChild<QPushButton *>(QStringLiteral("CopyButton"))->isEnabled());
    // A known text first, so the check can see that Ctrl+C wrote nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(odds, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

void TestOddsForm::meanOfTheCountsAndTheTitleAsTyped()
{
    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("4dF")).Expression);
    // The title is the expression as typed.
    QCOMPARE(odds->windowTitle(), QStringLiteral("Odds: 4dF"));
    QVERIFY(OddsCame(odds));
    QCOMPARE(TextOf(odds, "MeanText"), QStringLiteral("0"));
    // The same dice in other letters: the same window, its title kept.
    QCOMPARE(
        ProgramWindows().ShowExpressionOdds(*ParseDiceExpression(QStringLiteral("4DF")).Expression),
        odds);
    QCOMPARE(odds->windowTitle(), QStringLiteral("Odds: 4dF"));
}

// An exploding d6 can total 606, at a chance of 6^-101; the chart keeps to
// the totals that matter and says so, the table keeps them all.
void TestOddsForm::chartSpansAllButAMillionth()
{
    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("d6!")).Expression);
    Activate(odds);
    QVERIFY(OddsCame(odds));
    auto *chart = odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"));
    // The chart's first and last totals, ShownMin and ShownMax, are 1 and 49.
    QCOMPARE(chart->ShownMin(), 1);
    QCOMPARE(chart->ShownMax(), 49);
    // Adds the chances of every total the chart shows.
    long double shown = 0;
    for (std::int64_t total = 1; total <= 49; ++total)
        shown += odds->Odds().Exactly(total);
    // The totals shown leave at most a millionth of the chance outside.
    QVERIFY(1 - shown <= 1e-6L);
    // With 47's chance also left out, more than a millionth would lie outside.
    QVERIFY(1 - shown + odds->Odds().Exactly(47) > 1e-6L);
    QVERIFY(TextOf(odds, "NoteText")
                .contains(QStringLiteral("The chart shows the totals 1 to 49, which hold all but a "
                                         "millionth of the chance")));
    // The last bar fits inside the chart, and no column exists past 49.
    QVERIFY(chart->BarColumn(49).right() <= chart->width());
    QVERIFY(chart->BarColumn(50).isNull());
    // The copied table still runs to 606, the highest total.
    QVERIFY(OddsTableText(odds->Odds())
                .endsWith(QStringLiteral("\n606\t") + ProbabilityText(odds->Odds().Exactly(606))
                    + QLatin1Char('\n')));
    // Keys stay on the chart's totals; the total box reaches every one.
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_End);
    // End stops at the chart's last total, not the odds' last.
    QCOMPARE(odds->ChosenTotal(), 49);
    // Choosing from code reaches 606, past the chart, and the spin box follows.
    odds->ChooseTotal(606);
    QCOMPARE(odds->findChild<QSpinBox *>(QStringLiteral("TotalSpin"))->value(), 606);
}

// While the work is held, the window says it is working; after the delay
// it shows the progress and Cancel, and the odds when they come.
void TestOddsForm::waitingSaysSoThenShowsProgressAndCancel()
{
    // Holds the work so the window is seen while it waits.
    TOddsJob::HoldAll();
    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("3d6")).Expression);
    // Checked straight after opening: no event has run, so the delay before progress cannot have
    // passed.
    QVERIFY(odds->WaitingForOdds());
    TOddsWaitPanel *panel = WaitPanelOf(odds);
    auto *status = panel->findChild<QLabel *>(QStringLiteral("StatusText"));
    auto *progress = panel->findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    QCOMPARE(status->text(), QStringLiteral("Working out the odds…"));
    QCOMPARE(status->accessibleName(), status->text());
    QCOMPARE(progress->accessibleName(), QStringLiteral("Progress of the odds"));
    QCOMPARE(CancelOf(odds)->accessibleName(), QStringLiteral("Cancel"));
    // Not before the delay: no event has run yet.
    QVERIFY(!panel->ProgressShown());
    // isVisibleTo is used because the window itself may not be on screen yet.
    QVERIFY(!CancelOf(odds)->isVisibleTo(odds));
    // No table yet, so nothing to copy.
    QVERIFY(!odds->findChild<QPushButton *>(QStringLiteral("CopyButton"))->isEnabled());
    QVERIFY(!odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"))->isVisibleTo(odds));

    // Spins the event loop until the delay passes and the panel shows its progress.
    QVERIFY(QTest::qWaitFor([panel] { return panel->ProgressShown(); }));
    QVERIFY(progress->isVisible());
    QVERIFY(CancelOf(odds)->isVisible());
    QVERIFY(odds->WaitingForOdds());

    TOddsJob::ReleaseAll();
    // Released, 3d6 ends with mean 10.5 and chooses 10.
    QVERIFY(OddsCame(odds));
    QVERIFY(!panel->isVisible());
    QVERIFY(odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"))->isVisible());
    QCOMPARE(TextOf(odds, "MeanText"), QStringLiteral("10.5"));
    QCOMPARE(odds->ChosenTotal(), 10);
    QVERIFY(odds->findChild<QPushButton *>(QStringLiteral("CopyButton"))->isEnabled());
}

void TestOddsForm::cancelStopsTheWork()
{
    TOddsJob::HoldAll();
    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("2d6")).Expression);
    // Waits until the work has started and is held, so Cancel stops running work, not work still
    // to begin.
    QVERIFY(QTest::qWaitFor([] { return TOddsJob::Held() == 1; }));
    QVERIFY(QTest::qWaitFor([odds] { return WaitPanelOf(odds)->ProgressShown(); }));
    CancelOf(odds)->click();
    CheckStoppedBecause(odds, QStringLiteral("The odds are not worked out: they were cancelled."));
    // The held work sees the cancel and ends without working.
    QVERIFY(QTest::qWaitFor([] { return TOddsJob::Held() == 0; }));
    TOddsJob::ReleaseAll();
    // Gives any late result time to arrive; the odds stay empty, the window stays open, and
    // nothing was put in the cache.
    QTest::qWait(50);
    QVERIFY(odds->Odds().IsEmpty());
    QVERIFY(odds->isVisible());
    QVERIFY(RunOddsCache().Keys().empty());
}

void TestOddsForm::escapeCancelsThenCloses()
{
    TOddsJob::HoldAll();
    TOddsForm *odds = ProgramWindows().ShowRollOdds(TRollRequest { 6, 2, 0, imNone });
    Activate(odds);
    QVERIFY(QTest::qWaitFor([odds] { return WaitPanelOf(odds)->ProgressShown(); }));
    // Once progress shows, the focus is on Cancel.
    QCOMPARE(QApplication::focusWidget(), CancelOf(odds));
    // The first Escape cancels the work and leaves the window open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    CheckStoppedBecause(odds, QStringLiteral("The odds are not worked out: they were cancelled."));
    QVERIFY(odds->isVisible());

    const QPointer<TOddsForm> closing(odds);
    // The second Escape closes it; the QPointer goes null once the deferred delete runs.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!closing);
}

void TestOddsForm::stopsAfterTheTimeLimit()
{
    // The default limit is ten seconds.
    QCOMPARE(OddsTimeLimit, std::chrono::milliseconds(10000));
    // The work is held, so it can only end by the limit, shortened here.
    OddsWaitTimes().TimeLimit = std::chrono::milliseconds(50);
    TOddsJob::HoldAll();
    TOddsForm *odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("4d8")).Expression);
    // Ends by the 50 ms limit alone, since the work is held.
    QVERIFY(QTest::qWaitFor([odds] { return !odds->WaitingForOdds(); }));
    // The note gives the limit in seconds: 50 ms reads "0.05 seconds".
    CheckStoppedBecause(
        odds, QStringLiteral("The odds are not worked out: they took longer than 0.05 seconds."));
    // The held work sees the limit and ends without ReleaseAll.
    QVERIFY(QTest::qWaitFor([] { return TOddsJob::Held() == 0; }));
}

void TestOddsForm::closingWhileWaitingDoesNotWait()
{
    TOddsJob::HoldAll();
    // A QPointer, so the test can see the window destroyed.
    QPointer<TOddsForm> odds = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("5d6")).Expression);
    QVERIFY(QTest::qWaitFor([] { return TOddsJob::Held() == 1; }));
    // Gone at once, its work still held.
    odds->findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window is gone while its work is still held.
    QVERIFY(!odds);
    // The orphaned work then ends without ReleaseAll.
    QVERIFY(QTest::qWaitFor([] { return TOddsJob::Held() == 0; }));
}

void TestOddsForm::rolledTotalIsMarkedWhenTheOddsCome()
{
    TOddsJob::HoldAll();
    // Opened with a rolled total of 7 while the work is held.
    TOddsForm *odds = ProgramWindows().ShowRollOdds(TRollRequest { 6, 3, 0, imNone }, 7u);
    QVERIFY(odds->WaitingForOdds());
    // 7 is chosen at once, before there are odds.
    QCOMPARE(odds->ChosenTotal(), 7);
    TOddsJob::ReleaseAll();
    QVERIFY(OddsCame(odds));
    QCOMPARE(odds->ChosenTotal(), 7);
    QCOMPARE(odds->findChild<TOddsChart *>(QStringLiteral("OddsChart"))->Rolled(), 7);
    QCOMPARE(TextOf(odds, "RolledText"), QStringLiteral("7"));
    // After the odds come, 7 stays chosen and marked; three d6 make 7 in 15 of 216 ways.
    QCOMPARE(TextOf(odds, "ExactlyText"), ChanceText(15.0L / 216));
}

// Odds worked out once are kept: the window opened again shows them at
// once, with no work to wait for.
void TestOddsForm::keptOddsShowAtOnce()
{
    TOddsForm *first = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("2d10")).Expression);
    QVERIFY(OddsCame(first));
    // Closing the first window leaves its odds in the cache.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Any new work would now be held; Held() staying 0 shows none was started.
    TOddsJob::HoldAll();
    // "2D10" differs from "2d10" only in case and finds the kept odds.
    TOddsForm *again = ProgramWindows().ShowExpressionOdds(
        *ParseDiceExpression(QStringLiteral("2D10")).Expression);
    QVERIFY(!again->WaitingForOdds());
    // Two d10 have a mean of 11.
    QCOMPARE(TextOf(again, "MeanText"), QStringLiteral("11"));
    QCOMPARE(TOddsJob::Held(), 0);
}

PIPSCAST_TEST_MAIN(TestOddsForm)
#include "tst_oddsform.moc"

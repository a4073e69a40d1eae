/*
 * Drives the roll history window through the running program's windows and checks what it shows,
 * what its buttons, keys and menu items open, how it copies rows, and how it saves the run's
 * history to a CSV file on a separate thread. Each case starts a fresh program with an empty run
 * history and tears all windows down afterwards. Helpers in the anonymous namespace read labels
 * and files and wait for a save's SaveFinished signal. TSaveGate holds a save before it writes, so
 * the cases can roll, cancel or watch the progress bar while the save is still running.
 */
#include "DiceExpression.h"
#include "HistoryCsv.h"
#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "Pipscast1.h"
#include "RandomSource.h"
#include "ResultsFormSrc.h"
#include "RollLine.h"
#include "RunHistory.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString TotalOf(TResultsForm *form)
{
    // Assumes the results window has a "TotalText" label; a missing child would be dereferenced as
    // null.
    return form->findChild<QLabel *>(QStringLiteral("TotalText"))->text();
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened yields a fixed marker instead of empty bytes, so a compare with
    // expected contents still fails and shows why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Saves through the window and waits for the save to end.
TRollHistorySave::TOutcome SaveAndWait(const QString &fileName)
{
    // The spy is made before SaveToFile so that a finish signalled during the call itself is still
    // caught.
    QSignalSpy finished(ProgramWindows().History(), &THistoryForm::SaveFinished);
    // Both a refused start and no finish within a minute count as Failed, so callers compare
    // outcomes only.
    if (!ProgramWindows().History()->SaveToFile(fileName) || !finished.wait(60000))
        return TRollHistorySave::Failed;
    // The outcome is the first argument of the first SaveFinished emission.
    return finished.first().first().value<TRollHistorySave::TOutcome>();
}

// Holds the history window's saves before their first block until it is
// opened, so that a save runs for as long as a test needs on any machine.
// Opened when it goes, so that a failing test never leaves a save held.
class TSaveGate
{
public:
    // The callback runs on the thread that writes the save. It captures its own copy of the shared
    // state, so that state lives as long as the save holds the callback, even after the gate is
    // gone.
    explicit TSaveGate(THistoryForm *form)
        : FState(std::make_shared<TState>())
    {
        form->findChild<TRollHistorySave *>()->SetBeforeWrite(
            [state = FState](std::size_t) { state->Pass(); });
    }
    // Opening on destruction releases a writer still blocked in Pass when a case returns early
    // from a failed check.
    ~TSaveGate() { Open(); }
    TSaveGate(const TSaveGate &) = delete;
    TSaveGate &operator=(const TSaveGate &) = delete;

    // True once a save waits at the gate; false after a minute without.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(FState->Mutex);
        // With a predicate, wait_for returns the predicate's value, so a timeout gives false
        // unless Held was set at the last moment.
        return FState->Changed.wait_for(
            lock, std::chrono::minutes(1), [this] { return FState->Held; });
    }
    void Open()
    {
        const std::lock_guard<std::mutex> lock(FState->Mutex);
        // Opened is never reset, so every later Pass returns at once and the rest of the save
        // writes without stopping.
        FState->Opened = true;
        FState->Changed.notify_all();
    }

private:
    struct TState
    {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Held = false;
        bool Opened = false;

        // Marks the save as held and wakes WaitUntilHeld, then blocks the writing thread until
        // Open sets Opened.
        void Pass()
        {
            std::unique_lock<std::mutex> lock(Mutex);
            Held = true;
            Changed.notify_all();
            Changed.wait(lock, [this] { return Opened; });
        }
    };
    std::shared_ptr<TState> FState;
};

// Many rolls of 30 d100 straight into the run's history, before its window
// is made: more than one block of a save.
void AddManyRolls(int count)
{
    // In order: 100 sides, 30 dice, adjustment 7 and ignoring both highest and lowest, matching
    // the ",100,30,7,highest + lowest roll," text checked in the saved file.
    const TRollRequest request { 100, 30, 7, imHighestLowest };
    // Every die shows 42, so each row's line and total are identical and the saved file's last
    // line can be written out in full.
    const std::vector<std::uint32_t> values(30, 42);
    for (int i = 0; i < count; ++i)
        RunHistoryModel().Add(0, request, values);
}

} // namespace

class TestHistoryForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyRollJoinsNewestFirst();
    void ctrlHOpensOneWindowFromEveryWindow_data();
    void ctrlHOpensOneWindowFromEveryWindow();
    void contextMenusCarryTheItems();
    void rollAgainFromARow();
    void enterOnARowRollsAgain();
    void chosenRow_data();
    void chosenRow();
    void oddsOfARow();
    void ctrlCCopiesTheSelectedRows();
    void longRollIsShownWithinTheDisplayBound();
    void saveAsWritesTheFile();
    void saveAsFailureIsReportedOnce();
    void saveAsRefusalIsReportedOnce_data();
    void saveAsRefusalIsReportedOnce();
    void windowStaysResponsiveDuringALongSave();
    void cancelKeepsTheOldFile_data();
    void cancelKeepsTheOldFile();
    void closingHidesTheWindow();

private:
    QTableView *View() const;

    // Kept from StartTestProgram so cases can count sound plays with SoundPlays.
    std::shared_ptr<TSoundLog> FSound;
};

void TestHistoryForm::init()
{
    FSound = StartTestProgram();
    // The run history model outlives the windows, so it is emptied here or rows from an earlier
    // case would show.
    RunHistoryModel().Clear();
    // Every case starts from the same RandomState, so the results NextRoll predicts match the
    // rolls made.
    RandomState = 45907189u;
}

void TestHistoryForm::cleanup()
{
    DestroyProgramWindows();
    // Flushing deferred deletes lets a window destroyed with deleteLater actually go before
    // History() is checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ProgramWindows().History());
}

QTableView *TestHistoryForm::View() const
{
    // Null while no history window exists, so callers must open one first.
    return ProgramWindows().History()
        ? ProgramWindows().History()->findChild<QTableView *>(QStringLiteral("HistoryView"))
        : nullptr;
}

void TestHistoryForm::everyRollJoinsNewestFirst()
{
    SetUpMainWindow(20, 3, 5, imHighestLowest);
    const TRollRequest d20 = MainForm->ReadRollRequest();
    // Each expected result is taken just before the roll it stands for, in the same order the
    // rolls happen.
    const TRollResult first = NextRoll(d20);
    TResultsForm *form = RollFromMainWindow();
    QVERIFY(form);

    // The window is made after rolls and shows the rolls made before it.
    ProgramWindows().ShowRollHistory();
    QVERIFY(ProgramWindows().History());
    QCOMPARE(View()->model()->rowCount(), 1);

    const TRollResult second = NextRoll(d20);
    // Roll Again in the results window adds the second d20 row without touching the main window.
    form->findChild<QPushButton *>(QStringLiteral("RollAgainButton"))->click();
    SetUpMainWindow(6, 1, 2, 0);
    const TRollRequest d6 = MainForm->ReadRollRequest();
    const TRollResult third = NextRoll(d6);
    RollFromMainWindow();

    QAbstractItemModel *model = View()->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 2);
    // Rows run newest first: row 0 is the d6 roll made last, row 2 the first d20 roll.
    QCOMPARE(model->index(0, 1).data().toString(), RollLine(d6, third));
    QCOMPARE(model->index(1, 1).data().toString(), RollLine(d20, second));
    QCOMPARE(model->index(2, 1).data().toString(), RollLine(d20, first));
    // The line of a roll again carries the total its window shows.
    QVERIFY(model->index(1, 1).data().toString().endsWith(QStringLiteral(" = ") + TotalOf(form)));
    // Column 0 holds the roll's time as two-digit hours, minutes and seconds.
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY(time.match(model->index(0, 0).data().toString()).hasMatch());
    QCOMPARE(ProgramWindows().History()->findChild<QLabel *>(QStringLiteral("CountLabel"))->text(),
        "3 rolls");
}

void TestHistoryForm::ctrlHOpensOneWindowFromEveryWindow_data()
{
    QTest::addColumn<bool>("fromResults");
    QTest::newRow("main window") << false;
    QTest::newRow("results window") << true;
}

void TestHistoryForm::ctrlHOpensOneWindowFromEveryWindow()
{
    QFETCH(bool, fromResults);

    Activate(MainForm);
    TResultsForm *form = RollFromMainWindow();
    // The data row decides which window sends the first Ctrl+H; the second press below comes from
    // the other one.
    QWidget *window = fromResults ? static_cast<QWidget *>(form) : MainForm;
    Activate(window);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(ProgramWindows().History());
    QTRY_VERIFY(ProgramWindows().History()->isVisible());
    THistoryForm *first = ProgramWindows().History();
    QCOMPARE(View()->model()->rowCount(), 1);

    // Again from the other window: the same window, brought back.
    ProgramWindows().History()->showMinimized();
    QWidget *other = fromResults ? static_cast<QWidget *>(MainForm) : form;
    Activate(other);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(ProgramWindows().History(), first);
    QVERIFY(ProgramWindows().History()->isVisible());
    QVERIFY(!ProgramWindows().History()->isMinimized());
    int windows = 0;
    // Counts history windows among all top-level widgets, so a second hidden copy would also be
    // caught.
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<THistoryForm *>(widget) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestHistoryForm::contextMenusCarryTheItems()
{
    TResultsForm *form = RollFromMainWindow();
    for (QWidget *window : { static_cast<QWidget *>(MainForm), static_cast<QWidget *>(form) }) {
        // With ActionsContextMenu the window's action list is its context menu, so the items
        // checked below are what a right-click offers.
        QCOMPARE(window->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList items;
        for (QAction *action : window->actions())
            items << action->text() + QLatin1Char('|') + action->shortcut().toString();
        QVERIFY2(
            items.contains(QStringLiteral("Roll History...|Ctrl+H")), qPrintable(items.join(',')));
        QVERIFY2(items.contains(QStringLiteral("Odds...|Ctrl+D")), qPrintable(items.join(',')));
        for (QAction *action : window->actions())
            QCOMPARE(action->shortcutContext(), Qt::WindowShortcut);
    }
    // The items do what the keys do.
    MainForm->findChild<QAction *>(QStringLiteral("RollHistoryMenuItem"))->trigger();
    QVERIFY(ProgramWindows().History() && ProgramWindows().History()->isVisible());
}

void TestHistoryForm::rollAgainFromARow()
{
    SetUpMainWindow(12, 4, 3, imLowest);
    const TRollRequest d12 = MainForm->ReadRollRequest();
    RollFromMainWindow();
    SetUpMainWindow(100, 30, 0, imHighestLowest);
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    // One sound for each of the two rolls made from the main window.
    QCOMPARE(SoundPlays(*FSound), 2);

    // The older roll, the second row.
    View()->selectRow(1);
    auto *rollAgain
        = ProgramWindows().History()->findChild<QPushButton *>(QStringLiteral("RollAgainButton"));
    QVERIFY(rollAgain->isEnabled());
    const TRollResult expected = NextRoll(d12);
    // The new results window is found as the one absent from this list before the click.
    const QList<TResultsForm *> before = OpenResultsWindows();
    rollAgain->click();

    const QList<TResultsForm *> windows = OpenResultsWindows();
    QCOMPARE(windows.size(), before.size() + 1);
    TResultsForm *form = nullptr;
    for (TResultsForm *window : windows)
        if (!before.contains(window))
            form = window;
    QVERIFY(form);
    // The title comes from the d12 row, not from the d100 set-up still in the main window.
    QCOMPARE(form->windowTitle(), "Rolling 4xd12+3");
    // A creation roll like Roll's: the sound, the next draws, the window's
    // place, and a new row at the top.
    QCOMPARE(SoundPlays(*FSound), 3);
    QCOMPARE(TotalOf(form), QString::number(expected.Total));
    QCOMPARE(form->pos(), QPoint(39, 117));
    QCOMPARE(form->findChild<QLabel *>(QStringLiteral("labIgnore"))->text(), "lowest roll");
    QCOMPARE(View()->model()->rowCount(), 3);
    QCOMPARE(View()->model()->index(0, 1).data().toString(), RollLine(d12, expected));
    // The main window's set-up is not touched.
    QCOMPARE(MainForm->ReadRollRequest().DiceSides, 100u);

    // With no row selected there is nothing to roll again.
    View()->clearSelection();
    QVERIFY(!rollAgain->isEnabled());
}

void TestHistoryForm::enterOnARowRollsAgain()
{
    SetUpMainWindow(8, 2, 1, imHighest);
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    Activate(ProgramWindows().History());
    View()->setFocus();
    // Chosen outright: selectRow would toggle the row, already chosen at
    // opening, when the modifiers last seen still hold Ctrl.
    View()->selectionModel()->select(View()->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const qsizetype before = OpenResultsWindows().size();
    QTest::keyClick(View(), Qt::Key_Return);
    QCOMPARE(OpenResultsWindows().size(), before + 1);
}

void TestHistoryForm::chosenRow_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("chosen");

    // The model's rows are newest first: row 0 is the d10, row 1 the d8, row 2 the d6 and row 3
    // the d4. Here current row 3 is selected, so the d4 is chosen.
    QTest::newRow("the current row, selected") << QList<int> { 1, 3 } << 3 << 3;
    // Current row 2 is not among {3, 1}, so the topmost selected row, 1, is chosen: the d8.
    QTest::newRow("current row not selected: the top one selected")
        << QList<int> { 3, 1 } << 2 << 1;
    QTest::newRow("no current row: the top one selected") << QList<int> { 2, 0, 3 } << -1 << 0;
    // With no selection the row stays -1 even though a current row is set.
    QTest::newRow("nothing selected") << QList<int> {} << 2 << -1;
}

// Roll Again and Odds... take one row of a selection of several; the window
// hands the row's roll to its openers.
void TestHistoryForm::chosenRow()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, current);
    QFETCH(int, chosen);

    // Rolls of a d4, d6, d8 and d10, made in that order, each showing a
    // value of its own; the newest is the top row.
    const std::uint32_t sides[] = { 4, 6, 8, 10 };
    TRollHistoryModel model;
    for (std::uint32_t die : sides)
        model.Add(0, TRollRequest { die, 1, 0, imNone }, { die - 1 });

    QList<std::uint32_t> rolled;
    QList<std::pair<std::uint32_t, std::optional<std::uint32_t>>> odds;
    TWindowOpeners openers;
    // The openers only record what they are handed, so no results or odds window is made.
    openers.OpenResults = [&rolled](const TRollRequest &request) { rolled << request.DiceSides; };
    openers.ShowRollOdds
        = [&odds](const TRollRequest &request, std::optional<std::uint32_t> total) {
              odds << std::pair(request.DiceSides, total);
          };
    THistoryForm form(&model, openers);
    auto *view = form.findChild<QTableView *>(QStringLiteral("HistoryView"));
    QItemSelectionModel *selection = view->selectionModel();
    // NoUpdate moves the current index without selecting it, so selection and current row can
    // differ as the data row needs.
    selection->setCurrentIndex(
        current >= 0 ? model.index(current, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
    for (int row : selected)
        selection->select(
            model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Both actions are called even when nothing is chosen, to show that neither opens anything
    // then.
    form.RollAgainButtonClick();
    form.OddsMenuItemClick();
    if (chosen < 0) {
        QVERIFY(!form.findChild<QPushButton *>(QStringLiteral("RollAgainButton"))->isEnabled());
        QVERIFY(rolled.isEmpty());
        QVERIFY(odds.isEmpty());
        return;
    }
    // Rows are newest first, so row r holds sides[3 - r]; chosen 1 gives sides[2], the d8.
    const std::uint32_t die = sides[3 - chosen];
    QCOMPARE(rolled, QList<std::uint32_t> { die });
    QCOMPARE(odds.size(), 1);
    QCOMPARE(odds.first().first, die);
    // The odds receive the row's total to mark, here die - 1.
    QCOMPARE(odds.first().second, std::optional<std::uint32_t>(die - 1));
}

void TestHistoryForm::oddsOfARow()
{
    SetUpMainWindow(20, 2, 4, imHighest);
    TResultsForm *form = RollFromMainWindow();
    SetUpMainWindow(4, 1, 0, 0);
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    Activate(ProgramWindows().History());
    View()->setFocus();
    // Row 1 is the older 2xd20+4 roll, row 0 the d4.
    View()->selectRow(1);

    // Ctrl+D in the history: the odds of the chosen row, its total marked.
    QTest::keyClick(View(), Qt::Key_D, Qt::ControlModifier);
    const QList<TOddsForm *> odds = ProgramWindows().OddsWindows();
    QCOMPARE(odds.size(), 1);
    QCOMPARE(odds.first()->windowTitle(), "Odds: Rolling 2xd20+4 ignoring highest roll");
    // The marked total equals the one the d20 roll's results window shows.
    QCOMPARE(QString::number(odds.first()->ChosenTotal()), TotalOf(form));
}

void TestHistoryForm::ctrlCCopiesTheSelectedRows()
{
    SetUpMainWindow(6, 4, 0, imLowest);
    for (int i = 0; i < 3; ++i)
        RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    Activate(ProgramWindows().History());
    View()->setFocus();
    // Rows 0 and 2 are selected and row 1 is skipped, so the copy must take only the selected
    // rows.
    View()->selectionModel()->select(
        View()->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    View()->selectionModel()->select(
        View()->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Clearing first keeps text left over from an earlier copy from passing the compare.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(View(), Qt::Key_C, Qt::ControlModifier);
    // Selected rows' lines in row order, joined by newlines, with no newline after the last.
    const QString expected = View()->model()->index(0, 1).data().toString() + QLatin1Char('\n')
        + View()->model()->index(2, 1).data().toString();
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QVERIFY(expected.startsWith(QStringLiteral("Rolling 4xd6 ignoring lowest roll: ")));
}

void TestHistoryForm::longRollIsShownWithinTheDisplayBound()
{
    // A roll at the bound of an expression's dice: its row shows the first
    // and the last values about the mark, and the total; Copy takes them all.
    const QString text
        = QStringList(int(MaxExpressionDice / MaxTermDice), QString::number(MaxTermDice) + "d6")
              .join(QLatin1Char('+'));
    const TParsedExpression parsed = ParseDiceExpression(text);
    QVERIFY(parsed.IsValid());
    const TDiceExpression &expression = *parsed.Expression;
    const TExpressionRoll roll = RollExpression(expression);
    RunHistoryModel().AddExpression(expression, roll);
    ProgramWindows().ShowRollHistory();
    const QString whole = ExpressionRollLine(expression, roll);
    const QString shown = View()->model()->index(0, 1).data().toString();
    // The tooltip repeats the shortened text, not the whole line.
    QCOMPARE(View()->model()->index(0, 1).data(Qt::ToolTipRole).toString(), shown);
    const QString total = QStringLiteral(" = ") + QString::number(roll.Total);
    QVERIFY(shown.endsWith(total));
    // The values lie between the first ": " and the " = total" ending; splitting on ", " or "; "
    // separates them across terms.
    const QStringList values = shown.mid(shown.indexOf(QLatin1String(": ")) + 2)
                                   .chopped(total.size())
                                   .split(QRegularExpression(QStringLiteral("[,;] ")));
    // MaxShownValues values plus the ellipsis mark, which sits in the middle at index
    // MaxShownValues / 2.
    QCOMPARE(values.size(), TRollHistoryModel::MaxShownValues + 1);
    QCOMPARE(values.at(TRollHistoryModel::MaxShownValues / 2), QStringLiteral("\u2026"));
    const qsizetype mark = shown.indexOf(QChar(0x2026));
    // The text before and after the mark must be the start and the end of the whole line, so only
    // the middle is left out.
    QVERIFY(whole.startsWith(shown.left(mark)));
    QVERIFY(whole.endsWith(shown.mid(mark + 1)));
    // The view lays the row out at the width of what it shows.
    QVERIFY(static_cast<QAbstractItemView *>(View())->sizeHintForColumn(1)
        < View()->fontMetrics().horizontalAdvance(shown) + 64);

    View()->selectionModel()->select(View()->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QGuiApplication::clipboard()->clear();
    ProgramWindows().History()->CopyMenuItemClick();
    // Copy takes the whole line, not the shortened one.
    QCOMPARE(QGuiApplication::clipboard()->text(), whole);
}

void TestHistoryForm::saveAsWritesTheFile()
{
    SetUpMainWindow(20, 3, 5, imHighestLowest);
    RollFromMainWindow();
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("session.csv"));

    TModalAnswerer answerer;
    QCOMPARE(SaveAndWait(fileName), TRollHistorySave::Saved);
    // A successful save shows no message box.
    QVERIFY(answerer.Seen.isEmpty());

    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A header and two rows, each ending in a newline; splitting on '\n' leaves an empty fourth
    // element after the last newline.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), "time,sides,count,adjustment,ignoring,values,total,expression");
    // Oldest first: the first roll is the history's bottom row.
    const TRollRecordStore &history = RunHistoryModel().History();
    QCOMPARE(QString::fromUtf8(lines.at(1)),
        RollCsvLine(RollTimeText(history.Time(0)), history.Request(0), history.Result(0)));
    QVERIFY(lines.at(2).contains(",20,3,5,highest + lowest roll,"));
}

void TestHistoryForm::saveAsFailureIsReportedOnce()
{
    RollFromMainWindow();
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();

    // A folder where no new file can be made: the kernel's own for the
    // superuser, whom permissions do not stop; a read-only one otherwise.
    QTemporaryDir folder;
    QString fileName = QStringLiteral("/proc/pipscast-rolls.csv");
    if (geteuid() != 0) {
        fileName = folder.filePath(QStringLiteral("rolls.csv"));
        // Read and search without write leaves the owner unable to create a file in the folder.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    TModalAnswerer answerer;
    const TRollHistorySave::TOutcome outcome = SaveAndWait(fileName);
    // Write access is restored before any check, because a failing QCOMPARE returns at once and
    // QTemporaryDir could not remove a folder it cannot write.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(outcome, TRollHistorySave::Failed);
    QCOMPARE(answerer.Seen.size(), 1);
    const TModalAnswerer::TSeen box = answerer.Seen.first();
    QCOMPARE(box.Title, "Pipscast");
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QVERIFY2(box.Text.startsWith(
                 QStringLiteral("Cannot save the roll history to \"%1\": ").arg(fileName)),
        qPrintable(box.Text));
    // The prefix, the quotes and ": " take 36 characters besides the name, so this length needs a
    // reason of at least five characters, ending in a full stop.
    QVERIFY2(box.Text.size() > fileName.size() + 40 && box.Text.endsWith(QLatin1Char('.')),
        qPrintable(box.Text));
    // A failed save leaves no partial file behind.
    QVERIFY(!QFile::exists(fileName));
    // The history stays.
    QCOMPARE(View()->model()->rowCount(), 2);
}

void TestHistoryForm::saveAsRefusalIsReportedOnce_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("named pipe") << "pipe"
                                << "it is a named pipe (FIFO), not a regular file";
    QTest::newRow("name not UTF-8")
        << QStringLiteral("\uFFFD.csv")
        << "its name is not valid UTF-8 text, so it cannot be kept as it is; choose another name";
}

void TestHistoryForm::saveAsRefusalIsReportedOnce()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);

    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    QTemporaryDir folder;
    const QString fileName = folder.filePath(target);
    if (target == QLatin1String("pipe"))
        QCOMPARE(mkfifo(QFile::encodeName(fileName).constData(), 0644), 0);
    // The listing before the save includes the FIFO when there is one, so the later compare proves
    // nothing was added or removed.
    const QStringList before
        = QDir(folder.path())
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    TModalAnswerer answerer;
    QCOMPARE(SaveAndWait(fileName), TRollHistorySave::Failed);
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.first().Icon, QMessageBox::Critical);
    QCOMPARE(answerer.Seen.first().Text,
        QStringLiteral("Cannot save the roll history to \"%1\": %2.").arg(fileName, reason));
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        before);
    // The pipe stays a pipe and the other name is never created.
    QCOMPARE(QFileInfo(fileName).isFile(), false);
}

void TestHistoryForm::windowStaysResponsiveDuringALongSave()
{
    const int atSave = 20000;
    AddManyRolls(atSave);
    ProgramWindows().ShowRollHistory();
    auto *progress
        = ProgramWindows().History()->findChild<QProgressBar *>(QStringLiteral("SaveProgressBar"));
    auto *cancel
        = ProgramWindows().History()->findChild<QPushButton *>(QStringLiteral("CancelSaveButton"));
    auto *saveAs
        = ProgramWindows().History()->findChild<QPushButton *>(QStringLiteral("SaveAsButton"));
    QVERIFY(progress && cancel && saveAs);
    QVERIFY(!progress->isVisible() && !cancel->isVisible());
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    // Set before SaveToFile, so the first write of this save is held.
    TSaveGate gate(ProgramWindows().History());

    // What the event loop does meanwhile: timer ticks, and whether the
    // progress was shown (the held save outlasts the delay before it shows).
    int ticks = 0;
    bool progressShown = false;
    QTimer ticker;
    ticker.setInterval(5);
    // Runs only if the event loop keeps turning during the save; latching progressShown records a
    // moment when the bar and Cancel were visible together.
    connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        progressShown = progressShown || (progress->isVisible() && cancel->isVisible());
    });
    QSignalSpy finished(ProgramWindows().History(), &THistoryForm::SaveFinished);
    QVERIFY(ProgramWindows().History()->SaveToFile(fileName));
    ticker.start();
    // The save has only begun when the call returns: the thread writes it.
    QVERIFY(ProgramWindows().History()->IsSaving());
    // Save As is disabled while a save runs, so a second save cannot start.
    QVERIFY(!saveAs->isEnabled());
    QVERIFY(gate.WaitUntilHeld());
    // More than ten ticks of 5 ms shows the event loop turned while the writer was held.
    QTRY_VERIFY_WITH_TIMEOUT(progressShown && ticks > 10, 60000);

    // A roll made during the save joins the history and its table at once.
    SetUpMainWindow(6, 2, 1, imNone);
    RollFromMainWindow();
    // The new roll joins the table at once even though the writer still holds the older rows.
    QCOMPARE(View()->model()->rowCount(), atSave + 1);
    QVERIFY(View()->model()->index(0, 1).data().toString().startsWith(
        QStringLiteral("Rolling 2xd6+1: ")));
    QVERIFY(ProgramWindows().History()->IsSaving());
    QVERIFY(finished.isEmpty());

    // Released here, the writer finishes the remaining blocks.
    gate.Open();
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.first().first().value<TRollHistorySave::TOutcome>(), TRollHistorySave::Saved);
    // Both the bar and Cancel hide again once the save ends.
    QVERIFY(!progress->isVisible() && !cancel->isVisible());
    QVERIFY(saveAs->isEnabled());

    // The file holds the rolls of the moment Save was chosen, not the new one.
    const QByteArray saved = ReadAll(fileName);
    // One header line plus one line per roll present when Save was chosen, the roll made during
    // the save not counted.
    QCOMPARE(saved.count('\n'), 1 + atSave);
    // All dice alike: the first is the one left out.
    QVERIFY(saved.endsWith(
        ",100,30,7,highest + lowest roll,[42] " + QByteArray("42 ").repeated(28) + "42,1225,\n"));
    QVERIFY(!saved.contains(",6,2,1,none,"));
}

void TestHistoryForm::cancelKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("withButton");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("Cancel button, old file") << true << true;
    QTest::newRow("Cancel button, no file yet") << true << false;
    // What Escape calls while a save runs, before the button shows.
    QTest::newRow("cancel at once, old file") << false << true;
}

void TestHistoryForm::cancelKeepsTheOldFile()
{
    QFETCH(bool, withButton);
    QFETCH(bool, oldFile);

    AddManyRolls(20000);
    ProgramWindows().ShowRollHistory();
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("rolls.csv"));
    // Every byte value, so that any change shows.
    QByteArray old;
    // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps, so the 4096 bytes
    // hold each value 16 times.
    for (int i = 0; i < 4096; ++i)
        old.append(char(i * 7));
    if (oldFile) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }

    TModalAnswerer answerer;
    TSaveGate gate(ProgramWindows().History());
    QSignalSpy finished(ProgramWindows().History(), &THistoryForm::SaveFinished);
    QVERIFY(ProgramWindows().History()->SaveToFile(fileName));
    if (withButton) {
        // Held, the save outlasts the delay after which Cancel shows.
        QVERIFY(gate.WaitUntilHeld());
        auto *cancel = ProgramWindows().History()->findChild<QPushButton *>(
            QStringLiteral("CancelSaveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(cancel->isVisible(), 60000);
        QVERIFY(ProgramWindows().History()->IsSaving());
        cancel->click();
    } else {
        // Called straight after SaveToFile, before the gate has held anything; the gate is still
        // opened below so the writer is not left blocked.
        ProgramWindows().History()->CancelSave();
    }
    gate.Open();
    QVERIFY(finished.wait(60000));
    QCOMPARE(
        finished.first().first().value<TRollHistorySave::TOutcome>(), TRollHistorySave::Cancelled);
    // No box for a save the user stopped, the old file byte for byte, and
    // nothing else left in the folder.
    QVERIFY(answerer.Seen.isEmpty());
    if (oldFile)
        QCOMPARE(ReadAll(fileName), old);
    // Only the old file, or nothing, may remain: no half-written file survives a cancel.
    QCOMPARE(QDir(folder.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        oldFile ? QStringList { QStringLiteral("rolls.csv") } : QStringList());
    // Save As is enabled again after the cancel, so the user can retry.
    QVERIFY(ProgramWindows()
                .History()
                ->findChild<QPushButton *>(QStringLiteral("SaveAsButton"))
                ->isEnabled());
}

void TestHistoryForm::closingHidesTheWindow()
{
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    THistoryForm *form = ProgramWindows().History();
    form->findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
    // Close only hides; the window object lives on.
    QVERIFY(!form->isVisible());
    // Flushing deferred deletes proves no pending deleteLater removes the hidden window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(ProgramWindows().History(), form);
    RollFromMainWindow();
    ProgramWindows().ShowRollHistory();
    // Opening again reuses the hidden window, which has kept up with the roll made while hidden.
    QCOMPARE(ProgramWindows().History(), form);
    QCOMPARE(View()->model()->rowCount(), 2);
}

PIPSCAST_TEST_MAIN(TestHistoryForm)
#include "tst_historyform.moc"

/*
 * The statistics window. It feeds the roll history model's rolls into a TRunStatistics, then shows
 * several things: each kind of die with its fairness verdict, the chosen kind's face chart and
 * test wording, the run's luck, its luckiest and unluckiest roll, and the percentile chart. Model
 * changes reach Refresh through HistoryChanged and a single-shot timer that spaces redraws;
 * Refresh also runs on showing and before copying. Refresh rebuilds the kind list under a signal
 * blocker, then calls ShowKind and ShowLuck, which the views' current-item signals also reach. The
 * Odds command opens through the openers held by the window kit.
 */
#include "StatisticsFormSrc.h"

#include "RunStatistics.h"
#include "WindowKit.h"
#include "ui_StatisticsFormSrc.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTimer>

#include <cmath>

namespace {

// Column indexes of ExtremesView, in the order of its header labels.
enum TExtremesColumn { ecWhich, ecRoll, ecTotal, ecPercentile };

// In percent, one decimal, more where one would round a rare roll to 0 or
// 100 and make it look impossible or certain.
QString PercentileText(double Percentile)
{
    const double percent = Percentile * 100;
    int decimals = 1;
    // Adds decimals while rounding would show 0 or 100, up to 6. For 0.0004: 0.4 rounds to 0, so
    // two decimals give "0.04". For 0.99996: 1000 and then 10000 reach the limit, so three
    // decimals give "99.996". Exactly 0 or 100 keep one decimal.
    while (decimals < 6 && percent > 0 && percent < 100
        && (std::round(percent * std::pow(10, decimals)) <= 0
            || std::round(percent * std::pow(10, decimals)) >= 100 * std::pow(10, decimals)))
        ++decimals;
    return QString::number(percent, 'f', decimals);
}

QString CountText(std::uint64_t Count, const QString &One, const QString &Many)
{
    // Any count but 1, zero included, takes the plural.
    return QString::number(Count) + QLatin1Char(' ') + (Count == 1 ? One : Many);
}

} // namespace

TStatisticsForm::TStatisticsForm(
    TRollHistoryModel *Model, TRunStatistics *Statistics, TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TStatisticsForm)
    , FModel(Model)
    , FStatistics(Statistics)
{
    ui->setupUi(this);
    // Escape closes, as in a dialog; the context menus list it as Close.
    // Ctrl+L, Ctrl+R and Ctrl+H work here as in every other window of the
    // run.
    FKit = new TWindowKit(this, std::move(Openers),
        TWindowKit::RollHistoryKey | TWindowKit::RollExpressionKey | TWindowKit::StatisticsKey);

    ui->KindView->setHeaderLabels(
        { QStringLiteral("Die"), QStringLiteral("Dice"), QStringLiteral("Fair?") });
    ui->ExtremesView->setHeaderLabels({ QString(), QStringLiteral("Roll"), QStringLiteral("Total"),
        QStringLiteral("Percentile") });
    for (QTreeWidget *view : { ui->KindView, ui->ExtremesView }) {
        view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        view->header()->setStretchLastSection(false);
    }
    // The fairness column and the roll's caption column take the spare width; the others fit their
    // contents.
    ui->KindView->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    ui->ExtremesView->header()->setSectionResizeMode(ecRoll, QHeaderView::Stretch);
    // The chart keeps only this pointer, so Statistics must outlive the window.
    ui->PercentileChart->SetStatistics(FStatistics);
    ui->CloseButton->setAccessibleName(QStringLiteral("Close"));
    ui->CopyButton->setAccessibleName(QStringLiteral("Copy"));

    // Ctrl+C copies the figures wherever the focus is.
    QAction *closeMenuItem = ui->CloseMenuItem;
    addAction(ui->CopyMenuItem);
    addAction(closeMenuItem);
    addAction(ui->RollExpressionMenuItem);
    // The window's own context menu offers Copy, Close and the roll-expression command.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // The luckiest and the unluckiest roll open their odds from their own
    // context menu too.
    ui->ExtremesView->addAction(ui->OddsMenuItem);
    ui->ExtremesView->addAction(ui->CopyMenuItem);
    ui->ExtremesView->addAction(closeMenuItem);
    // Child views with their own action menus show these instead of the window's. The extremes
    // list adds Odds; the other views get only Copy and Close.
    ui->ExtremesView->setContextMenuPolicy(Qt::ActionsContextMenu);
    const QList<QWidget *> others { ui->KindView, ui->FaceChart, ui->PercentileChart };
    for (QWidget *widget : others) {
        widget->addAction(ui->CopyMenuItem);
        widget->addAction(closeMenuItem);
        widget->setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    connect(ui->CopyMenuItem, &QAction::triggered, this, &TStatisticsForm::CopyMenuItemClick);
    // Odds acts on whichever extremes row is current.
    connect(ui->OddsMenuItem, &QAction::triggered, this,
        [this] { ExtremesViewActivate(ui->ExtremesView->currentIndex().row()); });
    connect(ui->CopyButton, &QPushButton::clicked, this, &TStatisticsForm::CopyMenuItemClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TStatisticsForm::CloseButtonClick);
    connect(ui->KindView, &QTreeWidget::currentItemChanged, this,
        &TStatisticsForm::KindViewCurrentChange);
    connect(ui->ExtremesView, &QTreeWidget::currentItemChanged, this,
        &TStatisticsForm::ExtremesViewCurrentChange);
    // Enter or a double click on a roll opens its odds.
    connect(ui->ExtremesView, &QAbstractItemView::activated, this,
        [this](const QModelIndex &index) { ExtremesViewActivate(index.row()); });
    // Only added rows and a reset reach the statistics; other model changes are not listened to.
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TStatisticsForm::HistoryChanged);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TStatisticsForm::HistoryChanged);
    // Odds that come late change the luck of rolls already shown.
    WhenStatisticsOddsArrive(this, [this] { HistoryChanged(); });
    FRedrawTimer.setSingleShot(true);
    // The timer redraws only a visible window; a hidden one catches up in showEvent.
    connect(&FRedrawTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            Refresh();
    });

    // Filled in before the resize, so sizeHint reflects the contents.
    Refresh();
    // Wide enough for a long set-up's caption beside the charts, in
    // whatever font.
    resize(std::max(width(), fontMetrics().averageCharWidth() * 170), sizeHint().height());
    ui->KindView->setFocus();
    FKit->Settle();
}

TStatisticsForm::~TStatisticsForm()
{
    delete ui;
}

void TStatisticsForm::showEvent(QShowEvent *event)
{
    // Hidden, the window lets the rolls wait; shown, it takes them in.
    Refresh();
    QWidget::showEvent(event);
}

void TStatisticsForm::HistoryChanged()
{
    // The first roll after a quiet spell shows at once, once the event loop
    // is free again; rolls that follow it closely are taken in together
    // when the interval since the last redraw is over, so that a fast run
    // of rolls is not slowed by redrawing the window for every one.
    if (FRedrawTimer.isActive() || !isVisible())
        return;
    // A window never redrawn counts the whole interval as passed. With an interval of 200 ms, say:
    // a redraw 50 ms ago sets the timer to 150 ms, and one 300 ms ago sets it to 0, which runs on
    // the event loop's next turn.
    const auto since = std::chrono::milliseconds(
        FSinceRedraw.isValid() ? FSinceRedraw.elapsed() : FRedrawInterval.count());
    FRedrawTimer.start(std::max(std::chrono::milliseconds(0), FRedrawInterval - since));
}

void TStatisticsForm::Refresh()
{
    FRedrawTimer.stop();
    // Every Refresh, not just the timer's, restarts the spacing between redraws.
    FSinceRedraw.start();
    // Brings the statistics up to the model's history before anything below reads them.
    FStatistics->CatchUp(FModel->History());
    ui->CountLabel->setText(FStatistics->Size() == 0
            ? QStringLiteral("No rolls yet")
            : CountText(FStatistics->Size(), QStringLiteral("roll"), QStringLiteral("rolls")));

    // The kinds of dice, the chosen one kept.
    const std::int32_t chosen = ChosenKind();
    const std::vector<const TFaceTable *> tables = FStatistics->FaceTables();
    {
        // Without the blocker, rows rewritten or removed here could run ShowKind partway through
        // the rebuild. Existing rows are reused in place, extra ones are deleted from the end, and
        // new ones are appended, in FaceTables order.
        const QSignalBlocker blocker(ui->KindView);
        while (ui->KindView->topLevelItemCount() > int(tables.size()))
            delete ui->KindView->takeTopLevelItem(ui->KindView->topLevelItemCount() - 1);
        for (std::size_t i = 0; i < tables.size(); ++i) {
            QTreeWidgetItem *item = ui->KindView->topLevelItem(int(i));
            if (!item)
                item = new QTreeWidgetItem(ui->KindView);
            const TFaceTable &table = *tables[i];
            const TFairnessTest test = table.Test();
            item->setData(0, Qt::UserRole, table.Kind);
            item->setText(0, DieKindName(table.Kind));
            item->setText(1, QString::number(table.Dice));
            item->setText(
                2, test.TooFew ? QStringLiteral("Too few dice to tell") : FairnessWords(test.P));
        }
    }
    // Falls back to the first kind when the earlier choice is gone. This runs outside the blocker,
    // so a change of current item reaches ShowKind. The explicit call after it covers a current
    // item that did not change.
    if (!ChooseKind(chosen) && !tables.empty())
        ChooseKind(tables.front()->Kind);
    ShowKind();
    ShowLuck();
}

bool TStatisticsForm::ChooseKind(std::int32_t Kind)
{
    for (int i = 0; i < ui->KindView->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->KindView->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == Kind) {
            // Setting the same item again would send a needless change signal.
            if (ui->KindView->currentItem() != item)
                ui->KindView->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

std::int32_t TStatisticsForm::ChosenKind() const
{
    const QTreeWidgetItem *item = ui->KindView->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

void TStatisticsForm::KindViewCurrentChange()
{
    ShowKind();
}

void TStatisticsForm::ShowKind()
{
    // With no current row, or a null table for the chosen kind, the chart is cleared and the
    // message shows.
    const TFaceTable *table
        = ui->KindView->currentItem() ? FStatistics->FaceTable(ChosenKind()) : nullptr;
    ui->FaceChart->SetTable(table);
    if (!table) {
        ui->FairnessLabel->setText(QStringLiteral("No dice rolled yet."));
        ui->FaceChart->setAccessibleDescription(QString());
        return;
    }

    const QString name = DieKindName(table->Kind);
    const TFairnessTest test = table->Test();
    // The die's name serves for one die and for many.
    QString words = CountText(table->Dice, name, name) + QStringLiteral(". ");
    if (test.TooFew) {
        // The test needs MinExpectedPerFace dice per face. Were it 5, a six-faced die would need
        // 30.
        const double needed = MinExpectedPerFace * double(table->Counts.size());
        words
            += QStringLiteral("Too few to tell: the test needs at least %1 dice, %2 on every "
                              "face of a fair die.")
                   .arg(QString::number(needed, 'f', 0), StatisticsNumberText(MinExpectedPerFace));
    } else {
        words += QStringLiteral("Pearson's chi-squared %1 with %2 degrees of freedom. %3.")
                     .arg(QString::number(test.ChiSquared, 'f', 2))
                     .arg(test.DegreesOfFreedom)
                     .arg(FairnessWords(test.P));
    }
    ui->FairnessLabel->setText(words);

    // What the bars show, for a screen reader.
    QStringList faces;
    // One "face: count" pair per face; the fair level is rounded to one decimal, as on the chart's
    // label.
    for (std::size_t i = 0; i < table->Counts.size(); ++i)
        faces.append(QStringLiteral("%1: %2").arg(table->FirstFace + int(i)).arg(table->Counts[i]));
    ui->FaceChart->setAccessibleDescription(name + QStringLiteral(" faces, fair ")
        + StatisticsNumberText(std::round(table->Expected() * 10) / 10) + QStringLiteral(" each; ")
        + faces.join(QStringLiteral(", ")));
}

void TStatisticsForm::ShowLuck()
{
    const TLuckTest luck = FStatistics->Luck();
    // Rolls without exact odds are counted apart from those the luck test used, and are reported
    // at the end.
    const std::size_t without = FStatistics->Size() - luck.Rolls;
    QString words;
    if (luck.Rolls == 0) {
        words = QStringLiteral("No rolls with exact odds yet.");
    } else {
        words = QStringLiteral("Mean percentile %1 over %2.")
                    .arg(PercentileText(luck.Mean),
                        CountText(luck.Rolls, QStringLiteral("roll"), QStringLiteral("rolls")));
        // Checked in order: first whether any roll could vary, then whether enough rolls are
        // counted, and only then the z score.
        if (!luck.Possible)
            words += QStringLiteral(" Every roll so far could come out one way only.");
        else if (luck.TooFew)
            words += QStringLiteral(" Too few to tell: the test needs at least %1 rolls with "
                                    "exact odds.")
                         .arg(MinLuckRolls);
        else
            words += QStringLiteral(" z = %1. %2.")
                         .arg(QString::number(luck.Z, 'f', 2), FairnessWords(luck.P));
    }
    if (without > 0)
        words += QStringLiteral(" %1 without exact odds left out.")
                     .arg(CountText(without, QStringLiteral("roll"), QStringLiteral("rolls")));
    ui->LuckLabel->setText(words);

    // The luckiest and the unluckiest roll; the row chosen stays chosen.
    const int current = ui->ExtremesView->currentIndex().row();
    const std::optional<std::size_t> extremes[]
        = { FStatistics->Luckiest(), FStatistics->Unluckiest() };
    const QString which[] = { QStringLiteral("Luckiest"), QStringLiteral("Unluckiest") };
    if (!extremes[0]) {
        ui->ExtremesView->clear();
    } else {
        for (int row = 0; row < 2; ++row) {
            QTreeWidgetItem *item = ui->ExtremesView->topLevelItem(row);
            if (!item)
                item = new QTreeWidgetItem(ui->ExtremesView);
            const TRunStatistics::TRoll &roll = FStatistics->Rolls()[*extremes[row]];
            item->setText(ecWhich, which[row]);
            item->setText(ecRoll, FStatistics->SetUp(roll.SetUp).Caption);
            item->setText(ecTotal, QString::number(roll.Total));
            item->setText(ecPercentile, PercentileText(roll.Percentile));
            // The caption is also the tooltip, so one wider than its column can still be read in
            // full.
            item->setToolTip(ecRoll, FStatistics->SetUp(roll.SetUp).Caption);
        }
        // The first row is made current only when none is, so the user's own choice is kept.
        if (current < 0)
            ui->ExtremesView->setCurrentItem(ui->ExtremesView->topLevelItem(0));
    }
    // Called directly because rewriting rows in place may not change the current item; Odds must
    // still follow the new rolls.
    ExtremesViewCurrentChange();

    ui->PercentileChart->setAccessibleDescription(luck.Rolls == 0
            ? QString()
            : QStringLiteral("Mean percentile %1 over %2")
                  .arg(PercentileText(luck.Mean),
                      CountText(luck.Rolls, QStringLiteral("roll"), QStringLiteral("rolls"))));
    ui->PercentileChart->update();
}

std::optional<std::size_t> TStatisticsForm::ExtremeRoll(int Row) const
{
    // Row 0 is the luckiest and row 1 the unluckiest. Any other row, such as the -1 of no current
    // index, has none.
    return Row == 0 ? FStatistics->Luckiest() : Row == 1 ? FStatistics->Unluckiest() : std::nullopt;
}

QString TStatisticsForm::NoOddsReason(int Row) const
{
    const std::optional<std::size_t> roll = ExtremeRoll(Row);
    if (!roll)
        return QStringLiteral("no roll with exact odds yet");
    const TRunStatistics::TSetUp &setUp = FStatistics->SetUpOfRoll(*roll);
    if (setUp.OddsState == TRunStatistics::osNone)
        return QStringLiteral("too large for exact odds");
    // An empty reason means the odds can be opened.
    return QString();
}

void TStatisticsForm::ExtremesViewCurrentChange()
{
    // Off where there is nothing to show, and saying why, so that a
    // keyboard or screen reader user is not left guessing.
    const QString reason = NoOddsReason(ui->ExtremesView->currentIndex().row());
    ui->OddsMenuItem->setEnabled(reason.isEmpty());
    ui->OddsMenuItem->setText(
        reason.isEmpty() ? QStringLiteral("Odds...") : QStringLiteral("Odds... (%1)").arg(reason));
}

void TStatisticsForm::ExtremesViewActivate(int Row)
{
    const std::optional<std::size_t> roll = ExtremeRoll(Row);
    // The same test that turns the menu item off, so Enter or a double click on a row without odds
    // does nothing.
    if (!roll || !NoOddsReason(Row).isEmpty())
        return;
    const TRunStatistics::TRoll &entry = FStatistics->Rolls()[*roll];
    const TSetUpKey &key = FStatistics->SetUp(entry.SetUp).Key;
    const TWindowOpeners &openers = FKit->Openers();
    // A request's odds or an expression's, the roll's total marked.
    if (key.Expression.isEmpty()) {
        // A request's odds take an unsigned total, so a negative total, or a missing opener, opens
        // nothing.
        if (openers.ShowRollOdds && entry.Total >= 0)
            openers.ShowRollOdds(key.Request, std::uint32_t(entry.Total));
        return;
    }
    // The expression is parsed again from the set-up's key; an invalid parse, or no opener, opens
    // nothing.
    const TParsedExpression parsed = ParseDiceExpression(key.Expression);
    if (parsed.IsValid() && openers.ShowExpressionOdds)
        openers.ShowExpressionOdds(*parsed.Expression, entry.Total);
}

void TStatisticsForm::CopyMenuItemClick()
{
    // Refreshing first puts rolls that were waiting for the timer, or for a hidden window, into
    // the copied text.
    Refresh();
    QGuiApplication::clipboard()->setText(StatisticsText(*FStatistics));
}

void TStatisticsForm::CloseButtonClick()
{
    close();
}

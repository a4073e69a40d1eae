/*
 * Shows the chances of one roll's totals: a chart, the mean and deviation, and the chances of a
 * chosen total exactly, at least and at most. Odds come ready-made, or are worked out by a
 * background job through a run-wide cache keyed by text built from the request or expression. The
 * wait panel stands in the chart's place until then. A total chosen or rolled meanwhile is parked
 * in FChosenLater and FRolledLater and applied by ShowOdds. Every choice of total, from the chart,
 * the spin box or a roll, goes through ChooseTotal, which keeps chart and box in step and
 * refreshes the chances.
 */
#include "OddsFormSrc.h"

#include "ExpressionOdds.h"
#include "FontLayout.h"
#include "OddsCache.h"
#include "OddsWaitPanel.h"
#include "RollLine.h"
#include "WindowKit.h"
#include "ui_OddsFormSrc.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>

namespace {

// Modes that leave nothing out give the same odds, and one window.
TRollRequest Normalised(TRollRequest request)
{
    // Folding such modes into imNone also makes the cache key built from FRequest the same for
    // them, so they share cached odds as well as a window.
    if (!LeavesDiceOut(request.IgnoreMode))
        request.IgnoreMode = imNone;
    return request;
}

// Only these four fields decide whether two requests share a window; ShowsRequest normalises the
// incoming request first so that ignore modes which leave nothing out compare equal.
bool SameRequest(const TRollRequest &a, const TRollRequest &b)
{
    return a.DiceSides == b.DiceSides && a.DiceCount == b.DiceCount
        && a.TotalAdjust == b.TotalAdjust && a.IgnoreMode == b.IgnoreMode;
}

TWindowOdds RequestWindowOdds(const TRollRequest &Request)
{
    TWindowOdds odds;
    odds.Odds = ComputeRollOdds(Request);
    // Empty odds here mean the request was past the size limits, so the note quotes both of them.
    if (odds.Odds.IsEmpty())
        odds.Note = QStringLiteral("Too large for exact odds: at most %1 dice, and %2 for the "
                                   "dice times their sides.")
                        .arg(MaxOddsCount)
                        .arg(MaxOddsCountTimesSides);
    return odds;
}

// Control is handed on so that a cancel reaches the computation; the note gives either why there
// are no odds or the chance that the explosion cap cut a die short.
TWindowOdds ExpressionWindowOdds(const TDiceExpression &Expression, TOddsControl &Control)
{
    const TExpressionOdds odds = ComputeExpressionOdds(Expression, &Control);
    QString note;
    if (!odds.Available)
        note = QStringLiteral("Too large for exact odds: ") + odds.Reason + QLatin1Char('.');
    else if (Expression.Explodes())
        note = QStringLiteral("A die explodes at most %1 times; the chance that this limit "
                              "cuts a die short, counted in these odds, is %2.")
                   .arg(MaxExplosions)
                   .arg(ProbabilityText(odds.ChanceOfCap, 3));
    return TWindowOdds { odds.Odds, note };
}

std::size_t WindowOddsBytes(const TWindowOdds &Odds)
{
    // Counts capacity rather than size because capacity is what is allocated: 1,000 probabilities
    // at 16 bytes each of long double add 16,000 bytes to the struct's own size.
    return sizeof Odds + Odds.Odds.Probabilities.capacity() * sizeof(long double)
        + std::size_t(Odds.Note.capacity()) * sizeof(QChar);
}

} // namespace

QString OddsCaption(const TRollRequest &Request)
{
    return QStringLiteral("Odds: ") + RollSetUpText(Request);
}

// Example: 1/6 gives "16.6667%", and since it is under one half, 1/p = 6 adds " (1 in 6)", making
// "16.6667% (1 in 6)".
QString ChanceText(long double Probability)
{
    if (Probability <= 0)
        return QStringLiteral("0% (cannot come up)");
    if (Probability >= 1)
        return QStringLiteral("100% (certain)");
    QString percent = QString::number(double(Probability * 100), 'g', 6);
    // Rounding must not make a chance look certain.
    if (percent == QLatin1String("100"))
        percent = QStringLiteral("99.9999");
    QString text = percent + QLatin1Char('%');
    // Rounding 1/p to four significant digits first is what lets large values print in full: 1/p
    // of 7535.4 becomes 7535 and then "7,535", while 1e-6 gives "1e+06", then 1000000 and
    // "1,000,000".
    if (Probability < 0.5L) {
        // Four significant digits, written out in full with their groups
        // up to the trillions: "1 in 1,000,000", "1 in 7.535".
        const double times = QString::number(double(1 / Probability), 'g', 4).toDouble();
        // From 1e15 up the grouped form would run too long, so the 'g' form is kept, as in
        // "1e+15".
        const QString number = times >= 1e15 ? QString::number(times, 'g', 4)
            : times >= 1000
            ? QLocale(QLocale::English, QLocale::UnitedStates).toString(qint64(std::llround(times)))
            : QString::number(times, 'g', 4);
        text += QStringLiteral(" (1 in ") + number + QLatin1Char(')');
    }
    return text;
}

TOddsForm *NewExpressionOddsForm(const TDiceExpression &Expression, TWindowOpeners Openers)
{
    return new TOddsForm(Expression, std::move(Openers));
}

bool TOddsForm::ShowsRequest(const TRollRequest &Request) const
{
    // An empty caption marks a request window; the expression and ready-odds constructors both set
    // FCaption, so their windows never match a request.
    return FCaption.isEmpty() && SameRequest(FRequest, Normalised(Request));
}

bool TOddsForm::ShowsExpression(const TDiceExpression &Expression) const
{
    // "4D6kh3" and "4d6KH3" have the same odds and share a window, named
    // as first typed.
    return !FCaption.isEmpty() && FCaption.compare(Expression.Text, Qt::CaseInsensitive) == 0;
}

TOddsForm::TOddsForm(const TRollRequest &Request, TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TOddsForm)
    , FRequest(Normalised(Request))
{
    Build(OddsCaption(FRequest), std::move(Openers));
    const TRollRequest &request = FRequest;
    // The key is built from the normalised copy, so every request that maps to the same window
    // also maps to the same cached odds.
    WaitForOdds(QStringLiteral("odds of the request %1 %2 %3 %4")
                    .arg(request.DiceSides)
                    .arg(request.DiceCount)
                    .arg(request.TotalAdjust)
                    .arg(int(request.IgnoreMode)),
        [request](TOddsControl &) { return RequestWindowOdds(request); });
}

TOddsForm::TOddsForm(const TDiceExpression &Expression, TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TOddsForm)
    , FCaption(Expression.Text)
{
    Build(QStringLiteral("Odds: ") + FCaption, std::move(Openers));
    // Lower-casing the text lets case variants share cached odds, just as ShowsExpression lets
    // them share a window.
    WaitForOdds(QStringLiteral("odds of the expression ") + Expression.Text.toLower(),
        [Expression](TOddsControl &control) { return ExpressionWindowOdds(Expression, control); });
}

TOddsForm::TOddsForm(const QString &Caption, TRollOdds Odds, const QString &Note,
    TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TOddsForm)
    , FCaption(Caption)
{
    // Odds given ready skip the wait panel and the cache entirely.
    Build(QStringLiteral("Odds: ") + Caption, std::move(Openers));
    ShowOdds(std::move(Odds), Note);
}

void TOddsForm::WaitForOdds(const QString &Key, std::function<TWindowOdds(TOddsControl &)> Work)
{
    // A cache hit shows the odds at once and starts no job, so the wait panel is never used.
    if (const auto kept = RunOddsCache().Find<TWindowOdds>(Key)) {
        ShowOdds(kept->Odds, kept->Note);
        return;
    }
    connect(ui->WaitPanel, &TOddsWaitPanel::Stopped, this,
        [this](const QString &reason) { ShowOdds(TRollOdds(), reason); });
    ui->WaitPanel->Wait(&FJob);
    // Kept for the next window of the same odds by the thread that worked
    // them out; cancelled odds may be cut short and are not kept.
    FJob.Start<TWindowOdds>(
        [Key, work = std::move(Work)](TOddsControl &control) {
            TWindowOdds odds = work(control);
            if (!control.Cancelled())
                RunOddsCache().Insert(
                    Key, std::make_shared<const TWindowOdds>(odds), WindowOddsBytes(odds));
            // The odds are returned even when cancelled, but only uncancelled ones are inserted
            // into the cache.
            return odds;
        },
        this, [this](TWindowOdds odds) { ShowOdds(std::move(odds.Odds), odds.Note); });
}

bool TOddsForm::WaitingForOdds() const
{
    return ui->WaitPanel->Waiting();
}

void TOddsForm::ShowOdds(TRollOdds Odds, const QString &Note)
{
    // ChooseTotal and MarkRolled below act only when the panel no longer waits; while it waits
    // they merely park totals, so the panel is finished first.
    ui->WaitPanel->Finish();
    ui->WaitPanel->hide();
    ui->OddsChart->show();
    FOdds = std::move(Odds);
    ui->OddsChart->SetOdds(FOdds);
    ui->MeanText->setText(
        FOdds.IsEmpty() ? QString() : QString::number(double(FOdds.Mean), 'g', 6));
    ui->DeviationText->setText(
        FOdds.IsEmpty() ? QString() : QString::number(double(FOdds.StandardDeviation), 'g', 6));
    // The range is set before the total, so that the most likely total falls within the box's
    // bounds.
    ui->TotalSpin->SetTotals(FOdds.MinTotal, FOdds.MaxTotal());
    ui->TotalSpin->SetTotal(FOdds.MostLikely());
    ui->TotalSpin->setEnabled(!FOdds.IsEmpty());
    ui->CopyMenuItem->setEnabled(true);
    ui->CopyButton->setEnabled(true);
    // A total chosen while waiting takes the place of the most likely one.
    ChooseTotal(FChosenLater.value_or(FOdds.MostLikely()));
    // MarkRolled calls ChooseTotal again, so a total rolled while waiting overrides one merely
    // chosen.
    if (FRolledLater)
        MarkRolled(*FRolledLater);
    // Cleared after use, so that a later ShowOdds starts from the most likely total.
    FChosenLater.reset();
    FRolledLater.reset();
    // While waiting the keyboard could only be on Close or Cancel.
    ui->OddsChart->setFocus();
    ShowNote(Note);
}
void TOddsForm::ShowNote(const QString &Note)
{
    QString note = Note;
    if (FOdds.IsEmpty()) {
        // Nothing to chart or to copy: the chart, the fields and the note
        // say why instead.
        const QString reason = Note.isEmpty() ? QStringLiteral("No exact odds.") : Note;
        ui->OddsChart->SetReason(reason);
        ui->OddsChart->setAccessibleName(reason);
        for (QLabel *field :
            { ui->MeanText, ui->DeviationText, ui->ExactlyText, ui->AtLeastText, ui->AtMostText }) {
            field->setText(QStringLiteral("No exact odds"));
            field->setToolTip(reason);
            field->setAccessibleDescription(reason);
        }
        ui->CopyMenuItem->setEnabled(false);
        ui->CopyButton->setEnabled(false);
        // ShowOdds has just put the focus on the chart; with nothing to chart, this moves it to
        // Close.
        ui->CloseButton->setFocus();
        note = reason;
    } else if (ui->OddsChart->Trimmed()) {
        const QString span
            = QStringLiteral("The chart shows the totals %1 to %2, which hold all "
                             "but a millionth of the chance; the table has them all.")
                  .arg(ui->OddsChart->ShownMin())
                  .arg(ui->OddsChart->ShownMax());
        ui->OddsChart->setAccessibleDescription(span);
        // A note from the computation and the span line are joined by a single space into one
        // text.
        note = note.isEmpty() ? span : note + QLatin1Char(' ') + span;
    }
    ui->NoteText->setText(note);
    ui->NoteText->setVisible(!note.isEmpty());
}

void TOddsForm::Build(const QString &Title, TWindowOpeners Openers)
{
    ui->setupUi(this);
    auto *kit = new TWindowKit(this, std::move(Openers),
        TWindowKit::RollHistoryKey | TWindowKit::RollExpressionKey | TWindowKit::StatisticsKey);
    // With this attribute, close() deletes the window, and the destructor then frees ui.
    setAttribute(Qt::WA_DeleteOnClose);
    // Enter presses the button that has the keyboard, as in a dialog.
    for (QPushButton *button : { ui->CopyButton, ui->CloseButton })
        button->setAutoDefault(true);
    setWindowTitle(Title);
    ui->NoteText->hide();

    // Until the odds come, the wait panel stands where the chart goes.
    ui->OddsChart->hide();
    ui->TotalSpin->setEnabled(false);
    ui->CopyButton->setEnabled(false);
    ui->RolledLabel->hide();
    ui->RolledText->hide();

    // Ctrl+C copies the table wherever the focus is, the total's box included.
    addAction(ui->CopyMenuItem);
    addAction(ui->RollExpressionMenuItem);
    // Right-clicking anywhere in the window lists the actions added above, Copy and Roll
    // Expression.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->TotalSpin->installEventFilter(this);

    connect(ui->CopyMenuItem, &QAction::triggered, this, &TOddsForm::CopyMenuItemClick);
    connect(ui->CopyButton, &QPushButton::clicked, this, &TOddsForm::CopyMenuItemClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TOddsForm::CloseButtonClick);
    connect(ui->OddsChart, &TOddsChart::TotalChosen, this, &TOddsForm::ChooseTotal);
    connect(ui->TotalSpin, &QSpinBox::valueChanged, this, &TOddsForm::TotalSpinChange);

    // Copy stays off until ShowOdds has odds to copy.
    ui->CopyMenuItem->setEnabled(false);
    ui->CloseButton->setFocus();
    // The first Escape stops odds still being worked out, the next one
    // closes.
    kit->SetEscape([this] {
        if (WaitingForOdds())
            ui->WaitPanel->CancelButtonClick();
        else
            close();
    });
    // About 560 x 400 at 96 dpi, growing with the fonts.
    ResizeInLines(this, 40, 29);
    kit->Settle();
}

TOddsForm::~TOddsForm()
{
    delete ui;
}

void TOddsForm::MarkRolled(std::int64_t Total)
{
    // Stored so that ShowOdds can mark it again once the odds arrive; the chart and label below
    // still show the roll straight away.
    if (WaitingForOdds())
        FRolledLater = Total;
    ui->OddsChart->SetRolled(Total);
    ui->RolledText->setText(QString::number(Total));
    ui->RolledLabel->show();
    ui->RolledText->show();
    ChooseTotal(Total);
}

void TOddsForm::ChooseTotal(std::int64_t Total)
{
    if (WaitingForOdds()) {
        FChosenLater = Total;
        return;
    }
    ui->OddsChart->SetChosen(Total);
    // The check skips echoing a change back into the spin box it came from; the blocker stops
    // SetTotal from re-entering here through TotalSpinChange.
    if (ui->TotalSpin->Total() != Total) {
        const QSignalBlocker blocker(ui->TotalSpin);
        ui->TotalSpin->SetTotal(Total);
    }
    ShowChosen();
}

std::int64_t TOddsForm::ChosenTotal() const
{
    if (WaitingForOdds())
        return FChosenLater.value_or(0);
    return ui->OddsChart->Chosen();
}

void TOddsForm::TotalSpinChange()
{
    ChooseTotal(ui->TotalSpin->Total());
}

void TOddsForm::ShowChosen()
{
    // With empty odds the fields keep ShowNote's "No exact odds" text and its reason.
    if (FOdds.IsEmpty())
        return;
    const std::int64_t total = ChosenTotal();
    ui->ExactlyText->setText(ChanceText(FOdds.Exactly(total)));
    ui->AtLeastText->setText(ChanceText(FOdds.AtLeast(total)));
    ui->AtMostText->setText(ChanceText(FOdds.AtMost(total)));
    // The chart is where the keyboard chooses a total: it speaks all three
    // chances of it, each time it changes.
    ui->OddsChart->setAccessibleName(
        QStringLiteral("Total %1: exactly %2, at least %3, at most %4")
            .arg(total)
            .arg(ui->ExactlyText->text(), ui->AtLeastText->text(), ui->AtMostText->text()));
}

void TOddsForm::CopyMenuItemClick()
{
    // The Copy items are disabled for empty odds, but Ctrl+C can still reach here, so the check
    // stays.
    if (FOdds.IsEmpty())
        return;
    QGuiApplication::clipboard()->setText(OddsTableText(FOdds));
}

void TOddsForm::CloseButtonClick()
{
    close();
}

bool TOddsForm::eventFilter(QObject *watched, QEvent *event)
{
    // The total's box would take Ctrl+C for its own text; left unanswered,
    // the key goes to the window's Copy.
    if (watched == ui->TotalSpin && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy))
        return true;
    return QWidget::eventFilter(watched, event);
}

#include "OddsFormSrc.h"

#include "ExpressionOdds.h"
#include "FontLayout.h"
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
    if (!LeavesDiceOut(request.IgnoreMode))
        request.IgnoreMode = imNone;
    return request;
}

bool SameRequest(const TRollRequest &a, const TRollRequest &b)
{
    return a.DiceSides == b.DiceSides && a.DiceCount == b.DiceCount
        && a.TotalAdjust == b.TotalAdjust && a.IgnoreMode == b.IgnoreMode;
}

} // namespace

QString OddsCaption(const TRollRequest &Request)
{
    return QStringLiteral("Odds: ") + RollSetUpText(Request);
}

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
    if (Probability < 0.5L) {
        // Four significant digits, written out in full with their groups
        // up to the trillions: "1 in 1,000,000", "1 in 7.535".
        const double times = QString::number(double(1 / Probability), 'g', 4).toDouble();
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
    const TExpressionOdds odds = ComputeExpressionOdds(Expression);
    QString note;
    if (!odds.Available)
        note = QStringLiteral("Too large for exact odds: ") + odds.Reason + QLatin1Char('.');
    else if (Expression.Explodes())
        note = QStringLiteral("A die explodes at most %1 times; the chance that this limit "
                              "cuts a die short, counted in these odds, is %2.")
                   .arg(MaxExplosions)
                   .arg(ProbabilityText(odds.ChanceOfCap, 3));
    return new TOddsForm(Expression.Text, odds.Odds, note, std::move(Openers));
}

bool TOddsForm::ShowsRequest(const TRollRequest &Request) const
{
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
    , FOdds(ComputeRollOdds(FRequest))
{
    Build(OddsCaption(FRequest), std::move(Openers));
    if (FOdds.IsEmpty())
        ShowNote(QStringLiteral("Too large for exact odds: at most %1 dice, and %2 for the "
                                "dice times their sides.")
                     .arg(MaxOddsCount)
                     .arg(MaxOddsCountTimesSides));
}

TOddsForm::TOddsForm(const QString &Caption, TRollOdds Odds, const QString &Note,
    TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TOddsForm)
    , FCaption(Caption)
    , FOdds(std::move(Odds))
{
    Build(QStringLiteral("Odds: ") + Caption, std::move(Openers));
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
        ui->CloseButton->setFocus();
        note = reason;
    } else if (ui->OddsChart->Trimmed()) {
        const QString span
            = QStringLiteral("The chart shows the totals %1 to %2, which hold all "
                             "but a millionth of the chance; the table has them all.")
                  .arg(ui->OddsChart->ShownMin())
                  .arg(ui->OddsChart->ShownMax());
        ui->OddsChart->setAccessibleDescription(span);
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
    setAttribute(Qt::WA_DeleteOnClose);
    // Enter presses the button that has the keyboard, as in a dialog.
    for (QPushButton *button : { ui->CopyButton, ui->CloseButton })
        button->setAutoDefault(true);
    setWindowTitle(Title);
    ui->NoteText->hide();

    ui->OddsChart->SetOdds(FOdds);
    ui->MeanText->setText(
        FOdds.IsEmpty() ? QString() : QString::number(double(FOdds.Mean), 'g', 6));
    ui->DeviationText->setText(
        FOdds.IsEmpty() ? QString() : QString::number(double(FOdds.StandardDeviation), 'g', 6));
    ui->TotalSpin->setRange(int(FOdds.MinTotal), int(FOdds.MaxTotal()));
    ui->TotalSpin->setValue(int(FOdds.MostLikely()));
    ui->TotalSpin->setEnabled(!FOdds.IsEmpty());
    ui->RolledLabel->hide();
    ui->RolledText->hide();

    // Ctrl+C copies the table wherever the focus is, the total's box included.
    addAction(ui->CopyMenuItem);
    addAction(ui->RollExpressionMenuItem);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->TotalSpin->installEventFilter(this);

    connect(ui->CopyMenuItem, &QAction::triggered, this, &TOddsForm::CopyMenuItemClick);
    connect(ui->CopyButton, &QPushButton::clicked, this, &TOddsForm::CopyMenuItemClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TOddsForm::CloseButtonClick);
    connect(ui->OddsChart, &TOddsChart::TotalChosen, this, &TOddsForm::ChooseTotal);
    connect(ui->TotalSpin, &QSpinBox::valueChanged, this, &TOddsForm::TotalSpinChange);

    ChooseTotal(FOdds.MostLikely());
    ui->OddsChart->setFocus();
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
    ui->OddsChart->SetRolled(Total);
    ui->RolledText->setText(QString::number(Total));
    ui->RolledLabel->show();
    ui->RolledText->show();
    ChooseTotal(Total);
}

void TOddsForm::ChooseTotal(std::int64_t Total)
{
    ui->OddsChart->SetChosen(Total);
    if (ui->TotalSpin->value() != int(Total)) {
        const QSignalBlocker blocker(ui->TotalSpin);
        ui->TotalSpin->setValue(int(Total));
    }
    ShowChosen();
}

std::int64_t TOddsForm::ChosenTotal() const
{
    return ui->OddsChart->Chosen();
}

void TOddsForm::TotalSpinChange(int value)
{
    ChooseTotal(value);
}

void TOddsForm::ShowChosen()
{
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

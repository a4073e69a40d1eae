#include "HistoryFormSrc.h"

#include "ErrorReport.h"
#include "FontLayout.h"
#include "PipscastApplication.h"
#include "WindowKit.h"
#include "ui_HistoryFormSrc.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>

THistoryForm::THistoryForm(TRollHistoryModel *Model, TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::THistoryForm)
    , FModel(Model)
    , FSave(new TRollHistorySave(this))
    , FProgressDelay(new QTimer(this))
    , FProgressUpdate(new QTimer(this))
{
    ui->setupUi(this);
    FKit = new TWindowKit(
        this, std::move(Openers), TWindowKit::RollExpressionKey | TWindowKit::StatisticsKey);
    // Escape stops a running save, as its Cancel button does; the window
    // stays so that the user sees the save has ended. Otherwise it closes.
    FKit->SetEscape([this] {
        if (IsSaving())
            CancelSave();
        else
            close();
    });

    QTableView *view = ui->HistoryView;
    // Every row is one line high, so that the view never measures the rows:
    // with a long run it would read them all. Set before the model, so that
    // the hidden row header makes each row's section once, already fixed,
    // rather than making them and then going over every one again (some 5
    // bytes a roll more, kept while the window is open).
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->setModel(FModel);
    // The table is one stop of the Tab order, its arrows move inside it.
    view->setTabKeyNavigation(false);
    // Enter presses the button that has the keyboard, as in a dialog.
    for (QPushButton *button : { ui->RollAgainButton, ui->SaveAsButton, ui->CloseButton })
        button->setAutoDefault(true);
    // The time column as wide as a time.
    view->horizontalHeader()->setSectionResizeMode(
        TRollHistoryModel::TimeColumn, QHeaderView::Fixed);
    view->setColumnWidth(TRollHistoryModel::TimeColumn,
        view->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 24);
    view->horizontalHeader()->setHighlightSections(false);

    // One context menu for the whole window, the table's: a right click or
    // the menu keys on a button offer the same items as on a row.
    addAction(ui->CopyMenuItem);
    addAction(ui->RollAgainMenuItem);
    addAction(ui->OddsMenuItem);
    addAction(ui->RollExpressionMenuItem);
    addAction(ui->StatisticsMenuItem);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    view->setContextMenuPolicy(Qt::NoContextMenu);

    connect(ui->CopyMenuItem, &QAction::triggered, this, &THistoryForm::CopyMenuItemClick);
    connect(ui->RollAgainMenuItem, &QAction::triggered, this, &THistoryForm::RollAgainButtonClick);
    connect(ui->OddsMenuItem, &QAction::triggered, this, &THistoryForm::OddsMenuItemClick);
    connect(ui->RollAgainButton, &QPushButton::clicked, this, &THistoryForm::RollAgainButtonClick);
    connect(ui->SaveAsButton, &QPushButton::clicked, this, &THistoryForm::SaveAsButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &THistoryForm::CloseButtonClick);
    connect(ui->StatisticsButton, &QPushButton::clicked, ui->StatisticsMenuItem, &QAction::trigger);
    // Enter or a double click on a row rolls it again.
    connect(view, &QAbstractItemView::activated, this, &THistoryForm::RollAgainButtonClick);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &THistoryForm::SelectionChanged);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &THistoryForm::RowsChanged);
    connect(FModel, &QAbstractItemModel::modelReset, this, &THistoryForm::RowsChanged);

    // A save that ends within the delay shows nothing; a longer one shows
    // its progress and the way to stop it.
    ui->SaveProgressBar->hide();
    ui->CancelSaveButton->hide();
    FProgressDelay->setSingleShot(true);
    FProgressDelay->setInterval(300);
    FProgressUpdate->setInterval(100);
    connect(FProgressDelay, &QTimer::timeout, this, &THistoryForm::ShowSaveProgress);
    connect(FProgressUpdate, &QTimer::timeout, this, &THistoryForm::UpdateSaveProgress);
    connect(ui->CancelSaveButton, &QPushButton::clicked, this, &THistoryForm::CancelSave);
    connect(FSave, &TRollHistorySave::Finished, this, &THistoryForm::SaveDone);

    RowsChanged();
    SelectionChanged();
    // About 560 x 380 at 96 dpi, growing with the fonts.
    ResizeInLines(this, 40, 27);
    FKit->Settle();
}

THistoryForm::~THistoryForm()
{
    delete ui;
}

QList<int> THistoryForm::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui->HistoryView->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int THistoryForm::ChosenRow() const
{
    // The current row when it is selected, otherwise the top selected one.
    const QModelIndex current = ui->HistoryView->currentIndex();
    if (current.isValid()
        && ui->HistoryView->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

void THistoryForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Opened, the newest roll is chosen, so that Enter rolls it again at once.
    if (FModel->rowCount() > 0) {
        QTableView *view = ui->HistoryView;
        view->setCurrentIndex(FModel->index(0, TRollHistoryModel::RollColumn));
        view->selectionModel()->select(
            FModel->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollToTop();
    }
    ui->HistoryView->setFocus(Qt::ActiveWindowFocusReason);
}

void THistoryForm::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+Tab and Ctrl+Shift+Tab leave the table as Tab does, as they
    // leave any control that could take Tab for itself.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && (modifiers & Qt::ControlModifier)) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return;
    }
    QWidget::keyPressEvent(event);
}

void THistoryForm::SelectionChanged()
{
    const bool chosen = ChosenRow() >= 0;
    ui->RollAgainButton->setEnabled(chosen);
    ui->RollAgainMenuItem->setEnabled(chosen);
    ui->OddsMenuItem->setEnabled(chosen);
    ui->CopyMenuItem->setEnabled(chosen);
}

void THistoryForm::RowsChanged()
{
    const int rows = FModel->rowCount();
    ui->CountLabel->setText(rows == 0 ? QStringLiteral("No rolls yet")
            : rows == 1               ? QStringLiteral("1 roll")
                                      : QString::number(rows) + QStringLiteral(" rolls"));
    ui->SaveAsButton->setEnabled(rows > 0 && !IsSaving());
    SelectionChanged();
}

void THistoryForm::RollAgainButtonClick()
{
    const int row = ChosenRow();
    if (row < 0)
        return;
    if (FModel->IsExpressionRow(row)) {
        if (const auto &roll = FKit->Openers().RollExpression)
            roll(FModel->History().Expression(FModel->EntryOfRow(row)).Text);
        return;
    }
    if (const auto &open = FKit->Openers().OpenResults)
        open(FModel->RequestOfRow(row));
}

void THistoryForm::OddsMenuItemClick()
{
    const int row = ChosenRow();
    if (row < 0)
        return;
    const std::size_t entry = FModel->EntryOfRow(row);
    if (FModel->History().IsExpression(entry)) {
        if (const auto &show = FKit->Openers().ShowExpressionOdds)
            show(FModel->History().Expression(entry),
                FModel->History().ExpressionResult(entry).Total);
        return;
    }
    if (const auto &show = FKit->Openers().ShowRollOdds)
        show(FModel->History().Request(entry), FModel->History().Result(entry).Total);
}

void THistoryForm::CopyMenuItemClick()
{
    QStringList lines;
    for (int row : SelectedRows())
        lines.append(FModel->LineOfRow(row));
    if (lines.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void THistoryForm::SaveAsButtonClick()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Save Roll History"),
        QDir::home().filePath(QStringLiteral("rolls.csv")),
        QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!fileName.isEmpty())
        SaveToFile(fileName);
}

bool THistoryForm::SaveToFile(const QString &FileName)
{
    if (!FSave->Start(FModel->History(), FileName))
        return false;
    ui->SaveAsButton->setEnabled(false);
    ui->SaveProgressBar->setValue(0);
    ui->CancelSaveButton->setEnabled(true);
    FProgressDelay->start();
    return true;
}

bool THistoryForm::IsSaving() const
{
    return FSave->IsRunning();
}

void THistoryForm::CancelSave()
{
    if (!IsSaving())
        return;
    FSave->Cancel();
    ui->CancelSaveButton->setEnabled(false);
}

void THistoryForm::ShowSaveProgress()
{
    UpdateSaveProgress();
    ui->SaveProgressBar->show();
    ui->CancelSaveButton->show();
    FProgressUpdate->start();
}

void THistoryForm::UpdateSaveProgress()
{
    const std::size_t total = FSave->RollsToWrite();
    const std::size_t written = FSave->RollsWritten();
    ui->SaveProgressBar->setValue(
        total == 0 ? 0 : int(written * std::size_t(ui->SaveProgressBar->maximum()) / total));
}

void THistoryForm::SaveDone(TRollHistorySave::TOutcome Outcome, const QString &Error)
{
    FProgressDelay->stop();
    FProgressUpdate->stop();
    // The keyboard stays in the window when the button it was on goes.
    if (ui->CancelSaveButton->hasFocus())
        ui->HistoryView->setFocus();
    ui->SaveProgressBar->hide();
    ui->CancelSaveButton->hide();
    RowsChanged();
    if (Outcome == TRollHistorySave::Failed)
        TPipscastApplication::ReportFailure(
            EPipscastError(QStringLiteral("Cannot save the roll history to \"%1\": %2")
                               .arg(QDir::toNativeSeparators(FSave->FileName()), Error)));
    emit SaveFinished(Outcome);
}

void THistoryForm::CloseButtonClick()
{
    close();
}

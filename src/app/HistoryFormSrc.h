#pragma once

#include "HistorySave.h"
#include "RollHistoryModel.h"
#include "WindowOpeners.h"

#include <QWidget>

class QTimer;
class TWindowKit;

namespace Ui {
class THistoryForm;
}

// The roll history of the run: one window, opened or raised by Ctrl+H from
// the main window and every results window, newest roll first.
class THistoryForm : public QWidget
{
    Q_OBJECT

public:
    // Roll Again and Odds... open their windows through Openers.
    THistoryForm(TRollHistoryModel *Model, TWindowOpeners Openers, QWidget *parent = nullptr);
    ~THistoryForm() override;

    // Rows of the table that are selected, top first.
    QList<int> SelectedRows() const;

    void RollAgainButtonClick();
    void SaveAsButtonClick();
    void CloseButtonClick();
    void CopyMenuItemClick();
    void OddsMenuItemClick();

    // Starts writing the history as it stands now to FileName, on a thread
    // of its own; rolls made meanwhile join the history, not the file. A
    // save that takes more than a moment shows its progress and a Cancel
    // button. A failure is reported in one error box naming the file and the
    // reason, and the history stays as it is. False when a save is already
    // running.
    bool SaveToFile(const QString &FileName);
    bool IsSaving() const;
    // Stops the running save and leaves the file as it was; what Cancel and
    // Escape do while a save runs.
    void CancelSave();

signals:
    // A save has ended: written, failed (after its box) or cancelled.
    void SaveFinished(TRollHistorySave::TOutcome Outcome);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SaveDone(TRollHistorySave::TOutcome Outcome, const QString &Error);
    void ShowSaveProgress();
    void UpdateSaveProgress();

    void SelectionChanged();
    void RowsChanged();
    int ChosenRow() const;

    Ui::THistoryForm *ui;
    TRollHistoryModel *FModel;
    TWindowKit *FKit;
    TRollHistorySave *FSave;
    QTimer *FProgressDelay;
    QTimer *FProgressUpdate;
};

#pragma once

#include "RollHistory.h"
#include "WindowOpeners.h"

#include <QWidget>

class QAction;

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

    // Writes the history to FileName; a failure is reported in one error box
    // naming the file and the reason, and the history stays as it is.
    bool SaveToFile(const QString &FileName);

private:
    void SelectionChanged();
    void RowsChanged();
    int ChosenRow() const;

    Ui::THistoryForm *ui;
    TRollHistoryModel *FModel;
    TWindowOpeners FOpeners;
    QAction *FCopyMenuItem;
    QAction *FRollAgainMenuItem;
    QAction *FOddsMenuItem;
};

extern THistoryForm *HistoryForm;

// Opens the history window of the run's history, made on first use with the
// program's window openers, or brings it to the front.
void ShowRollHistory();

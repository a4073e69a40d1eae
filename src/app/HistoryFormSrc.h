#pragma once

#include "RollHistory.h"

#include <QWidget>

#include <functional>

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
    explicit THistoryForm(TRollHistoryModel *Model, QWidget *parent = nullptr);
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
    QAction *FCopyMenuItem;
    QAction *FRollAgainMenuItem;
    QAction *FOddsMenuItem;
};

extern THistoryForm *HistoryForm;

// The one history of the run, which every roll of every results window
// joins as it is made.
TRollHistoryModel &RollHistory();
void RecordRoll(const TRollRequest &Request, const TRollResult &Result);
void RecordExpressionRoll(const TDiceExpression &Expression, const TExpressionRoll &Roll);

// What Roll Again does with an expression roll: rolls its text again where
// expressions are rolled. Set by the program entry; unset, it does nothing.
extern std::function<void(const QString &)> RollExpressionAgain;

// Opens the history window, made on first use, or brings it to the front.
void ShowRollHistory();

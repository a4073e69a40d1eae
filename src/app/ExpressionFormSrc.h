#pragma once

#include "DiceExpression.h"

#include <QWidget>

#include <vector>

class QAction;

namespace Ui {
class TExpressionForm;
}

// Rolls any dice expression: a field with this run's expressions in its
// drop-down, Roll, and the rolls made here, newest first. One window per
// program, opened by Ctrl+R from the program's windows.
class TExpressionForm : public QWidget
{
    Q_OBJECT

public:
    explicit TExpressionForm(QWidget *parent = nullptr);
    ~TExpressionForm() override;

    // The keyboard to the field, ready for an expression.
    void FocusField();
    // Puts Text into the field and rolls it, as Roll would.
    void RollText(const QString &Text);

    QString ExpressionText() const;
    // The roll line of the selected roll; empty when none is selected.
    QString SelectedLine() const;

    void RollButtonClick();
    void CopyMenuItemClick();
    void OddsMenuItemClick();
    void CloseButtonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ExpressionChange(const QString &Text);
    void AddToExpressionList(const QString &Text);

    struct TMadeRoll
    {
        TDiceExpression Expression;
        TExpressionRoll Roll;
    };

    Ui::TExpressionForm *ui;
    std::vector<TMadeRoll> FRolls; // oldest first; the list shows them newest first
    QAction *FCopyMenuItem;
    QAction *FOddsMenuItem;
};

extern TExpressionForm *ExpressionForm;

// Opens the window, made on first use, or brings it to the front with the
// keyboard in its field.
TExpressionForm *ShowExpressionForm();

#pragma once

#include "DiceExpression.h"
#include "WindowOpeners.h"

#include <QWidget>

#include <vector>

class QFont;
class TWindowKit;

// The most values one roll line lays out, spoken name and tooltip
// included; the rest are counted ("… 900 more"). Copy Roll still gives
// every value.
constexpr int MaxShownRollValues = 100;

// A roll line as the list draws it: the expression, the values, and the
// total, which stays in view however narrow the list is.
struct TShownRollLine
{
    QString Head; // the expression and ": ", plain
    QStringList ValuesHtml; // each value marked up, with the separator before it
    QStringList ValuesPlain; // the same without marks, to measure
    QString More; // ", … 900 more" when values were left out, plain
    QString Total;
    QString Comment; // " # attack" after the total, plain
};

// The rich text of Line that fits Width pixels in Font: all of it when it
// fits, else the values cut short by "…" and, if need be, the expression
// too, but never the total.
QString FittedRollLine(const TShownRollLine &Line, const QFont &Font, int Width);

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
    // Odds... and the run's keys open their windows through Openers.
    explicit TExpressionForm(TWindowOpeners Openers, QWidget *parent = nullptr);
    ~TExpressionForm() override;

    // The keyboard to the field, its whole text selected, so that typing
    // replaces it.
    void FocusField();
    // Puts Text into the field and rolls it, as Roll would.
    void RollText(const QString &Text);
    // Lists Roll of Expression, newest, and records it in the run, as Roll
    // does with the roll it makes.
    void AddRoll(const TDiceExpression &Expression, const TExpressionRoll &Roll);

    QString ExpressionText() const;
    // The roll line of the selected roll; empty when none is selected.
    QString SelectedLine() const;

    void RollButtonClick();
    void CopyMenuItemClick();
    void OddsMenuItemClick();
    // The odds of the selected roll's expression, its total marked.
    void RollOddsMenuItemClick();
    void CloseButtonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ExpressionChange(const QString &Text);
    void AddToExpressionList(const QString &Text);
    // Up (Older) and Down through the run's expressions, as a shell does.
    void StepThroughExpressions(bool Older);
    void UpdateOddsItems();

    struct TMadeRoll
    {
        TDiceExpression Expression;
        TExpressionRoll Roll;
    };

    Ui::TExpressionForm *ui;
    std::vector<TMadeRoll> FRolls; // oldest first; the list shows them newest first
    TWindowKit *FKit;
    // The drop-down's entry that Up and Down last put into the field; -1
    // while the field holds what the user typed.
    int FRecalled = -1;
};

Q_DECLARE_METATYPE(TShownRollLine)

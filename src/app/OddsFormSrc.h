#pragma once

#include "DiceExpression.h"
#include "OddsJob.h"
#include "RollOdds.h"
#include "WindowOpeners.h"

#include <QWidget>

#include <functional>
#include <optional>

// Odds as a window shows them: empty with a Note saying why, or with a Note
// on what they leave out.
struct TWindowOdds
{
    TRollOdds Odds;
    QString Note;
};

namespace Ui {
class TOddsForm;
}

// The exact odds of one request: the chance of every total as a bar chart,
// the mean and the standard deviation, and the chances of exactly, at least
// and at most a chosen total. One window per request; opened by Ctrl+D.
// The odds are worked out on a thread of their own (or taken from the run's
// odds cache); meanwhile the window says so, and if they take a while it
// shows their progress and lets them be cancelled.
class TOddsForm : public QWidget
{
    Q_OBJECT

public:
    // Ctrl+H, Ctrl+R and Ctrl+L open their windows through Openers.
    TOddsForm(const TRollRequest &Request, TWindowOpeners Openers, QWidget *parent = nullptr);
    // The odds of a dice expression, titled by its text.
    TOddsForm(const TDiceExpression &Expression, TWindowOpeners Openers, QWidget *parent = nullptr);
    // The odds of anything else that has a total: Caption names it in the
    // title after "Odds: ", and Note, when there is one, says more under
    // the chart (why there are no odds, or what they leave out).
    TOddsForm(const QString &Caption, TRollOdds Odds, const QString &Note, TWindowOpeners Openers,
        QWidget *parent = nullptr);
    ~TOddsForm() override;

    const TRollRequest &Request() const { return FRequest; }
    const TRollOdds &Odds() const { return FOdds; }
    // Still working out its odds.
    bool WaitingForOdds() const;
    // What the window shows the odds of: empty for a request's window.
    const QString &Caption() const { return FCaption; }
    // Whether this is the window of Request's odds, or of Expression's.
    bool ShowsRequest(const TRollRequest &Request) const;
    bool ShowsExpression(const TDiceExpression &Expression) const;

    // The total that a results window rolled: marked and chosen.
    void MarkRolled(std::int64_t Total);
    void ChooseTotal(std::int64_t Total);
    std::int64_t ChosenTotal() const;

    void CopyMenuItemClick();
    void CloseButtonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Build(const QString &Title, TWindowOpeners Openers);
    // The odds from the cache under Key, or worked out by Work elsewhere.
    void WaitForOdds(const QString &Key, std::function<TWindowOdds(TOddsControl &)> Work);
    void ShowOdds(TRollOdds Odds, const QString &Note);
    // Note under the chart; without odds, the reason everywhere a figure
    // would be.
    void ShowNote(const QString &Note);
    void TotalSpinChange();
    void ShowChosen();

    Ui::TOddsForm *ui;
    TRollRequest FRequest;
    QString FCaption;
    TRollOdds FOdds;
    TOddsJob FJob;
    // Chosen or rolled while the odds are worked out, shown when they come.
    std::optional<std::int64_t> FChosenLater;
    std::optional<std::int64_t> FRolledLater;
};

// "Odds: Rolling 4xd6 ignoring lowest roll"
QString OddsCaption(const TRollRequest &Request);

// A chance for people: "13.2716% (1 in 7.535)".
QString ChanceText(long double Probability);

// A new odds window of a dice expression, titled with it as typed.
TOddsForm *NewExpressionOddsForm(const TDiceExpression &Expression, TWindowOpeners Openers);

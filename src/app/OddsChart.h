#pragma once

#include "RollOdds.h"

#include <QWidget>

#include <optional>

// A bar chart of the chance of every total, drawn with QPainter: one bar
// per total over the totals that hold all but a millionth of the chance
// (ShownMin to ShownMax), the chosen total in another colour and the total
// rolled, if any, marked under its bar. A click on a bar, or the arrow
// keys, choose a total. Without odds it shows why, in Reason.
class TOddsChart : public QWidget
{
    Q_OBJECT

public:
    explicit TOddsChart(QWidget *parent = nullptr);

    void SetOdds(const TRollOdds &Odds);
    // What an empty chart says instead of bars.
    void SetReason(const QString &Reason);
    std::int64_t ShownMin() const { return FShownMin; }
    std::int64_t ShownMax() const { return FShownMin + FShownCount - 1; }
    // Whether the chart leaves out totals at either end.
    bool Trimmed() const;
    void SetChosen(std::int64_t Total);
    std::int64_t Chosen() const { return FChosen; }
    void SetRolled(std::optional<std::int64_t> Total);
    std::optional<std::int64_t> Rolled() const { return FRolled; }

    // The total whose bar column holds Point, if any.
    std::optional<std::int64_t> TotalAt(const QPoint &Point) const;
    // The column of Total's bar, from the axis to the top of the plot.
    QRectF BarColumn(std::int64_t Total) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void TotalChosen(std::int64_t Total);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect PlotArea() const;
    int SlotCount() const;
    void Choose(std::int64_t Total);

    bool Shows(std::int64_t Total) const;

    TRollOdds FOdds;
    QString FReason;
    std::int64_t FShownMin = 0;
    std::int64_t FShownCount = 0;
    long double FHighest = 0;
    std::int64_t FChosen = 0;
    std::optional<std::int64_t> FRolled;
};

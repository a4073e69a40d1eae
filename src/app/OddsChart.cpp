#include "OddsChart.h"

#include "AccessibleControls.h"
#include "ChartDrawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor BarColour(0, 128, 0);
const QColor ChosenColour(224, 112, 0);
const QColor RolledColour(0, 64, 192);

// The totals labelled under the axis: every step-th, the step a round
// number.
constexpr std::array<int, 21> TotalLabelSteps { 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000,
    2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000 };

QString PercentLabel(long double probability)
{
    return QString::number(double(probability * 100), 'g', 3) + QLatin1Char('%');
}

} // namespace

TOddsChart::TOddsChart(QWidget *parent)
    : QWidget(parent)
{
    // Before a screen reader can ask: the chart reads as a chart, its name
    // carrying the chosen total's chances.
    InstallProgramAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TOddsChart::SetOdds(const TRollOdds &Odds)
{
    FOdds = Odds;
    FHighest = FOdds.IsEmpty()
        ? 0
        : *std::max_element(Odds.Probabilities.begin(), Odds.Probabilities.end());
    FChosen = FOdds.MostLikely();
    // Half a millionth of the chance may go at each end: an exploding
    // die's far tail would otherwise squeeze every visible bar to the left.
    const std::vector<long double> &p = FOdds.Probabilities;
    const long double tail = 0.5e-6L;
    std::size_t first = 0;
    std::size_t last = p.size();
    long double cut = 0;
    while (first < last && cut + p[first] <= tail)
        cut += p[first++];
    cut = 0;
    while (last > first && cut + p[last - 1] <= tail)
        cut += p[--last];
    FShownMin = FOdds.MinTotal + std::int64_t(first);
    FShownCount = std::int64_t(last - first);
    update();
}

void TOddsChart::SetReason(const QString &Reason)
{
    FReason = Reason;
    update();
}

bool TOddsChart::Trimmed() const
{
    return !FOdds.IsEmpty() && std::size_t(FShownCount) < FOdds.Probabilities.size();
}

bool TOddsChart::Shows(std::int64_t Total) const
{
    return FShownCount > 0 && Total >= FShownMin && Total <= ShownMax();
}

void TOddsChart::SetChosen(std::int64_t Total)
{
    FChosen = Total;
    update();
}

void TOddsChart::SetRolled(std::optional<std::int64_t> Total)
{
    FRolled = Total;
    update();
}

int TOddsChart::SlotCount() const
{
    return int(FShownCount);
}

QRect TOddsChart::PlotArea() const
{
    const QFontMetrics metrics = fontMetrics();
    // Room for the scale's top label, "0.252%" for the flattest charts.
    const int left = std::max(metrics.horizontalAdvance(PercentLabel(FHighest)),
                         metrics.horizontalAdvance(QStringLiteral("100%")))
        + 12;
    // The last total's label is centred under the last bar: half of it
    // stands out past the plot, and must stay inside the chart.
    const int right = std::max(12, metrics.horizontalAdvance(QString::number(ShownMax())) / 2 + 6);
    const int top = metrics.height() / 2 + 6;
    const int bottom = 2 * metrics.height() + 12;
    return QRect(
        left, top, std::max(1, width() - left - right), std::max(1, height() - top - bottom));
}

QRectF TOddsChart::BarColumn(std::int64_t Total) const
{
    if (!Shows(Total))
        return {};
    const QRect plot = PlotArea();
    const qreal slot = qreal(plot.width()) / SlotCount();
    const qreal left = plot.left() + slot * qreal(Total - FShownMin);
    return QRectF(left, plot.top(), slot, plot.height());
}

std::optional<std::int64_t> TOddsChart::TotalAt(const QPoint &Point) const
{
    const QRect plot = PlotArea();
    if (FShownCount == 0 || Point.x() < plot.left() || Point.x() > plot.right()
        || Point.y() < plot.top() || Point.y() > plot.bottom() + fontMetrics().height())
        return std::nullopt;
    const qreal slot = qreal(plot.width()) / SlotCount();
    const int index
        = std::clamp(int(std::floor((Point.x() - plot.left()) / slot)), 0, SlotCount() - 1);
    return FShownMin + std::int64_t(index);
}

// Measured in lines of the chart's font, so that the chart grows with its
// text: at the usual 96 dpi, about 520 x 240 pixels, and no less than
// 240 x 140, where the plot keeps some six lines of height between its
// labels.
QSize TOddsChart::sizeHint() const
{
    const int line = fontMetrics().height();
    return QSize(37 * line, 17 * line);
}

QSize TOddsChart::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return QSize(17 * line, 10 * line);
}

void TOddsChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect plot = PlotArea();
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(40);

    if (FShownCount == 0 || FHighest <= 0) {
        painter.setPen(text);
        painter.drawText(
            rect().adjusted(metrics.averageCharWidth(), 0, -metrics.averageCharWidth(), 0),
            Qt::AlignCenter | Qt::TextWordWrap,
            FReason.isEmpty() ? QStringLiteral("No odds for this roll") : FReason);
        return;
    }

    // The scale: the tallest bar reaches the top.
    painter.setPen(text);
    painter.drawText(QRect(0, plot.top() - metrics.height() / 2, plot.left() - 6, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, PercentLabel(FHighest));
    painter.drawText(
        QRect(0, plot.bottom() - metrics.height() / 2, plot.left() - 6, metrics.height()),
        Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0%"));
    for (int quarter = 1; quarter <= 4; ++quarter) {
        const int y = plot.bottom() - plot.height() * quarter / 4;
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
    }

    const qreal slot = qreal(plot.width()) / SlotCount();
    const qreal gap = slot >= 4 ? 1 : 0;
    const auto barRect = [&](int index, qreal minimumWidth) {
        const long double p = FOdds.Probabilities[std::size_t(FShownMin - FOdds.MinTotal + index)];
        const auto height = qreal(p / FHighest * plot.height());
        qreal left = plot.left() + slot * index + gap / 2;
        qreal width = slot - gap;
        if (width < minimumWidth) {
            left -= (minimumWidth - width) / 2;
            width = minimumWidth;
        }
        return QRectF(left, plot.bottom() + 1 - height, width, height);
    };
    for (int i = 0; i < SlotCount(); ++i) {
        if (FOdds.Exactly(FShownMin + i) > 0)
            painter.fillRect(barRect(i, 0), BarColour);
    }
    if (Shows(FChosen)) {
        // A chosen bar stays visible however narrow the bars are.
        QRectF bar = barRect(int(FChosen - FShownMin), 3);
        if (bar.height() < 2)
            bar.setTop(bar.bottom() - 2);
        painter.fillRect(bar, ChosenColour);
    }

    // The axis and the labelled totals below it.
    painter.setPen(text);
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    const int labelWidth
        = metrics.horizontalAdvance(
              std::max(QString::number(ShownMax()), QString::number(FShownMin),
                  [](const QString &a, const QString &b) { return a.size() < b.size(); }))
        + metrics.averageCharWidth() * 3;
    const std::int64_t step = LabelStep(SlotCount(), plot.width(), labelWidth, TotalLabelSteps);
    // The first multiple of step at or above the smallest total, which may
    // be below zero.
    std::int64_t first = FShownMin / step * step;
    if (first < FShownMin)
        first += step;
    for (std::int64_t total = first; total <= ShownMax(); total += step) {
        const qreal x = plot.left() + slot * (qreal(total - FShownMin) + 0.5);
        painter.drawLine(QPointF(x, plot.bottom() + 1), QPointF(x, plot.bottom() + 4));
        painter.drawText(
            QRectF(x - labelWidth / 2.0, plot.bottom() + 5, labelWidth, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, QString::number(total));
    }

    // The total rolled: a triangle under its bar.
    if (FRolled && Shows(*FRolled)) {
        const qreal x = plot.left() + slot * (qreal(*FRolled - FShownMin) + 0.5);
        const qreal y = plot.bottom() + 5 + metrics.height();
        QPainterPath arrow;
        arrow.moveTo(x, y);
        arrow.lineTo(x - 6, y + 9);
        arrow.lineTo(x + 6, y + 9);
        arrow.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(arrow, RolledColour);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    DrawFocusFrame(this, painter);
}

void TOddsChart::Choose(std::int64_t Total)
{
    if (FShownCount == 0)
        return;
    const std::int64_t total = std::clamp<std::int64_t>(Total, FShownMin, ShownMax());
    emit TotalChosen(total);
}

void TOddsChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (const auto total = TotalAt(event->position().toPoint()))
            emit TotalChosen(*total);
    }
    QWidget::mousePressEvent(event);
}

void TOddsChart::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        Choose(std::int64_t(FChosen) - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        Choose(std::int64_t(FChosen) + 1);
        break;
    case Qt::Key_PageDown:
        Choose(std::int64_t(FChosen) - 10);
        break;
    case Qt::Key_PageUp:
        Choose(std::int64_t(FChosen) + 10);
        break;
    case Qt::Key_Home:
        Choose(FShownMin);
        break;
    case Qt::Key_End:
        Choose(ShownMax());
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

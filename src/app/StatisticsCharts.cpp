/*
 * Paints the two charts of the statistics window: one draws how often each face of a die kind came
 * up, as bars against the level a fair die would reach; the other draws each roll's percentile in
 * roll order, with the run's running mean through them. TFaceChart keeps its own copy of the table
 * it is given. TPercentileChart keeps only a pointer and reads the run's rolls, or its spans, each
 * time it paints. Both share PlotArea for their margins, take their text and grid colours from the
 * palette, show a centred message when there is nothing to draw, and end with a focus frame
 * because they take keyboard focus.
 */
#include "StatisticsCharts.h"

#include "AccessibleControls.h"
#include "ChartDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Fills the face chart's bars as well as the percentile chart's dots and column ranges.
const QColor BarColour(0, 128, 0);
const QColor ExpectedColour(192, 0, 0);
const QColor MeanColour(0, 64, 192);

// The faces labelled under the axis: the first, then every step-th.
constexpr std::array<int, 20> FaceLabelSteps { 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000,
    2000, 5000, 10000, 20000, 50000, 100000, 200000, 500000 };

// The plot inside a chart: room on the left for the scale's widest label,
// below for one line of labels.
QRect PlotArea(const QWidget *widget, const QString &widestLabel)
{
    const QFontMetrics metrics = widget->fontMetrics();
    const int left = metrics.horizontalAdvance(widestLabel) + metrics.averageCharWidth() * 2;
    const int top = metrics.height();
    const int bottom = metrics.height() + metrics.height() / 2;
    const int right = metrics.averageCharWidth() * 2;
    // The left margin is the widest scale label plus two average characters. With a 21-pixel label
    // and 6-pixel characters it is 21 + 12 = 33. The width and height never drop below 1, so a
    // tiny widget still gives the callers a non-empty plot to divide by.
    return QRect(left, top, std::max(1, widget->width() - left - right),
        std::max(1, widget->height() - top - bottom));
}

} // namespace

TFaceChart::TFaceChart(QWidget *parent)
    : QWidget(parent)
{
    // Before a screen reader can ask: the chart reads as a chart.
    InstallProgramAccessibility();
    // Strong focus lets Tab reach the chart, so a screen reader can read its description;
    // DrawFocusFrame shows that it has focus.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TFaceChart::SetTable(const TFaceTable *Table)
{
    // A null table leaves a default TFaceTable in FTable, so FHasTable, not the table itself,
    // tells paintEvent whether there is anything to draw.
    FHasTable = Table != nullptr;
    FTable = Table ? *Table : TFaceTable();
    update();
}

QSize TFaceChart::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Both hints are counted in the font's units, so the chart grows with a larger font.
    return QSize(metrics.averageCharWidth() * 60, metrics.height() * 11);
}

QSize TFaceChart::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.averageCharWidth() * 30, metrics.height() * 7);
}

void TFaceChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(40);

    // With no table, or no dice in it, there is nothing to scale by, and the message stands in for
    // the whole chart.
    if (!FHasTable || FTable.Dice == 0) {
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No dice yet"));
        DrawFocusFrame(this, painter);
        return;
    }

    const double expected = FTable.Expected();
    const std::uint64_t most = *std::max_element(FTable.Counts.begin(), FTable.Counts.end());
    // The scale runs to a round count above the tallest bar and the fair level.
    const double highest = std::max(double(most), expected);
    // Magnitude is the power of ten at or below the highest value. The loop takes the first of 1,
    // 2, 2.5, 5 or 10 times it that reaches that value. For 37: magnitude 10, and 10, 20 and 25
    // fall short, so top is 50. Below 1 the magnitude is 1. Ten times the magnitude always reaches
    // the value, so the loop always ends on a valid top.
    const double magnitude = std::pow(10.0, std::floor(std::log10(std::max(highest, 1.0))));
    double top = magnitude;
    for (double factor : { 1.0, 2.0, 2.5, 5.0, 10.0 }) {
        top = factor * magnitude;
        if (top >= highest)
            break;
    }
    // Ten significant digits print 2.5 as "2.5" and 500000 without an exponent.
    const QString topLabel = QString::number(top, 'g', 10);
    const QString fairLabel
        = QStringLiteral("fair: ") + StatisticsNumberText(std::round(expected * 10) / 10);
    // The fair level's label stands right of the bars, in a margin of its own.
    const int fairWidth = metrics.horizontalAdvance(fairLabel) + metrics.averageCharWidth();
    QRect plot = PlotArea(this, topLabel);
    // The plot gives up room on its right for the fair label, which is drawn just past
    // plot.right().
    plot.setWidth(std::max(1, plot.width() - fairWidth));
    // Count 0 maps to plot.bottom() + 1 and count top to plot.top(). With the plot's top at 20 and
    // a height of 100, 0 lands at 120 and top at 20.
    const auto yOf = [&](double count) { return plot.bottom() + 1 - count / top * plot.height(); };

    painter.setPen(text);
    // The top and zero labels are right-aligned 6 pixels short of the plot and centred on their
    // own levels.
    for (const auto &[count, label] :
        { std::pair(top, topLabel), std::pair(0.0, QStringLiteral("0")) })
        painter.drawText(
            QRectF(0, yOf(count) - metrics.height() / 2.0, plot.left() - 6, metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, label);
    // Four grid lines at each quarter of the scale; the fourth lies along the top.
    for (int quarter = 1; quarter <= 4; ++quarter) {
        painter.setPen(grid);
        const qreal y = yOf(top * quarter / 4);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    const int faceCount = int(FTable.Counts.size());
    const qreal slot = qreal(plot.width()) / faceCount;
    // A gap of a sixth of the slot, at least 1 pixel, separates the bars only when the slot is 4
    // pixels or wider. A 30-pixel slot gives a 5-pixel gap and a 25-pixel bar. Narrower slots
    // touch, so the bars do not vanish.
    const qreal gap = slot >= 4 ? std::max(1.0, slot / 6) : 0;
    for (int i = 0; i < faceCount; ++i) {
        const qreal y = yOf(double(FTable.Counts[std::size_t(i)]));
        painter.fillRect(
            QRectF(plot.left() + slot * i + gap / 2, y, slot - gap, plot.bottom() + 1 - y),
            BarColour);
    }

    // The level a fair die reaches on every face.
    const qreal fair = yOf(expected);
    painter.setPen(QPen(ExpectedColour, 2, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), fair), QPointF(plot.right(), fair));
    painter.drawText(QRectF(plot.right() + metrics.averageCharWidth(),
                         fair - metrics.height() / 2.0, fairWidth, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, fairLabel);

    painter.setPen(text);
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    const int lastFace = FTable.FirstFace + faceCount - 1;
    // Every label slot is as wide as the last face's number plus two characters. LabelStep picks
    // from FaceLabelSteps using the face count, the plot width and this width.
    const int labelWidth
        = metrics.horizontalAdvance(QString::number(lastFace)) + metrics.averageCharWidth() * 2;
    const int step = LabelStep(faceCount, plot.width(), labelWidth, FaceLabelSteps);
    for (int i = 0; i < faceCount; ++i) {
        // Labels fall on face numbers, not on indexes, that divide by step. A d20 with step 5
        // reads 1, 5, 10, 15, 20.
        const int face = FTable.FirstFace + i;
        // The first face always, then every step-th.
        if (i != 0 && face % step != 0)
            continue;
        const qreal x = plot.left() + slot * (i + 0.5);
        // On a FateDie every face above 0 reads "+1"; zero and negative faces show their number.
        const QString label
            = FTable.Kind == FateDie && face > 0 ? QStringLiteral("+1") : QString::number(face);
        painter.drawText(
            QRectF(x - labelWidth / 2.0, plot.bottom() + 3, labelWidth, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, label);
    }
    DrawFocusFrame(this, painter);
}

TPercentileChart::TPercentileChart(QWidget *parent)
    : QWidget(parent)
{
    // Before a screen reader can ask: the chart reads as a chart.
    InstallProgramAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TPercentileChart::SetStatistics(const TRunStatistics *Statistics)
{
    FStatistics = Statistics;
    update();
}

QSize TPercentileChart::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.averageCharWidth() * 60, metrics.height() * 9);
}

QSize TPercentileChart::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(metrics.averageCharWidth() * 30, metrics.height() * 6);
}

void TPercentileChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    QColor grid = text;
    grid.setAlpha(40);

    // Counts every roll, those without odds too, so each keeps its place along the axis. The
    // message shows only when no roll has exact odds.
    const std::size_t rolls = FStatistics ? FStatistics->Size() : 0;
    if (!FStatistics || FStatistics->Luck().Rolls == 0) {
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No rolls yet"));
        DrawFocusFrame(this, painter);
        return;
    }

    const QRect plot = PlotArea(this, QStringLiteral("100"));
    // Percentile 0 maps to plot.bottom() and 1 to plot.top().
    const auto yOf = [&](double percentile) { return plot.bottom() - percentile * plot.height(); };
    painter.setPen(text);
    for (int percent : { 0, 50, 100 })
        painter.drawText(QRectF(0, yOf(percent / 100.0) - metrics.height() / 2.0, plot.left() - 6,
                             metrics.height()),
            Qt::AlignRight | Qt::AlignVCenter, QString::number(percent));
    painter.setPen(grid);
    painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
    painter.drawLine(QPointF(plot.left(), yOf(1)), QPointF(plot.right(), yOf(1)));
    painter.setPen(QPen(text, 1, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), yOf(0.5)), QPointF(plot.right(), yOf(0.5)));

    // A dot per roll while each has a pixel column of its own; beyond that
    // each column shows the range of its rolls, read from the run's spans,
    // of which there are never more than a few thousand, so that a long run
    // costs no more to draw than a short one. The running mean is sampled
    // at the end of each column.
    const qreal slot = qreal(plot.width()) / qreal(rolls);
    const bool dots = slot >= 1;
    // The dot radius is half a slot, held between 1.5 and 2.5 pixels: a 3-pixel slot gives 1.5, a
    // 10-pixel slot gives 2.5.
    const qreal radius = std::clamp(slot / 2, 1.5, 2.5);
    QPolygonF mean;
    const auto addMean = [&](qreal x, double sum, std::uint64_t counted, bool last) {
        // A mean point is added only once x has moved a pixel past the previous one, or for the
        // last roll or span. This keeps the polyline to about one point per pixel column. Nothing
        // is added before anything is counted, so the division never has a zero count.
        if (counted > 0 && (mean.isEmpty() || x - mean.last().x() >= 1 || last))
            mean.append(QPointF(x, yOf(sum / double(counted))));
    };
    // Smoothing is used only for the dots; the filled columns sit on whole pixels.
    painter.setRenderHint(QPainter::Antialiasing, dots);
    painter.setPen(QPen(BarColour, 1));
    painter.setBrush(BarColour);
    if (dots) {
        double sum = 0;
        std::uint64_t counted = 0;
        for (std::size_t i = 0; i < rolls; ++i) {
            const double percentile = FStatistics->Rolls()[i].Percentile;
            const qreal x = plot.left() + slot * (qreal(i) + 0.5);
            // A NaN percentile marks a roll without exact odds. It keeps its slot but gets no dot
            // and is left out of the mean.
            if (!std::isnan(percentile)) {
                sum += percentile;
                ++counted;
                painter.drawEllipse(QPointF(x, yOf(percentile)), radius, radius);
            }
            addMean(x, sum, counted, i + 1 == rolls);
        }
    } else {
        const std::vector<TRollSpan> &spans = FStatistics->Spans();
        const std::size_t spanRolls = FStatistics->SpanRolls();
        int column = -1;
        qreal right = 0;
        // Start values outside 0 to 1, so a column with no percentiles fails high >= low and draws
        // nothing.
        double low = 2, high = -1;
        // Spans wider than a pixel, in a run just past the width of the
        // plot, fill their width.
        const auto flush = [&] {
            // The column's range is at least 1 pixel wide, and 1 pixel taller than its span of
            // values, so a single value still shows.
            if (column >= 0 && high >= low)
                painter.fillRect(QRectF(column, yOf(high), std::max(1.0, right - column),
                                     yOf(low) - yOf(high) + 1),
                    BarColour);
        };
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const TRollSpan &span = spans[i];
            const std::size_t first = i * spanRolls;
            // Span i covers spanRolls consecutive rolls from i × spanRolls; the last one can be
            // shorter. With spanRolls 4 and 10 rolls, span 2 covers rolls 8 and 9.
            const std::size_t last = std::min(rolls, first + spanRolls) - 1;
            const qreal from = plot.left() + slot * (qreal(first) + 0.5);
            const qreal to = plot.left() + slot * (qreal(last) + 0.5);
            if (span.HasPercentiles()) {
                // A span that starts in a new whole-pixel column first draws the column collected
                // so far. Spans that start in the same column merge their low and high.
                if (int(from) != column) {
                    flush();
                    column = int(from);
                    right = from;
                    low = 2;
                    high = -1;
                }
                right = std::max(right, to);
                low = std::min(low, span.Low);
                high = std::max(high, span.High);
            }
            // The mean is sampled at the x of the span's last roll.
            addMean(to, span.Sum, span.Counted, i + 1 == spans.size());
        }
        flush();
    }
    // Smoothing is on for the mean line only and off again before the focus frame.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(MeanColour, 2));
    painter.drawPolyline(mean);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawFocusFrame(this, painter);
}

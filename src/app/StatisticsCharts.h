#pragma once

#include "RollStatistics.h"

#include <QWidget>

#include <vector>

// How often each face of one kind of die came up, as bars, with the level a
// fair die would reach marked across them.
class TFaceChart : public QWidget
{
    Q_OBJECT

public:
    explicit TFaceChart(QWidget *parent = nullptr);

    // A copy: the chart is redrawn from it while the run goes on.
    void SetTable(const TFaceTable *Table);
    const TFaceTable &Table() const { return FTable; }
    bool HasTable() const { return FHasTable; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TFaceTable FTable;
    bool FHasTable = false;
};

// Every roll's mid-percentile in roll order, oldest on the left, with the
// middle of 50 marked and the running mean of the run drawn through them.
class TPercentileChart : public QWidget
{
    Q_OBJECT

public:
    explicit TPercentileChart(QWidget *parent = nullptr);

    // Reads Statistics when painting; it must outlive the chart.
    void SetStatistics(const TRunStatistics *Statistics);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const TRunStatistics *FStatistics = nullptr;
};

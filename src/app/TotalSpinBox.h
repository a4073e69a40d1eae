#pragma once

#include <QSpinBox>

#include <cstdint>

// A spin box of totals that may lie anywhere in 64 bits, as a dice
// expression's can ("1000000000*3+d6"). A total's range is narrow (at most
// the odds' million totals), so the box counts from the range's lowest
// total and shows each value as that total. Where the totals fit an int it
// counts from zero, an ordinary spin box.
class TTotalSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    void SetTotals(std::int64_t Least, std::int64_t Most);
    std::int64_t Total() const;
    void SetTotal(std::int64_t Total);

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;

private:
    std::int64_t FBase = 0;
};

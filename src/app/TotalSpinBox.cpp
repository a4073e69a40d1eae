/*
 * Stores 64-bit totals in a QSpinBox's int range by counting from an offset, FBase, which
 * SetTotals sets. Total, SetTotal, the text conversions and validation all add or subtract that
 * offset. When the range fits an int the offset is zero, and the base class's own validation and
 * parsing are used.
 */
#include "TotalSpinBox.h"

#include <algorithm>
#include <climits>

void TTotalSpinBox::SetTotals(std::int64_t Least, std::int64_t Most)
{
    // Example: totals 3000000001 to 3000000018 pass INT_MAX, so FBase is 3000000001 and the range
    // becomes 0 to 17. A total of 3000000005 is then value 4.
    FBase = Least >= INT_MIN && Most <= INT_MAX ? 0 : Least;
    setRange(int(Least - FBase), int(Most - FBase));
}

std::int64_t TTotalSpinBox::Total() const
{
    return FBase + value();
}

void TTotalSpinBox::SetTotal(std::int64_t Total)
{
    // A total outside the range is clamped to the nearer end before the int cast.
    setValue(int(std::clamp<std::int64_t>(Total - FBase, minimum(), maximum())));
}

QValidator::State TTotalSpinBox::validate(QString &input, int &pos) const
{
    if (FBase == 0)
        return QSpinBox::validate(input, pos);
    const QString text = input.trimmed();
    if (text.isEmpty() || text == QLatin1String("-"))
        return QValidator::Intermediate;
    bool number = false;
    const qlonglong total = text.toLongLong(&number);
    if (!number)
        return QValidator::Invalid;
    // A total typed digit by digit passes outside the range on its way.
    return total - FBase >= minimum() && total - FBase <= maximum() ? QValidator::Acceptable
                                                                    : QValidator::Intermediate;
}

QString TTotalSpinBox::textFromValue(int value) const
{
    return QString::number(FBase + value);
}

int TTotalSpinBox::valueFromText(const QString &text) const
{
    if (FBase == 0)
        return QSpinBox::valueFromText(text);
    bool number = false;
    const qlonglong total = text.trimmed().toLongLong(&number);
    if (!number)
        return value();
    return int(std::clamp<std::int64_t>(total - FBase, minimum(), maximum()));
}

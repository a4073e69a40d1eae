#include "StepSpinBox.h"

QValidator::State TStepSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    return input == textFromValue(value()) ? QValidator::Acceptable : QValidator::Invalid;
}

QString TStepSpinBox::textFromValue(int value) const
{
    return QString::number(value);
}

int TStepSpinBox::valueFromText(const QString &text) const
{
    return text.toInt();
}

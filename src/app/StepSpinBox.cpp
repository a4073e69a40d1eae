#include "StepSpinBox.h"

QValidator::State TStepSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    return input == textFromValue(value()) ? QValidator::Acceptable : QValidator::Invalid;
}

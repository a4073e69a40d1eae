#pragma once

#include <QSpinBox>

// A spin box whose value changes only by its arrows, the arrow keys and the
// mouse wheel. Its text field takes no typed, pasted, dropped or cut text:
// every edit that would change the shown text is refused, while stepping
// sets the text itself.
class TStepSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    // The program's texts are English whatever the locale: ASCII digits,
    // no group separators.
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
};

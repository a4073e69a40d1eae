#pragma once

#include <QSpinBox>

// A spin box whose value changes only by its arrows, the arrow keys and the
// mouse wheel. Its text field takes no typed, pasted, dropped or cut text:
// every edit that would change the shown text is refused, while stepping
// sets the text itself.
//
// It steps by one and only by one: Page Up and Page Down count as Up and
// Down, no modifier key multiplies a key press or a wheel notch, and a
// request for several steps at once (several notches in one wheel event) is
// carried out one step after the other, each shown and announced on its own.
class TStepSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    QValidator::State validate(QString &input, int &pos) const override;
    void stepBy(int steps) override;

protected:
    // The program's texts are English whatever the locale: ASCII digits,
    // no group separators.
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

#include "StepSpinBox.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QWheelEvent>

QValidator::State TStepSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    return input == textFromValue(value()) ? QValidator::Acceptable : QValidator::Invalid;
}

void TStepSpinBox::stepBy(int steps)
{
    // Whoever listens to the value sees every value in between, as when
    // the arrow is pressed that many times.
    const int step = steps < 0 ? -1 : 1;
    for (int done = 0; done != steps; done += step) {
        const int before = value();
        QSpinBox::stepBy(step);
        if (value() == before)
            break; // stopped at a bound
    }
}

void TStepSpinBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp
        && key != Qt::Key_PageDown) {
        QSpinBox::keyPressEvent(event);
        return;
    }
    // The base class steps ten at a time for the page keys and the step
    // modifier, and twice on the first repeat of a held key before its own
    // timer takes over. Here every press, repeated or not, is one step.
    event->accept();
    const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
    if (!(stepEnabled() & (up ? StepUpEnabled : StepDownEnabled)))
        return;
    stepBy(up ? 1 : -1);
#if QT_CONFIG(accessibility)
    QAccessibleValueChangeEvent change(this, value());
    QAccessible::updateAccessibility(&change);
#endif
}

void TStepSpinBox::wheelEvent(QWheelEvent *event)
{
    // With the step modifier held the base class makes a notch worth ten.
    event->setModifiers(Qt::NoModifier);
    QSpinBox::wheelEvent(event);
}

QString TStepSpinBox::textFromValue(int value) const
{
    return QString::number(value);
}

int TStepSpinBox::valueFromText(const QString &text) const
{
    return text.toInt();
}

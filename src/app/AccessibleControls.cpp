#include "AccessibleControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// A button's text as spoken: the access key's ampersand is not read.
QString WithoutAccessKey(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x1F"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x1F"), QStringLiteral("&"));
    return text;
}

class TAccessibleChoiceButton : public QAccessibleWidget
{
public:
    explicit TAccessibleChoiceButton(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name && Button()->accessibleName().isEmpty())
            return WithoutAccessKey(Button()->text()).trimmed();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        state.pressed = Button()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (Button()->isEnabled())
            names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (!Button()->isEnabled())
            return;
        // Pressed or toggled, the button is chosen as by the mouse: it
        // goes down, its group lets the other one up, and its click
        // handler runs. An exclusive group never lets it up again.
        if (actionName == pressAction() || actionName == toggleAction())
            Button()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton *Button() const { return static_cast<QAbstractButton *>(widget()); }
};

class TAccessibleSelector : public QAccessibleWidget
{
public:
    explicit TAccessibleSelector(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return Combo()->lineEdit() ? Combo()->lineEdit()->text() : Combo()->currentText();
        return QAccessibleWidget::text(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = Combo()->isEditable();
        state.expandable = true;
        state.expanded = Combo()->view() && Combo()->view()->isVisible();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (Combo()->isEnabled())
            names << showMenuAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (!Combo()->isEnabled())
            return;
        if (actionName == showMenuAction() || actionName == pressAction()) {
            if (Combo()->view() && Combo()->view()->isVisible())
                Combo()->hidePopup();
            else
                Combo()->showPopup();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }

private:
    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }
};

bool IsChoiceButton(QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    return button && button->isCheckable() && button->group() && button->group()->exclusive();
}

QAccessibleInterface *ProgramAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (IsChoiceButton(object))
        return new TAccessibleChoiceButton(static_cast<QAbstractButton *>(object));
    if (auto *combo = qobject_cast<QComboBox *>(object);
        combo && combo->isEditable() && !combo->accessibleName().isEmpty())
        return new TAccessibleSelector(combo);
    // Asked by class from the most derived on: reaching a plain container
    // class means the toolkit knew no better role for it.
    const bool plainContainer
        = className == QLatin1String("QWidget") || className == QLatin1String("QFrame");
    if (!plainContainer)
        return nullptr;
    if (widget->isWindow()
        && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (!widget->isWindow() && !widget->accessibleName().isEmpty())
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    return nullptr;
}

// Whether the program's own interface stands for the widget, as
// ProgramAccessible decides it once the widget is complete.
bool HasOwnInterface(QWidget *widget, QAccessibleInterface *iface)
{
    if (IsChoiceButton(widget))
        return dynamic_cast<TAccessibleChoiceButton *>(iface);
    if (auto *combo = qobject_cast<QComboBox *>(widget);
        combo && combo->isEditable() && !combo->accessibleName().isEmpty())
        return dynamic_cast<TAccessibleSelector *>(iface);
    const QByteArray className = widget->metaObject()->className();
    const bool plainContainer = className == "QFrame" || className == "QWidget"
        || (widget->isWindow() && widget->metaObject()->superClass() == &QWidget::staticMetaObject);
    if (plainContainer && widget->isWindow())
        return iface->role() == QAccessible::Window;
    if (plainContainer && !widget->accessibleName().isEmpty())
        return iface->role() == QAccessible::Grouping;
    return true;
}

} // namespace

void InstallProgramAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(ProgramAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void SettleAccessibility(QWidget *Window)
{
    InstallProgramAccessibility();
    TrimAccessibleNames(Window);
    // A screen reader that is listening asks for a control while it is
    // being made, before its name and settings are in place, and the
    // interface made then would stay. Such a one is dropped, and the next
    // question gets the right one.
    QList<QWidget *> widgets = Window->findChildren<QWidget *>();
    widgets.prepend(Window);
    for (QWidget *widget : std::as_const(widgets)) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        if (iface && !HasOwnInterface(widget, iface))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

void TrimAccessibleNames(QWidget *Window)
{
    const auto trim = [](QWidget *widget, const QString &shown) {
        const QString spoken = shown.trimmed();
        if (widget->accessibleName().isEmpty() && spoken != shown && !spoken.isEmpty())
            widget->setAccessibleName(spoken);
    };
    for (QLabel *label : Window->findChildren<QLabel *>())
        trim(label, label->text());
    for (QAbstractButton *button : Window->findChildren<QAbstractButton *>())
        trim(button, WithoutAccessKey(button->text()));
    for (QGroupBox *group : Window->findChildren<QGroupBox *>())
        trim(group, WithoutAccessKey(group->title()));
}

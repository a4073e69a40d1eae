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
#include <QTextDocumentFragment>

namespace {

// A button's text as spoken: the access key's ampersand is not read.
QString WithoutAccessKey(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x1F"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x1F"), QStringLiteral("&"));
    return text;
}

// One of an exclusive group is a radio button to a screen reader, whatever
// it looks like: "one of seven", and choosing it lets the others go.
class TAccessibleChoiceButton : public QAccessibleWidget
{
public:
    explicit TAccessibleChoiceButton(QAbstractButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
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

// A label says it can take the focus only when Tab can give it: one that
// lets the mouse select its text takes a click's focus, and the toolkit
// would call it focusable, sending a screen reader's user looking for it.
class TAccessibleLabel : public QAccessibleWidget
{
public:
    explicit TAccessibleLabel(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type != QAccessible::Name || !Label()->accessibleName().isEmpty())
            return QAccessibleWidget::text(type);
        QString shown = Label()->text();
        if (Label()->textFormat() == Qt::RichText
            || (Label()->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown)))
            shown = QTextDocumentFragment::fromHtml(shown).toPlainText();
        return Label()->buddy() ? WithoutAccessKey(shown) : shown;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focusable = (Label()->focusPolicy() & Qt::TabFocus) != 0;
        return state;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && Label()->buddy())
            if (QAccessibleInterface *buddy
                = QAccessible::queryAccessibleInterface(Label()->buddy()))
                found.append({ buddy, QAccessible::Labelled });
        return found;
    }

private:
    QLabel *Label() const { return static_cast<QLabel *>(widget()); }
};

// Labels of words; a picture keeps the toolkit's own, which describes it.
bool IsTextLabel(QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    return label && label->metaObject() == &QLabel::staticMetaObject && label->pixmap().isNull();
}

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
    // The charts of the statistics, like the odds chart, read as charts.
    if (className == QLatin1String("TFaceChart") || className == QLatin1String("TPercentileChart"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    if (IsTextLabel(object))
        return new TAccessibleLabel(static_cast<QLabel *>(object));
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
    if (IsTextLabel(widget))
        return dynamic_cast<TAccessibleLabel *>(iface);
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

#include "ContextMenuKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

const char InstalledProperty[] = "pipscastContextMenuKeys";

bool IsMenuKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// Where a right click would have landed for the keyboard: the text cursor
// of a text field, the current cell of a list or table, else the middle of
// the control.
QPoint MenuPoint(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        const QRect cell = view->visualRect(view->currentIndex())
                               .intersected(view->viewport()->rect())
                               .translated(view->viewport()->pos());
        if (!cell.isEmpty())
            return QPoint(cell.left() + std::min(cell.width() / 2, 40), cell.center().y());
    }
    return control->rect().center();
}

// One filter on the application serves every window that asked for it, so
// that controls made after the window, and the menus that open, are seen
// too.
class TContextMenuKeys : public QObject
{
public:
    using QObject::QObject;

    static TContextMenuKeys *Instance()
    {
        static QPointer<TContextMenuKeys> filter;
        if (!filter && QCoreApplication::instance()) {
            filter = new TContextMenuKeys(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(filter);
        }
        return filter;
    }

    bool Open(QWidget *window)
    {
        QWidget *control = window->focusWidget();
        if (!control || !control->isEnabled() || !control->isVisible())
            control = window;
        // An editable selector's text field has its own edit menu.
        if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit())
            control = combo->lineEdit();
        const QPoint point = MenuPoint(control);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, point, control->mapToGlobal(point),
            QGuiApplication::keyboardModifiers());
        FOpening = true;
        // Sent, not called: the event goes up from the control to its
        // parents until one has a menu, as a right click's does.
        QApplication::sendEvent(control, &event);
        FOpening = false;
        return event.isAccepted();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!IsMenuKey(key))
                return false;
            QWidget *window = WindowOf(watched);
            if (!window)
                return false;
            // The X server's own Menu key also comes as a context menu event
            // of its own; that one is dropped, so the menu opens once and at
            // the control rather than under the mouse.
            FSkipPlatformMenu = key->key() == Qt::Key_Menu;
            Open(window);
            return true;
        }
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Menu)
                FSkipPlatformMenu = false;
            return false;
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            if (FOpening || menu->reason() != QContextMenuEvent::Keyboard || !FSkipPlatformMenu)
                return false;
            FSkipPlatformMenu = false;
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The window that asked for the keys and holds the receiver, if any.
    static QWidget *WindowOf(QObject *watched)
    {
        if (!watched->isWidgetType())
            return nullptr;
        QWidget *window = static_cast<QWidget *>(watched)->window();
        return window->property(InstalledProperty).toBool() ? window : nullptr;
    }

    bool FOpening = false;
    bool FSkipPlatformMenu = false;
};

} // namespace

void InstallContextMenuKeys(QWidget *Window)
{
    Window->setProperty(InstalledProperty, true);
    TContextMenuKeys::Instance();
}

bool OpenContextMenuByKeyboard(QWidget *Window)
{
    TContextMenuKeys *filter = TContextMenuKeys::Instance();
    return filter && filter->Open(Window);
}

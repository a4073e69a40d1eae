#include "AccessibleControls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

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

    // Made before its picture was set, a label showing one still reads as
    // a picture.
    QAccessible::Role role() const override
    {
        return Label()->pixmap().isNull() ? QAccessible::StaticText : QAccessible::Graphic;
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
    // To a screen reader a die face is a picture and a results window a
    // window of its own, not the empty fillers that plain widgets stand
    // for: with these roles it reads the face's name when it comes across
    // one, and announces the window with its roll when the window comes up.
    if (className == QLatin1String("TFaceImage"))
        return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (className == QLatin1String("TResultsForm"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    // The charts of the odds and the statistics read as charts.
    if (className == QLatin1String("TOddsChart") || className == QLatin1String("TFaceChart")
        || className == QLatin1String("TPercentileChart"))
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
    // A picture given to a label after a screen reader first asked for it
    // goes back to the toolkit's own interface.
    if (qobject_cast<QLabel *>(widget))
        return IsTextLabel(widget) == (dynamic_cast<TAccessibleLabel *>(iface) != nullptr);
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

// ---------------------------------------------------------------------------
// Places on the screen in the screen's own pixels.
//
// The toolkit's bridge to the desktop's accessibility bus answers "where is
// this object" with the toolkit's device-independent coordinates: on a
// screen scaled by 2 every object is reported at half its place and size,
// and a magnifier or a "click on object" lands elsewhere. The bridge is a
// bus object of the toolkit's connection to that bus; the program puts its
// own object in its place, which answers the questions about places and
// sizes in the screen's pixels and hands every other question to the
// toolkit's, unchanged.

const char AccessibleObjectsPath[] = "/org/a11y/atspi/accessible";
const char AccessibleRootPath[] = "/org/a11y/atspi/accessible/root";
// The coordinate kinds of the bus's questions.
constexpr uint CoordinatesOfScreen = 0;
constexpr uint CoordinatesOfWindow = 1;
constexpr uint CoordinatesOfParent = 2;

QPoint Scaled(const QPoint &point, qreal factor)
{
    return (QPointF(point) * factor).toPoint();
}

QSize Scaled(const QSize &size, qreal factor)
{
    return (QSizeF(size) * factor).toSize();
}

// Where the X server has the window's client area: exact, where scaling
// its device-independent place back could be a pixel off (an odd frame
// width halves to a fraction). Answered by the local X server at once.
std::optional<QPoint> X11ClientOrigin(QWindow *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->handle())
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    const xcb_translate_coordinates_cookie_t cookie
        = xcb_translate_coordinates(connection, xcb_window_t(window->winId()), screen->root, 0, 0);
    xcb_translate_coordinates_reply_t *reply
        = xcb_translate_coordinates_reply(connection, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint origin(reply->dst_x, reply->dst_y);
    std::free(reply);
    return origin;
}

// The client area's top left corner in the screen's pixels.
QPoint DeviceOrigin(QWindow *window)
{
    if (window->devicePixelRatio() != 1)
        if (const std::optional<QPoint> origin = X11ClientOrigin(window))
            return *origin;
    const QPoint logical = window->geometry().topLeft();
    QScreen *screen = window->screen();
    if (!screen)
        return logical;
    // A screen keeps its own top left corner; what lies in it scales from
    // there.
    const QPoint screenOrigin = screen->geometry().topLeft();
    return screenOrigin + Scaled(logical - screenOrigin, screen->devicePixelRatio());
}

QWindow *TopLevelWindow(QAccessibleInterface *iface)
{
    QWindow *window = iface->window();
    while (window && window->parent())
        window = window->parent();
    return window;
}

} // namespace

QRect AccessibleScreenRect(QAccessibleInterface *Interface, const QRect &Logical)
{
    if (Logical.isNull())
        return Logical;
    if (QWindow *window = Interface ? TopLevelWindow(Interface) : nullptr) {
        const qreal factor = window->devicePixelRatio();
        return QRect(
            DeviceOrigin(window) + Scaled(Logical.topLeft() - window->geometry().topLeft(), factor),
            Scaled(Logical.size(), factor));
    }
    QScreen *screen = QGuiApplication::screenAt(Logical.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Logical;
    const QPoint screenOrigin = screen->geometry().topLeft();
    const qreal factor = screen->devicePixelRatio();
    return QRect(screenOrigin + Scaled(Logical.topLeft() - screenOrigin, factor),
        Scaled(Logical.size(), factor));
}

QPoint AccessibleLogicalPoint(QAccessibleInterface *Interface, const QPoint &Device)
{
    QWindow *window = Interface ? TopLevelWindow(Interface) : nullptr;
    if (!window)
        return Device;
    const qreal factor = window->devicePixelRatio();
    return window->geometry().topLeft() + Scaled(Device - DeviceOrigin(window), 1 / factor);
}

namespace {

QAccessibleInterface *InterfaceAtPath(const QString &path)
{
    if (path == QLatin1String(AccessibleRootPath))
        return QAccessible::queryAccessibleInterface(qApp);
    bool number = false;
    const QAccessible::Id id = path.section(QLatin1Char('/'), -1).toUInt(&number);
    return number ? QAccessible::accessibleInterface(id) : nullptr;
}

// Where the kind of coordinates asked for starts: the screen's corner, the
// window's or the parent's, in the screen's pixels.
QPoint CoordinatesOrigin(QAccessibleInterface *iface, uint kind)
{
    QAccessibleInterface *reference = nullptr;
    if (kind == CoordinatesOfWindow) {
        reference = iface;
        while (reference->parent() && reference->parent()->role() != QAccessible::Application)
            reference = reference->parent();
    } else if (kind == CoordinatesOfParent) {
        reference = iface->parent();
    }
    return reference ? AccessibleScreenRect(reference, reference->rect()).topLeft() : QPoint();
}

class TScreenPixelsBridge : public QDBusVirtualObject
{
public:
    TScreenPixelsBridge(QDBusVirtualObject *Toolkit, QObject *parent)
        : QDBusVirtualObject(parent)
        , FToolkit(Toolkit)
    {
    }

    QString introspect(const QString &path) const override
    {
        return FToolkit ? FToolkit->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (!FToolkit)
            return false;
        QAccessibleInterface *iface = InterfaceAtPath(message.path());
        if (iface && iface->isValid() && Answer(iface, message, connection))
            return true;
        return FToolkit->handleMessage(message, connection);
    }

private:
    bool Answer(
        QAccessibleInterface *iface, const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (interface == QLatin1String("org.a11y.atspi.Component")) {
            if (member == QLatin1String("GetExtents") && arguments.size() == 1) {
                const QRect box = Box(iface, iface->rect(), arguments[0].toUInt());
                return connection.send(message.createReply(QVariant::fromValue(box)));
            }
            if (member == QLatin1String("GetPosition") && arguments.size() == 1) {
                const QRect box = Box(iface, iface->rect(), arguments[0].toUInt());
                return connection.send(message.createReply(QList<QVariant> { box.x(), box.y() }));
            }
            if (member == QLatin1String("GetSize") && arguments.isEmpty()) {
                const QRect box = AccessibleScreenRect(iface, iface->rect());
                return connection.send(
                    message.createReply(QList<QVariant> { box.width(), box.height() }));
            }
            if ((member == QLatin1String("Contains")
                    || member == QLatin1String("GetAccessibleAtPoint"))
                && arguments.size() == 3)
                return AskAtPoint(iface, message, connection);
            return false;
        }
        if (interface == QLatin1String("org.a11y.atspi.Text")) {
            QAccessibleTextInterface *text = iface->textInterface();
            if (!text)
                return false;
            if (member == QLatin1String("GetCharacterExtents") && arguments.size() == 2) {
                const QRect box
                    = Box(iface, text->characterRect(arguments[0].toInt()), arguments[1].toUInt());
                return connection.send(message.createReply(
                    QList<QVariant> { box.x(), box.y(), box.width(), box.height() }));
            }
            if (member == QLatin1String("GetOffsetAtPoint") && arguments.size() == 3)
                return AskAtPoint(iface, message, connection);
        }
        return false;
    }

    static QRect Box(QAccessibleInterface *iface, const QRect &logical, uint kind)
    {
        const QRect box = AccessibleScreenRect(iface, logical);
        return box.translated(-CoordinatesOrigin(iface, kind));
    }

    // The toolkit's answer to a question about a point, the point taken to
    // its coordinates first. The reply goes to the one who asked.
    bool AskAtPoint(
        QAccessibleInterface *iface, QDBusMessage message, const QDBusConnection &connection)
    {
        QList<QVariant> arguments = message.arguments();
        const uint kind = arguments[2].toUInt();
        const QPoint device
            = QPoint(arguments[0].toInt(), arguments[1].toInt()) + CoordinatesOrigin(iface, kind);
        QPoint logical = AccessibleLogicalPoint(iface, device);
        if (kind != CoordinatesOfScreen) {
            const QRect origin = kind == CoordinatesOfWindow
                ? QRect(TopLevelWindow(iface) ? TopLevelWindow(iface)->geometry() : QRect())
                : (iface->parent() ? iface->parent()->rect() : QRect());
            logical -= origin.topLeft();
        }
        arguments[0] = logical.x();
        arguments[1] = logical.y();
        message.setArguments(arguments);
        return FToolkit->handleMessage(message, connection);
    }

    QPointer<QDBusVirtualObject> FToolkit;
};

// Puts the program's object in the place of the toolkit's, once the toolkit
// has made its own; nothing when there is no accessibility bus.
void TakeOverScreenPlaces()
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    const QString path = QLatin1String(AccessibleObjectsPath);
    auto *toolkit = qobject_cast<QDBusVirtualObject *>(bus.objectRegisteredAt(path));
    if (!toolkit || dynamic_cast<TScreenPixelsBridge *>(toolkit))
        return;
    auto *bridge = new TScreenPixelsBridge(toolkit, qApp);
    bus.unregisterObject(path);
    if (!bus.registerVirtualObject(path, bridge, QDBusConnection::SubPath)) {
        // Whatever happened, the toolkit's answers are better than none.
        bus.registerVirtualObject(path, toolkit, QDBusConnection::SubPath);
        delete bridge;
    }
}

// The toolkit makes its bus object right after it turns accessibility on.
class TScreenPlacesObserver : public QAccessible::ActivationObserver
{
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            QTimer::singleShot(0, qApp, &TakeOverScreenPlaces);
    }
};

} // namespace

void InstallProgramAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(ProgramAccessible);
        static TScreenPlacesObserver observer;
        QAccessible::installActivationObserver(&observer);
        if (qApp)
            QTimer::singleShot(0, qApp, &TakeOverScreenPlaces);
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

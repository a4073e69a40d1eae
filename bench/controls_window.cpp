// The floor of bench/startup.sh for pipscast's main window: the same
// controls, built plainly in code, in the same places and fonts, with the
// roll sound cached on a thread of its own as sound_window does. A menu bar
// with its two menus, seven checkable die buttons in a group, the labels,
// both spin boxes, the editable selector, Exit and Roll; and nothing behind
// them. Whatever the main window costs beyond this is the program's own
// doing.
#include "RollSoundThread.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

QFont PixelFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFrame *Panel(QWidget *parent, const QRect &geometry)
{
    auto *panel = new QFrame(parent);
    panel->setGeometry(geometry);
    panel->setFrameShape(QFrame::Box);
    panel->setFrameShadow(QFrame::Plain);
    return panel;
}

template<typename T> T *Control(QWidget *parent, const QRect &geometry, const QFont &font)
{
    auto *control = new T(parent);
    control->setGeometry(geometry);
    control->setFont(font);
    return control;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TRollSoundThread sound;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pipscast"));
    window.setFont(PixelFont(11));
    auto *menuBar = new QMenuBar(&window);
    menuBar->setNativeMenuBar(false);
    menuBar->setFont(QApplication::font(menuBar));
    QMenu *file = menuBar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Close All"));
    file->addSeparator();
    file->addAction(QStringLiteral("About"));
    QMenu *options = menuBar->addMenu(QStringLiteral("Options"));
    for (const char *item : { "Sounds On", "Hints On" }) {
        QAction *action = options->addAction(QLatin1String(item));
        action->setCheckable(true);
        action->setChecked(true);
    }
    window.setMenuBar(menuBar);

    auto *central = new QWidget;
    central->setFixedSize(242, 304);
    window.setCentralWidget(central);
    const QFont font = PixelFont(13);
    QFont dieFont = PixelFont(13, true);
    dieFont.setFixedPitch(true);

    QFrame *dice = Panel(central, QRect(8, 8, 63, 289));
    auto *group = new QButtonGroup(&window);
    int y = 8;
    for (const char *name : { "d4", "d6", "d8", "d10", "d12", "d20", "d100" }) {
        auto *button = Control<QToolButton>(dice, QRect(8, y, 41, 30), dieFont);
        button->setText(QLatin1String(name));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        group->addButton(button);
        y += 40;
    }
    group->buttons().at(1)->setChecked(true);

    QFrame *modifiers = Panel(central, QRect(82, 8, 151, 193));
    Control<QLabel>(modifiers, QRect(8, 8, 85, 16), font)
        ->setText(QStringLiteral("Number to roll:"));
    auto *count = Control<QSpinBox>(modifiers, QRect(8, 24, 73, 26), font);
    count->setRange(1, 30);
    Control<QLabel>(modifiers, QRect(8, 70, 88, 16), font)
        ->setText(QStringLiteral("Adjust total by:"));
    Control<QSpinBox>(modifiers, QRect(8, 86, 73, 26), font)->setRange(0, 0);
    Control<QLabel>(modifiers, QRect(8, 132, 49, 16), font)->setText(QStringLiteral("Ignoring:"));
    auto *ignoring = Control<QComboBox>(modifiers, QRect(8, 148, 129, 24), font);
    ignoring->setEditable(true);
    ignoring->setInsertPolicy(QComboBox::NoInsert);
    ignoring->addItem(QStringLiteral("none"));
    ignoring->setEnabled(false);

    auto *roll = Control<QPushButton>(central, QRect(82, 256, 73, 33), font);
    roll->setText(QStringLiteral("Roll d6"));
    roll->setDefault(true);
    Control<QPushButton>(central, QRect(160, 256, 73, 33), font)->setText(QStringLiteral("Exit"));

    count->setFocus();
    sound.Join();
    window.show();
    return app.exec();
}

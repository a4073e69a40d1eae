// The yardsticks of bench/startup.sh that show text, built from this one
// source twice:
// - text_window: the simplest Qt Widgets window that shows text, a label
//   and a bold button in Arial 13 px, laid out by their text and shown the
//   way pipscast shows its main window. Unlike bare_window it loads the
//   text rendering (fontconfig, FreeType, the font database) before its
//   window is shown, as any window sized by its words does.
// - sound_window (PIPSCAST_BENCH_ROLL_SOUND defined): the same window, which
//   also caches the roll sound on the sound server, on a thread of its own
//   started first and joined before the window shows. Whatever a dice
//   roller with its sound must pay to come up, this pays too.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#ifdef PIPSCAST_BENCH_ROLL_SOUND
#include "RollSoundThread.h"
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
#ifdef PIPSCAST_BENCH_ROLL_SOUND
    TRollSoundThread sound;
#endif
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pipscast"));

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    auto *label = new QLabel(QStringLiteral("Number of dice to roll"));
    label->setFont(font);
    font.setBold(true);
    auto *button = new QPushButton(QStringLiteral("Roll d6"));
    button->setFont(font);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    layout->addWidget(button);
    layout->addStretch();

    window.resize(242, 304);
#ifdef PIPSCAST_BENCH_ROLL_SOUND
    sound.Join();
#endif
    window.show();
    return app.exec();
}

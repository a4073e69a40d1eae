// The floor of bench/startup.sh for a program with a sound: text_window,
// which also opens an event sound context on the pulse driver and caches
// the roll sound, on a thread of its own started first and joined before
// the window shows. Whatever a dice roller with its sound must pay to come
// up, this pays too, and nothing more.
//
// The sound is the file ROLL_SOUND names (bench/startup.sh sets it to the
// one beside the pipscast it measures).
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <canberra.h>
#include <thread>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    ca_context *context = nullptr;
    std::thread sound([&context] {
        if (ca_context_create(&context) != CA_SUCCESS)
            return;
        ca_context_set_driver(context, "pulse");
        ca_context_open(context);
        const QByteArray file = qgetenv("ROLL_SOUND");
        ca_context_cache(context, CA_PROP_EVENT_ID, "bench-dice-roll", CA_PROP_MEDIA_FILENAME,
            file.constData(), nullptr);
    });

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
    sound.join();
    window.show();
    const int code = app.exec();
    if (context)
        ca_context_destroy(context);
    return code;
}

// The yardstick of bench/startup.sh: the simplest Qt Widgets window that
// shows text, a label and a bold button in Arial 13 px, laid out by their
// text and shown the way pipscast shows its main window. Unlike
// bare_window it loads the text rendering (fontconfig, FreeType, the font
// database) before its window is shown, as any window sized by its words
// does.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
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
    window.show();
    return app.exec();
}

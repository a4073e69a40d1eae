// The yardstick of bench/startup.sh: the simplest Qt Widgets window that
// shows text, a label and a bold button in Arial 13 px, shown the way
// pipscast shows its main window. Unlike bare_window it loads the text
// rendering (fontconfig, FreeType, the glyph cache) that any window with
// words on it pays for.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pipscast"));
    window.resize(242, 304);

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    QLabel label(QStringLiteral("Number of dice to roll"), &window);
    label.setFont(font);
    label.setGeometry(8, 8, 200, 16);
    font.setBold(true);
    QPushButton button(QStringLiteral("Roll d6"), &window);
    button.setFont(font);
    button.setGeometry(8, 40, 105, 33);

    window.show();
    return app.exec();
}

// The smallest Qt Widgets program that shows a window the way pipscast shows
// its main window: the yardstick for pipscast's start-up time and memory.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Pipscast"));
    window.resize(242, 304);
    window.show();
    return app.exec();
}

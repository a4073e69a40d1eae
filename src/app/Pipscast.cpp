#include "Pipscast1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainForm = new TMainForm;
    MainForm->show();
    const int code = app.exec();
    delete MainForm;
    return code;
}

#pragma once

#include <QDialog>

namespace Ui {
class TSplashForm;
}

// The About window: logo, purpose, version and the maker's address. Created
// once, hidden, and shown modally by the main window's About command.
class TSplashForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget *parent = nullptr);
    ~TSplashForm() override;

    void OkButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void LoadLogo();

    Ui::TSplashForm *ui;
};

extern TSplashForm *SplashForm;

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
    // Built at once, or, with buildAtFirstShow, just before it is first
    // shown: made at start-up and seldom opened, the window then costs the
    // start-up next to nothing. Nothing visible differs.
    explicit TSplashForm(QWidget *parent = nullptr, bool buildAtFirstShow = false);
    ~TSplashForm() override;

    void OkButtonClick();
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Build();
    void LoadLogo();

    bool FBuilt = false;
    Ui::TSplashForm *ui;
};

extern TSplashForm *SplashForm;

#pragma once

#include <QDialog>

namespace Ui {
class TDiceClose;
}

// The closing window: shown modally while the main window closes; its link
// opens the maker's web address. The only window that follows the screen's
// density, once, when it is created.
class TDiceClose : public QDialog
{
    Q_OBJECT

public:
    // pixelsPerInch 0 takes the screen's density.
    explicit TDiceClose(int pixelsPerInch = 0, QWidget *parent = nullptr);
    ~TDiceClose() override;

    void butExitClick();
    void Label3Click();

    // The outer size, frame and caption bar included.
    static QSize OuterSize() { return QSize(331, 208); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ScaleToDensity(int pixelsPerInch);

    Ui::TDiceClose *ui;
    bool FReleaseEndsDoubleClick = false;
};

extern TDiceClose *DiceClose;

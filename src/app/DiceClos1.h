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
    // pixelsPerInch 0 takes the screen's density. Built at once, or, with
    // buildAtFirstShow, just before it is first shown: made at start-up and
    // shown only at the end, the window then costs the start-up next to
    // nothing. Nothing visible differs.
    explicit TDiceClose(
        int pixelsPerInch = 0, QWidget *parent = nullptr, bool buildAtFirstShow = false);
    ~TDiceClose() override;

    void butExitClick();
    void Label3Click();
    void setVisible(bool visible) override;

    // The outer size, frame and caption bar included.
    static QSize OuterSize() { return QSize(331, 208); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Build();
    void ScaleToDensity(int pixelsPerInch);

    Ui::TDiceClose *ui;
    bool FReleaseEndsDoubleClick = false;
    int FPixelsPerInch = 0;
    bool FBuilt = false;
};

extern TDiceClose *DiceClose;

#pragma once

#include "MediaPlayer.h"
#include "RollSetup.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class TMainForm;
}

// The main window: the roll set-up, the program-wide commands and the roll
// sound. Its closing ends the program.
class TMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // soundService plays the roll sound; null picks the desktop's own.
    explicit TMainForm(std::unique_ptr<TSoundService> soundService = nullptr,
        QWidget *parent = nullptr);
    ~TMainForm() override;

    // Read by a results window while it is created.
    std::uint32_t GetDiceSides() const;
    TRollRequest ReadRollRequest() const;
    QString IgnoringText() const;

    // Called by results windows as well as by this window's own controls.
    void PlayDiceRoll();
    void CloseAllMenuItemClick();
    void ExitButtonClick();

private:
    Ui::TMainForm *ui;
    TRollSetup FSetup;
    TMediaPlayer MediaPlayer;
};

extern TMainForm *MainForm;

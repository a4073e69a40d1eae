#pragma once

#include "MediaPlayer.h"
#include "RollSetup.h"

#include <QMainWindow>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class TRestoreService;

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
    explicit TMainForm(
        std::unique_ptr<TSoundService> soundService = nullptr, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The set-up as it stands: the request is what a results window copies
    // while it is created; the sides and the selector's text say what the
    // controls show.
    std::uint32_t GetDiceSides() const;
    TRollRequest ReadRollRequest() const;
    QString IgnoringText() const;

    // Called by results windows as well as by this window's own controls.
    void PlayDiceRoll();
    // Whether what the roll sound was asked so far has reached the sound
    // service, waiting that long at most: a roll only posts its request.
    bool SettleSound(std::chrono::milliseconds wait);
    void CloseAllMenuItemClick();
    void ExitButtonClick();

    // The answer to the restore message: back from minimised and to the front.
    // Before start-up has shown the window it is only noted, and carried out
    // once the window is shown.
    void RestoreFromMessage();
    // Whether the restore message is answered right now.
    bool AnswersRestoreMessage() const;

    void D4ButtonClick();
    void D6ButtonClick();
    void D8ButtonClick();
    void D10ButtonClick();
    void D12ButtonClick();
    void D20ButtonClick();
    void D100ButtonClick();
    void RollButtonClick();
    void AboutMenuItemClick();
    void SoundMenuItemClick();
    void HintsMenuItemClick();

Q_SIGNALS:
    // The window has closed, after the closing window: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();

    void SelectDie(std::uint32_t sides);
    void NumToRollSpinChange(int value);
    void AdjustTotalSpinChange(int value);
    void IgnoringComboPick(int index);
    void IgnoringComboEdit(const QString &text);

    // Makes every control show the set-up, with their signals blocked so
    // that only user actions reach the handlers.
    void RefreshControls();
    void ApplyFonts();
    void AddDieChoice();

    Ui::TMainForm *ui;
    TRollSetup FSetup;
    TMediaPlayer MediaPlayer;
    TRestoreService *FRestoreService = nullptr;
    // The Die submenu's items, each beside the button it stands for.
    std::vector<std::pair<QAbstractButton *, QAction *>> FDieChoices;
    bool FRefreshing = false;
    bool FShownOnce = false;
    bool FRestorePending = false;
};

extern TMainForm *MainForm;

// Until when start-up may wait for the sound server, counted by the program
// entry from the program's start; unset (the clock's epoch), the sound's
// opening gets its own full wait.
extern std::chrono::steady_clock::time_point StartUpWaitsEnd;
// Set by the program entry when the session bus has already failed to answer
// during start-up: the restore message's connection is then not waited for,
// and comes whenever the bus answers.
extern bool StartUpBusSilent;

// The end of the run: every window still open goes, results windows first
// and without being asked, then the closing, About and main windows.
void DestroyProgramWindows();

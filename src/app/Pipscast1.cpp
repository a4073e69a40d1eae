#include "Pipscast1.h"

#include "DesktopSound.h"
#include "ui_Pipscast1.h"

TMainForm *MainForm = nullptr;


TMainForm::TMainForm(std::unique_ptr<TSoundService> soundService, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::TMainForm)
    , MediaPlayer(soundService ? std::move(soundService) : MakeDesktopSoundService())
{
    ui->setupUi(this);
}

TMainForm::~TMainForm()
{
    delete ui;
}

std::uint32_t TMainForm::GetDiceSides() const
{
    return FSetup.GetDiceSides();
}

TRollRequest TMainForm::ReadRollRequest() const
{
    return FSetup.ReadRequest();
}

QString TMainForm::IgnoringText() const
{
    return FSetup.IgnoringText();
}

void TMainForm::PlayDiceRoll() { }

void TMainForm::CloseAllMenuItemClick() { }

void TMainForm::ExitButtonClick()
{
    close();
}

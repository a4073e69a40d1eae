#include "Pipscast1.h"

#include "ui_Pipscast1.h"

TMainForm *MainForm = nullptr;

namespace {
class TSilentService : public TSoundService
{
public:
    int Open(const QString &) override { return 0; }
    std::uint64_t Position() override { return 0; }
    std::uint64_t Length() override { return 1; }
    int SeekToStart() override { return 0; }
    int Play() override { return 0; }
    int Close() override { return 0; }
    QString Describe(int) override { return {}; }
};
} // namespace

TMainForm::TMainForm(std::unique_ptr<TSoundService> soundService, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::TMainForm)
    , MediaPlayer(soundService ? std::move(soundService) : std::make_unique<TSilentService>())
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

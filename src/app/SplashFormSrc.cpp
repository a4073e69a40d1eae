#include "SplashFormSrc.h"

#include "AccessibleControls.h"
#include "FramePlacement.h"
#include "MakerAddress.h"
#include "PipscastApplication.h"
#include "ui_SplashFormSrc.h"

#include <QBitmap>
#include <QKeyEvent>

TSplashForm *SplashForm = nullptr;

namespace {

QFont PixelFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TSplashForm::TSplashForm(QWidget *parent, bool buildAtFirstShow)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ui(new Ui::TSplashForm)
{
    if (!buildAtFirstShow)
        Build();
}

void TSplashForm::setVisible(bool visible)
{
    if (visible)
        Build();
    QDialog::setVisible(visible);
}

void TSplashForm::Build()
{
    if (FBuilt)
        return;
    FBuilt = true;
    ui->setupUi(this);
    setFixedSize(400, 239);
    new TFramePlacement(this, QPoint(253, 106));

    setFont(PixelFont(13, false));
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    for (QLabel *label : { ui->VersionLabel, ui->URLLabel, ui->PurposeLabel }) {
        label->setFont(PixelFont(15, true));
        label->setPalette(blue);
    }

    // The labels size themselves to their text from their left edge; the
    // address, whose length is ours, stays centred where it was designed.
    ui->URLLabel->setText(MakerHost());
    const int urlCentre = ui->URLLabel->geometry().center().x();
    for (QLabel *label : { ui->VersionLabel, ui->URLLabel, ui->PurposeLabel })
        label->adjustSize();
    ui->URLLabel->move(urlCentre - ui->URLLabel->width() / 2, ui->URLLabel->y());

    connect(ui->OkButton, &QPushButton::clicked, this, &TSplashForm::OkButtonClick);
    ui->OkButton->setDefault(true);
    ui->OkButton->setFocus();
    SettleAccessibility(this);
}

TSplashForm::~TSplashForm()
{
    delete ui;
}

void TSplashForm::showEvent(QShowEvent *event)
{
    // Most runs never open this window: its picture, the largest of the
    // program, is read the first time it is shown, not at start-up.
    if (ui->LogoImage->pixmap().isNull())
        LoadLogo();
    QDialog::showEvent(event);
}

void TSplashForm::LoadLogo()
{
    // The logo's background colour, taken from its bottom-left pixel, is not
    // drawn, so the window's own colour shows around the ellipse.
    // On a scaled screen the logo drawn for that scale is shown, at the
    // design's size.
    InitPipscastResources();
    QImage logo
        = ReadProgramPicture(QStringLiteral(":/pipscast/logo.bmp"), "bmp", devicePixelRatioF());
    const QColor key = logo.isNull() ? QColor() : logo.pixelColor(0, logo.height() - 1);
    QPixmap picture = QPixmap::fromImage(std::move(logo));
    if (!picture.isNull()) {
        picture.setMask(picture.createMaskFromColor(key, Qt::MaskInColor));
        ui->LogoImage->resize(picture.deviceIndependentSize().toSize());
    }
    ui->LogoImage->setPixmap(picture);
}

void TSplashForm::OkButtonClick()
{
    accept();
}

void TSplashForm::keyPressEvent(QKeyEvent *event)
{
    // Only OK closes the window: it is no Cancel button, so Esc does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "ResultsFormSrc.h"

#include "AccessibleControls.h"
#include "ContextMenuKeys.h"
#include "Pipscast1.h"
#include "PipscastApplication.h"
#include "ResultsLayout.h"
#include "RollInfoMenu.h"
#include "RollLine.h"
#include "RollSetup.h"
#include "RunHistory.h"
#include "ui_ResultsFormSrc.h"

#include <QBitmap>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QMap>
#include <QPainter>

namespace {

void SetFontPixels(QWidget *widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

void SetTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Each face picture is read once per program and pixel ratio; every results
// window's holder shares it, and so does every face until a value is drawn
// on it. A scaled screen gets the faces drawn for its scale.
QImage FacePicture(int sides, qreal devicePixelRatio)
{
    static QMap<std::pair<int, qreal>, QImage> pictures;
    const std::pair<int, qreal> key { sides == 6 ? 6 : 4, devicePixelRatio };
    auto found = pictures.find(key);
    if (found == pictures.end()) {
        const QString name
            = key.first == 6 ? QStringLiteral(":/faces/d6.bmp") : QStringLiteral(":/faces/d4.bmp");
        found = pictures.insert(key, ReadProgramPicture(name, "bmp", devicePixelRatio));
    }
    return *found;
}

// "die 2 of 3: 3, left out"; a die that counts has no tail.
QString FaceName(std::size_t index, std::size_t count, std::uint32_t value, bool leftOut)
{
    QString name = QStringLiteral("die %1 of %2: %3").arg(index + 1).arg(count).arg(value);
    if (leftOut)
        name += QStringLiteral(", left out");
    return name;
}

} // namespace

TFaceImage::TFaceImage(QWidget *parent)
    : QWidget(parent)
{
    InstallProgramAccessibility();
}

void TFaceImage::SetPicture(const QImage &picture)
{
    FPicture = picture;
    PictureChanged();
}

void TFaceImage::SetTransparent(bool transparent)
{
    FTransparent = transparent;
    PictureChanged();
}

void TFaceImage::DrawText(int x, int y, const QString &text, const QFont &font,
    const QColor &fontColour, const QColor &brushColour)
{
    if (FPicture.isNull())
        return;
    // QPainter cannot draw on an indexed picture: draw on a true-colour copy,
    // then map every pixel to the nearest colour of the picture's own table.
    // The table is passed on purpose: without it Qt invents a new one.
    // The copy is drawn on pixel for pixel, whatever screen the picture is
    // made for: the caller has placed and sized the text in its pixels.
    QImage canvas = FPicture.convertToFormat(QImage::Format_RGB32);
    canvas.setDevicePixelRatio(1);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        const QFontMetrics metrics = painter.fontMetrics();
        painter.fillRect(
            QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), brushColour);
        painter.setPen(fontColour);
        painter.drawText(x, y + metrics.ascent(), text);
    }
    const qreal ratio = FPicture.devicePixelRatio();
    FPicture = canvas.convertToFormat(FPicture.format(), FPicture.colorTable());
    FPicture.setDevicePixelRatio(ratio);
    PictureChanged();
}

QSize TFaceImage::sizeHint() const
{
    return FPicture.isNull() ? QWidget::sizeHint() : FPicture.deviceIndependentSize().toSize();
}

void TFaceImage::paintEvent(QPaintEvent *)
{
    if (FPicture.isNull())
        return;
    // Made when first painted, once for all the changes before: a face is
    // given its picture, its transparency and its value before it shows, and
    // the hidden picture holders never show.
    if (FShown.isNull()) {
        FShown = QPixmap::fromImage(FPicture);
        if (FTransparent) {
            const QRgb key = FPicture.pixel(0, FPicture.height() - 1);
            FShown.setMask(QBitmap::fromImage(FPicture.createMaskFromColor(key)));
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, FShown);
}

void TFaceImage::PictureChanged()
{
    FShown = QPixmap();
    update();
}

TResultsForm::TResultsForm(QWidget *parent)
    : TResultsForm(MainForm->ReadRollRequest(), parent)
{
}

TResultsForm::TResultsForm(const TRollRequest &Request, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TResultsForm)
{
    InstallProgramAccessibility();
    InitPipscastResources();
    ui->setupUi(this);
    ui->FormLayout->setMenuBar(ui->ResultsMenu);

    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setProperty("Tag", ResultsWindowTag);
    setWindowIcon(MainForm->windowIcon());

    // Character heights in pixels: the window does not scale with the screen.
    SetFontPixels(this, 11);
    SetFontPixels(ui->RollGroup, 13);
    SetFontPixels(ui->Label1, 13);
    SetFontPixels(ui->GroupBoxTotal, 13);
    SetFontPixels(ui->TotalText, 19);
    SetFontPixels(ui->RollAgainButton, 13);
    SetFontPixels(ui->CloseButton, 13);
    SetTextColour(ui->TotalText, QPalette::WindowText, QColor(0, 128, 0));
    // The nearest the desktop has to the colour of an active title bar.
    SetTextColour(ui->RollAgainButton, QPalette::ButtonText,
        ui->RollAgainButton->palette().color(QPalette::Active, QPalette::Highlight));

    ui->FileMenu->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    ui->imaged4->SetPicture(FacePicture(4, devicePixelRatioF()));
    ui->imaged6->SetPicture(FacePicture(6, devicePixelRatioF()));
    ui->imaged4->hide();
    ui->imaged6->hide();

    connect(ui->RollAgainButton, &QPushButton::clicked, this, &TResultsForm::RollAgainButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TResultsForm::CloseButtonClick);
    connect(ui->CloseMenuItem, &QAction::triggered, this, &TResultsForm::CloseButtonClick);
    connect(ui->CloseAllMenuItem, &QAction::triggered, this, &TResultsForm::CloseAllMenuItemClick);
    connect(ui->ExitMenuItem, &QAction::triggered, this, &TResultsForm::ExitMenuItemClick);

    // The window's own actions make its context menu, wherever in the window
    // the right-click lands, and their keys work while the window is active.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(ui->CopyRollMenuItem);
    connect(ui->CopyRollMenuItem, &QAction::triggered, this, &TResultsForm::CopyRollMenuItemClick);
    AddRollInfoActions(this, [this] { return TOddsTarget { RollRequest(), LatestRoll().Total }; });
    InstallContextMenuKeys(this);

    // Spoken without the blanks that space the captions out; the dash of
    // "Ignoring - " only separates it visually from the mode's name. The
    // body under the menu bar reads as a named group, not as a filler.
    ui->Label1->setAccessibleName(QStringLiteral("Ignoring"));
    ui->ClientArea->setAccessibleName(QStringLiteral("Roll results"));
    SettleAccessibility(this);

    OnCreate(Request);

    ui->CloseButton->setFocus();

    // Every results window opens at this same place, over the ones before it.
    // Qt takes a move before the first showing as the frame's position, but
    // a resize once the native window exists makes it the client area's: the
    // fixed-size layout settles the size here, with the fonts set, not on show.
    ui->FormLayout->activate();
    move(39, 117);
}

TResultsForm::~TResultsForm()
{
    delete ui;
}

void TResultsForm::OnCreate(const TRollRequest &request)
{
    ui->TotalText->clear();

    FDiceSides = request.DiceSides;
    FDiceCount = request.DiceCount;
    FTotalAdjust = request.TotalAdjust;
    FIgnoreMode = request.IgnoreMode;

    setWindowTitle(RollCaption(request));

    RollDice(false);
}

void TResultsForm::RollDice(bool Reroll)
{
    MainForm->PlayDiceRoll();

    if (!Reroll) {
        // Named after the mode this window applies, not after the selector's
        // text: that text can be anything typed into it. Set once, since the
        // mode never changes.
        ui->labIgnore->setText(TRollSetup::IgnoreModeText(FIgnoreMode));
        ui->labIgnore->resize(ui->labIgnore->sizeHint().width(), ui->labIgnore->height());
        FRolls.resize(FDiceCount);
        FDieImages.resize(FDiceCount, nullptr);
    }

    const TRollRequest request = RollRequest();
    const TRollResult roll = MakeRoll(request);
    RecordRoll(request, roll);
    FRolls = roll.Values;

    const TFaceImage *source = FDiceSides == 6 ? ui->imaged6 : ui->imaged4;
    const QImage &picture = source->Picture();
    const QColor brushColour = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // The faces are placed in the window's pixels; the value is drawn in the
    // picture's own, which on a screen scaled by 2 or 3 are that many times
    // finer: the text's size and every distance grow by the same whole
    // ratio, so the value looks as designed and stays sharp.
    const QSize faceSize = picture.deviceIndependentSize().toSize();
    const int ratio = qMax(1, qRound(picture.devicePixelRatio()));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(ratio * PointsToPixels(FaceFontSize(FDiceSides), logicalDpiY()));
    // Smoothed edges would leave colours that are neither the face's nor
    // the key, visible as a fringe around a left-out value.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);

    for (std::size_t i = 0; i < FDiceCount; ++i) {
        if (Reroll) {
            delete FDieImages[i];
            FDieImages[i] = nullptr;
        }
        auto *face = new TFaceImage(ui->RollGroup);
        FDieImages[i] = face;
        face->SetPicture(picture);
        face->SetTransparent(true);
        const TFaceBounds bounds = FaceBounds(int(i), faceSize.width(), faceSize.height());
        face->setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);

        const QColor fontColour = roll.LeftOut[i] ? QColor(128, 128, 128) : QColor(255, 255, 255);
        const QString text = QString::number(FRolls[i]);
        const TTextOrigin origin = ValueTextOrigin(picture.width(), picture.height(),
            metrics.horizontalAdvance(text), metrics.height(), ratio);
        face->DrawText(origin.X, origin.Y, text, font, fontColour, brushColour);
        face->setAccessibleName(FaceName(i, FDiceCount, FRolls[i], roll.LeftOut[i]));
        face->show();
    }

    ui->TotalText->setText(QString::number(roll.Total));
    ui->TotalText->setAccessibleName(QStringLiteral("total ") + QString::number(roll.Total));
    setAccessibleDescription(RollLine(request, roll));
}

void TResultsForm::RollAgainButtonClick()
{
    RollDice(true);
}

void TResultsForm::CloseButtonClick()
{
    close();
}

void TResultsForm::OnClose()
{
    for (TFaceImage *&face : FDieImages) {
        delete face;
        face = nullptr;
    }
}

void TResultsForm::closeEvent(QCloseEvent *event)
{
    OnClose();
    // WA_DeleteOnClose then destroys the window once the closing is done.
    event->accept();
}

void TResultsForm::CloseAllMenuItemClick()
{
    MainForm->CloseAllMenuItemClick();
}

void TResultsForm::ExitMenuItemClick()
{
    MainForm->ExitButtonClick();
}

void TResultsForm::CopyRollMenuItemClick()
{
    QGuiApplication::clipboard()->setText(RollLine(RollRequest(), LatestRoll()));
}

TRollRequest TResultsForm::RollRequest() const
{
    return { FDiceSides, FDiceCount, FTotalAdjust, FIgnoreMode };
}

TRollResult TResultsForm::LatestRoll() const
{
    // Scored again from the values, by the rules that scored them.
    return ScoreRoll(RollRequest(), FRolls);
}

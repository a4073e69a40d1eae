#include "DiceClos1.h"

#include "AccessibleControls.h"
#include "CloseScaling.h"
#include "FramePlacement.h"
#include "MakerAddress.h"
#include "StartingEnvironment.h"
#include "ui_DiceClos1.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

TDiceClose *DiceClose = nullptr;

namespace {

QFont PixelFont(int pixels, bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The height of the text "0": its line height, leading included.
int TextHeightOfZero(const QFont &font)
{
    return QFontMetrics(font).boundingRect(QStringLiteral("0")).height();
}

QRect RectOf(const TEdges &edges)
{
    return QRect(edges.Left, edges.Top, edges.Width(), edges.Height());
}

} // namespace

TDiceClose::TDiceClose(int pixelsPerInch, QWidget *parent, bool buildAtFirstShow)
    : QDialog(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
            | Qt::WindowCloseButtonHint)
    , ui(new Ui::TDiceClose)
    , FPixelsPerInch(pixelsPerInch)
{
    if (!buildAtFirstShow)
        Build();
}

void TDiceClose::setVisible(bool visible)
{
    if (visible)
        Build();
    QDialog::setVisible(visible);
}

void TDiceClose::Build()
{
    if (FBuilt)
        return;
    FBuilt = true;
    int pixelsPerInch = FPixelsPerInch;
    ui->setupUi(this);

    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    for (QLabel *label : { ui->Label1, ui->Label2, ui->Label4 })
        label->setPalette(black);
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    ui->Label3->setPalette(blue);
    ui->Label3->setText(MakerAddress);
    ui->Label3->installEventFilter(this);
    // The first line ends in a blank before the second; spoken, it need not.
    SettleAccessibility(this);

    if (pixelsPerInch <= 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        pixelsPerInch = screen ? qRound(screen->logicalDotsPerInchY()) : CloseDesignPixelsPerInch;
    }
    ScaleToDensity(pixelsPerInch);

    // Until the window manager's frame is known the client area takes the
    // whole outer size; the placement trims it to the frame once mapped.
    resize(OuterSize());
    new TFramePlacement(this, QPoint(7, 153), OuterSize());

    connect(ui->butExit, &QPushButton::clicked, this, &TDiceClose::butExitClick);
    ui->butExit->setFocus();
}

TDiceClose::~TDiceClose()
{
    delete ui;
}

void TDiceClose::ScaleToDensity(int pixelsPerInch)
{
    const QFont windowFont = PixelFont(CloseFontHeight(CloseDesignFontHeight, pixelsPerInch));
    setFont(windowFont);

    // The design's "0" stands 16 pixels high in the genuine face. A stand-in
    // face has its own height at the design size, which is taken as the
    // design height instead, so that the window at the design density shows
    // exactly its design sizes whatever face serves it.
    const int textHeight = TextHeightOfZero(windowFont);
    const int designTextHeight = TextHeightOfZero(PixelFont(CloseDesignFontHeight));

    const int labelFontHeight
        = ScaleLabelFontHeight(CloseDesignFontHeight, pixelsPerInch, textHeight, designTextHeight);
    for (QLabel *label : { ui->Label1, ui->Label2, ui->Label4, ui->Label3 }) {
        const QRect design = label->geometry();
        const TEdges edges
            = ScaleEdges(EdgesOf(design.x(), design.y(), design.width(), design.height()),
                textHeight, designTextHeight);
        QFont font = PixelFont(labelFontHeight, true);
        font.setUnderline(label == ui->Label3);
        label->setFont(font);
        label->setGeometry(RectOf(edges));
        // Sized to the text from the left edge.
        label->adjustSize();
    }

    const QRect button = ui->butExit->geometry();
    ui->butExit->setGeometry(
        RectOf(ScaleEdges(EdgesOf(button.x(), button.y(), button.width(), button.height()),
            textHeight, designTextHeight)));
}

void TDiceClose::butExitClick()
{
    close();
}

void TDiceClose::Label3Click()
{
    // Handed to the desktop's default handler without waiting, in the
    // environment the program was started with; whatever comes of it,
    // nothing is reported and the window stays.
    TStartingEnvironment::OpenUrl(QUrl(MakerAddress));
}

bool TDiceClose::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != ui->Label3)
        return QDialog::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        FReleaseEndsDoubleClick = false;
        break;
    case QEvent::MouseButtonDblClick:
        // The first click of the pair has opened the address already; the
        // release that ends the pair is no click of its own.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            FReleaseEndsDoubleClick = true;
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const bool clicked
            = !FReleaseEndsDoubleClick && ui->Label3->rect().contains(mouse->position().toPoint());
        FReleaseEndsDoubleClick = false;
        if (clicked) {
            Label3Click();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TDiceClose::keyPressEvent(QKeyEvent *event)
{
    // Exit is no Cancel button, so Esc does nothing here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

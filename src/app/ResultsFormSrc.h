#pragma once

#include "RollEngine.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>
#include <vector>

class QCloseEvent;

namespace Ui {
class TResultsForm;
}

// An image control: holds a picture in its own pixel format and colour
// table. While Transparent is set, the pixels of the picture's bottom-left
// colour are not painted, so the parent shows through them.
class TFaceImage : public QWidget
{
    Q_OBJECT

public:
    explicit TFaceImage(QWidget *parent = nullptr);

    const QImage &Picture() const { return FPicture; }
    void SetPicture(const QImage &picture);

    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool transparent);

    // Draws text with its top-left corner at x, y on an opaque cell of the
    // brush colour, then reduces the picture back to its own colour table.
    // The place and the font's size are in the picture's own pixels, finer
    // than the widget's on a scaled screen.
    void DrawText(int x, int y, const QString &text, const QFont &font, const QColor &fontColour,
        const QColor &brushColour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PictureChanged();

    QImage FPicture;
    QPixmap FShown; // the picture as painted, with its colour key; made at paint
    bool FTransparent = false;
};

// One roll's window: opened by Roll, tagged ResultsWindowTag. It copies the
// main window's set-up once, so every roll it makes uses that same request.
class TResultsForm : public QWidget
{
    Q_OBJECT

public:
    explicit TResultsForm(QWidget *parent = nullptr);
    // A window for a request given rather than read from the main window,
    // such as a roll of the history rolled again.
    explicit TResultsForm(const TRollRequest &Request, QWidget *parent = nullptr);
    ~TResultsForm() override;

    void RollDice(bool Reroll);

    void RollAgainButtonClick();
    void CloseButtonClick();
    void CloseAllMenuItemClick();
    void ExitMenuItemClick();
    void CopyRollMenuItemClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void OnCreate(const TRollRequest &request);
    void OnClose();
    // The request this window rolls, and the roll it shows now.
    TRollRequest RollRequest() const;
    TRollResult LatestRoll() const;

    Ui::TResultsForm *ui;

    std::uint32_t FDiceSides = 0;
    std::uint32_t FDiceCount = 0;
    std::uint32_t FTotalAdjust = 0;
    TIgnoreMode FIgnoreMode = imNone;
    std::vector<std::uint32_t> FRolls;
    std::vector<TFaceImage *> FDieImages; // owned by RollGroup
};

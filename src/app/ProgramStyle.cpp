/*
 * Wraps the base style so that the menu bar's extension-button icon is an engine that asks the
 * base style for the real icon only on its first paint, pixmap or size query. Every other standard
 * icon passes straight to the base style. The engine holds a guarded pointer to the style, so once
 * the style is gone it yields an empty icon.
 */
#include "ProgramStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// An icon of the style that is made the first time it is used.
class TOnDemandIconEngine : public QIconEngine
{
public:
    TOnDemandIconEngine(const QStyle *style, QStyle::StandardPixmap which)
        : FStyle(style)
        , FWhich(which)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    // A copy starts unmade and asks the style again on its own first use.
    QIconEngine *clone() const override { return new TOnDemandIconEngine(FStyle, FWhich); }
    QString key() const override { return QStringLiteral("TOnDemandIconEngine"); }

private:
    // Fetched once; while the style is gone, FMade stays false and the empty FIcon is returned.
    const QIcon &Icon()
    {
        if (!FMade && FStyle) {
            FIcon = FStyle->standardIcon(FWhich);
            FMade = true;
        }
        return FIcon;
    }

    QPointer<const QStyle> FStyle;
    QStyle::StandardPixmap FWhich;
    QIcon FIcon;
    bool FMade = false;
};

} // namespace

TProgramStyle::TProgramStyle(QStyle *style)
    : QProxyStyle(style)
{
}

QIcon TProgramStyle::standardIcon(
    StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        return QIcon(new TOnDemandIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

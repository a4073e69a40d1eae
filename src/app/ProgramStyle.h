#pragma once

#include <QProxyStyle>

// The style the program would have anyway, but for one picture: the arrow
// of the button that a menu bar keeps ready for menus that do not fit it.
// Qt reads that picture when the menu bar is made, and reading a picture
// by its file loads every image-format plugin to ask it first. Here it is
// read only when first drawn, which the program's menu bars, whose menus
// fit, never ask for: start-up loads no image-format plugin.
class TProgramStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // style: the one to follow; it becomes this style's own.
    explicit TProgramStyle(QStyle *style);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

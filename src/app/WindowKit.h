#pragma once

#include "WindowOpeners.h"

#include <QFlags>
#include <QObject>

#include <functional>

class QWidget;

// Opens Window if it is closed, un-minimises it, and brings it to the front
// with the keyboard.
void BringToFront(QWidget *Window);

// What every tool window of the run (history, odds, expression, statistics)
// has alike, made once in its constructor after its layout:
//  - a window of its own, with the program's icon;
//  - Shift+F10 and the Menu key open the context menu of the control that
//    has the keyboard;
//  - Escape closes it, or does what the window sets with SetEscape; a
//    "CloseMenuItem" action of the window, declared in its .ui, is the
//    same command;
//  - the keys the run's windows share, opening through the window's
//    openers: Ctrl+H the history, Ctrl+R the expression window, Ctrl+L the
//    statistics. A key whose item the window lists in its context menu is
//    that item's, declared in the .ui under the name below; the kit
//    connects it. A key the window does not list is a key alone.
//  - screen readers are served by the program's accessibility, settled
//    once the window has its names (Settle, at the end of the
//    constructor).
// The kit is a child of the window and goes with it.
class TWindowKit : public QObject
{
    Q_OBJECT

public:
    enum TSharedKey {
        RollHistoryKey = 0x1, // Ctrl+H, "RollHistoryMenuItem"
        RollExpressionKey = 0x2, // Ctrl+R, "RollExpressionMenuItem"
        StatisticsKey = 0x4, // Ctrl+L, "StatisticsMenuItem"
    };
    Q_DECLARE_FLAGS(TSharedKeys, TSharedKey)

    TWindowKit(QWidget *Window, TWindowOpeners Openers, TSharedKeys Keys);

    // What the window opens.
    const TWindowOpeners &Openers() const { return FOpeners; }

    // What Escape does instead of closing the window.
    void SetEscape(std::function<void()> OnEscape);

    // At the end of the window's constructor, once its controls have their
    // names.
    void Settle();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Escape();
    void AddSharedKey(const char *ItemName, int Key, const std::function<void()> &Open);

    QWidget *FWindow;
    TWindowOpeners FOpeners;
    std::function<void()> FOnEscape;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TWindowKit::TSharedKeys)

#pragma once

#include "RollEngine.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The rules by which a roll is set up: which die, how many, how much to add
// and which roll to leave out. The main window's controls mirror this
// object; keeping the rules here lets them be checked without a window.
class TRollSetup
{
public:
    static constexpr int MinCount = 1;
    static constexpr int MaxCount = 30;

    // The state of the window as laid out, before start-up selects the d6.
    TRollSetup() = default;

    // A die button's click: the button's sides become the selection, then
    // SelectDie applies it.
    void PressDie(std::uint32_t sides);

    // Count 1 (running the count-change rules first when that changes the
    // count), adjustment 0 of sides - 1, caption and hint of the die, and the
    // ignoring selector disabled on entry 0. The list itself is kept.
    void SelectDie(std::uint32_t sides);

    // Clamped to 1..30; the count-change rules run only when the value changes.
    void SetCount(int value);
    void StepCount(int delta) { SetCount(FCount + delta); }

    // Clamped to 0..AdjustMax; ignored while the adjustment is disabled.
    void SetAdjust(int value);
    void StepAdjust(int delta) { SetAdjust(FAdjust + delta); }

    // The user picks an entry; ignored while disabled or out of the list.
    void ChooseIgnoring(int index);

    // The user types into the selector's text field. Only a text that names
    // an entry selects it; any other text selects nothing (-1), which leaves
    // no roll out, so the mode applied never differs from what the text says.
    void TypeIgnoringText(const QString &text);

    // Start-up fills the empty list: these work whether or not it is enabled.
    void AddIgnoringEntry(const QString &text);
    void SetIgnoringIndex(int index);

    TRollRequest ReadRequest() const;

    std::uint32_t GetDiceSides() const { return SelectedSides; }
    int Count() const { return FCount; }
    int Adjust() const { return FAdjust; }
    int AdjustMax() const { return FAdjustMax; }
    bool AdjustEnabled() const { return FAdjustEnabled; }
    const QStringList &IgnoringList() const { return FIgnoringList; }
    int IgnoringChoice() const { return FIgnoringChoice; }
    const QString &IgnoringText() const { return FIgnoringText; }
    bool IgnoringEnabled() const { return FIgnoringEnabled; }
    const QString &RollCaption() const { return FRollCaption; }
    const QString &RollHint() const { return FRollHint; }
    bool RollEnabled() const { return FRollEnabled; }

    // "none", "lowest roll", "highest roll", "highest + lowest roll" by
    // position; "none" for a mode that leaves nothing out.
    static QString IgnoreModeText(int mode);

private:
    void NumToRollSpinChange();

    std::uint32_t SelectedSides = 6;
    int FCount = MinCount;
    int FAdjust = 0;
    int FAdjustMax = 0;
    bool FAdjustEnabled = true;
    QStringList FIgnoringList;
    int FIgnoringChoice = -1;
    QString FIgnoringText;
    bool FIgnoringEnabled = false;
    QString FRollCaption = QStringLiteral("Roll d6");
    QString FRollHint = QStringLiteral("Roll dice");
    bool FRollEnabled = true;
};

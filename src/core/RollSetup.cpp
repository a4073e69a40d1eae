/*
 * The rules behind the roll set-up controls live here. Choosing a die resets the count, the
 * adjustment range and the captions, and it disables the ignoring selector. Changing the count
 * rebuilds the list of ignoring entries. ReadRequest then turns the current state into a
 * TRollRequest.
 */
#include "RollSetup.h"

#include <algorithm>

namespace {

const QStringList &AllIgnoringEntries()
{
    static const QStringList entries { QStringLiteral("none"), QStringLiteral("lowest roll"),
        QStringLiteral("highest roll"), QStringLiteral("highest + lowest roll") };
    return entries;
}

} // namespace

QString TRollSetup::IgnoreModeText(int mode)
{
    const QStringList &entries = AllIgnoringEntries();
    // An index outside the four entries gives "none".
    return mode >= 0 && mode < entries.size() ? entries.at(mode) : entries.first();
}

void TRollSetup::PressDie(std::uint32_t sides)
{
    // Stored first because ReadRequest and GetDiceSides read the sides from here.
    SelectedSides = sides;
    SelectDie(sides);
}

void TRollSetup::SelectDie(std::uint32_t sides)
{
    // When the count is already 1 nothing runs, so the ignoring list and choice stay as they were.
    SetCount(MinCount);
    // A d20 allows adjustments 0..19; 0 sides gives a maximum of 0.
    FAdjustMax = sides > 0 ? static_cast<int>(sides) - 1 : 0;
    FAdjust = 0;
    FAdjustEnabled = true;
    FRollCaption = QStringLiteral("Roll d%1").arg(sides);
    FRollHint = sides == 100 ? QStringLiteral("Roll percentile dice")
                             : QStringLiteral("Roll %1 sided dice").arg(sides);
    FRollEnabled = true;
    // FAdjust is already 0, so percentile dice roll without an adjustment.
    if (sides == 100)
        FAdjustEnabled = false;
    FIgnoringEnabled = false;
}

void TRollSetup::SetCount(int value)
{
    value = std::clamp(value, MinCount, MaxCount);
    if (value == FCount)
        return;
    FCount = value;
    NumToRollSpinChange();
}

void TRollSetup::NumToRollSpinChange()
{
    // Below 1 cannot come from the clamped count; the rule is kept whole.
    if (FCount < 1) {
        FIgnoringEnabled = true;
        return;
    }

    if (FCount == 1) {
        FIgnoringEnabled = false;
        SetIgnoringIndex(0);
        return;
    }

    // Every change of a count of 2 or more rebuilds the list, so the user's
    // choice is dropped even between two counts that offer the same entries.
    FIgnoringEnabled = true;
    // Two dice offer three entries, leaving out "highest + lowest roll"; three or more offer all
    // four.
    FIgnoringList = AllIgnoringEntries().mid(0, FCount == 2 ? 3 : 4);
    SetIgnoringIndex(0);
}

void TRollSetup::SetAdjust(int value)
{
    if (FAdjustEnabled)
        FAdjust = std::clamp(value, 0, FAdjustMax);
}

void TRollSetup::ChooseIgnoring(int index)
{
    if (FIgnoringEnabled && index >= 0 && index < FIgnoringList.size())
        SetIgnoringIndex(index);
}

void TRollSetup::TypeIgnoringText(const QString &text)
{
    if (!FIgnoringEnabled)
        return;
    // A text that is not in the list gives -1.
    FIgnoringChoice = static_cast<int>(FIgnoringList.indexOf(text));
    FIgnoringText = text;
}

void TRollSetup::AddIgnoringEntry(const QString &text)
{
    FIgnoringList.append(text);
}

void TRollSetup::SetIgnoringIndex(int index)
{
    if (index >= 0 && index < FIgnoringList.size()) {
        FIgnoringChoice = index;
        FIgnoringText = FIgnoringList.at(index);
    } else {
        FIgnoringChoice = -1;
        FIgnoringText.clear();
    }
}

TRollRequest TRollSetup::ReadRequest() const
{
    TRollRequest request;
    request.DiceSides = GetDiceSides();
    request.DiceCount = static_cast<std::uint32_t>(FCount);
    request.TotalAdjust = static_cast<std::uint32_t>(FAdjust);
    // The list position is cast straight to the mode, so the entries' order must match
    // TIgnoreMode; a typed choice of -1 passes through as it is.
    request.IgnoreMode = static_cast<TIgnoreMode>(FIgnoringChoice);
    return request;
}

#pragma once

#include "RollEngine.h"

#include <QString>

// One roll as a single line of plain text, the words a player pastes into a
// chat or finds in the roll history:
//   "Rolling 3xd20 ignoring highest + lowest roll: 14, [3], [19] = 14"
// The set-up in RollSetUpText's words, the values in draw order with each
// left-out value in brackets, and the total. Numbers are always ASCII digits
// without separators, whatever the locale.
QString RollLine(const TRollRequest &Request, const TRollResult &Result);

// "Rolling 3xd20 ignoring highest + lowest roll": the results window's
// caption, then the mode's name when it leaves dice out.
QString RollSetUpText(const TRollRequest &Request);

// "14, [3], [19]" with Separator ", ": the values in draw order, each
// left-out value in square brackets.
QString RollValuesText(const TRollResult &Result, const QString &Separator);

// The roll as a screen reader speaks it, where brackets would go unheard:
//   "Rolling 3xd20 ignoring highest + lowest roll: 14, 3 left out,
//    19 left out, total 14"
QString RollSpokenLine(const TRollRequest &Request, const TRollResult &Result);

// "14, 3 left out, 19 left out": the values in draw order, each left-out
// value followed by the words.
QString RollSpokenValues(const TRollResult &Result);

// True for the modes that leave a die out of the total.
bool LeavesDiceOut(TIgnoreMode Mode);

#pragma once

#include "RollHistoryModel.h"

// The one history of the run, which every roll of every results window
// joins as it is made. It knows no window: the windows that show it or
// feed it reach it here.
TRollHistoryModel &RunHistoryModel();
void RecordRoll(const TRollRequest &Request, const TRollResult &Result);
void RecordExpressionRoll(const TDiceExpression &Expression, const TExpressionRoll &Roll);

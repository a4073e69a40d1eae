#pragma once

#include "DiceExpression.h"
#include "ExpressionOdds.h"

#include <QString>

// Whether the odds engine works out the odds of Expression: it knows sums,
// one keep or drop, an explosion on the highest face and success pools,
// one modifier a term, in any sums, products, quotients, parentheses and
// groups of them. Otherwise Reason, when given,
// says what it does not know yet: "odds of re-rolls are not worked out yet".
bool OddsWorkedOut(const TDiceExpression &Expression, QString *Reason);

// The work of odds that are not worked out: none to do, and the least and
// most total the expression can come to.
TOddsWork UnworkedOddsWork(const TDiceExpression &Expression);

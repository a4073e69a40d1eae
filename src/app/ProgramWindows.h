#pragma once

#include "WindowOpeners.h"

// The program's own windows behind the openers. The program entry hands
// this table to the windows; the widget tests hand them the same one, so
// they open what the program opens.
TWindowOpeners ProgramWindowOpeners();

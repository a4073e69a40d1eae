#pragma once

#include "RollStatistics.h"

// The statistics of the run's history. From KeepStatisticsUpToDate on they
// take in every roll as it is recorded, the odds of a set-up worked out when
// it is first rolled, so that their window opens on figures already made;
// without it they catch up when the window opens. An emptied history empties
// them; the set-ups' odds stay for the whole run.
TRunStatistics &RunStatistics();
void KeepStatisticsUpToDate();

#pragma once
// PLAN=1: what a run would do, as the console prints it and the result archive keeps it
// ("Plan.txt"): the versions, each version folder with its steps in the order they would run,
// the service scripts, the backup's estimate against the free space, and whether the run would
// start.
#include "runner/console/cRunReport.h"

#include <optional>
#include <string>
#include <vector>

// The plan's lines. Without a plan (it could not be computed) only the versions and the answer.
// `backup`: the backup asked for, with its estimate once its preparation got that far; null
// without one. `refusal` is why the run would not start; empty when it would.
std::vector<std::string> PlanLines(const TRunFacts& facts, const std::optional<TRunPlan>& plan,
                                   const TBackupRecord* backup, const std::string& refusal);

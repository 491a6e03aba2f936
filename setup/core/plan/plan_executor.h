// The installation run carried out as the list of actions that the planner computes: one
// call per action kind on an executor, in the plan's order. Setup's executor does each
// action with the copy engine, the profile functions, the INI text editor, the registration
// merge, the Program Manager conversation and the type manager's installer; a recording
// executor on the in-memory file port checks that the run and its plan agree.
#pragma once

#include <cstddef>
#include <vector>

#include "setup/core/plan/plan.h"

class PlanExecutor {
public:
    virtual ~PlanExecutor() = default;
    // Each returns whether the action was carried out. The executor decides at the moment
    // of the action where the machine has changed since the plan (a file appeared, a disk
    // filled up).
    virtual bool File(const PlanAction& action) = 0;
    virtual bool Delete(const PlanAction& action) = 0;
    virtual bool Ini(const PlanAction& action) = 0;
    virtual bool Registry(const PlanAction& action) = 0;
    virtual bool Association(const PlanAction& action) = 0;
    virtual bool Progman(const PlanAction& action) = 0;
    virtual bool TypeManager(const PlanAction& action) = 0;
    // The frame between actions (plan.h's PlanMark); false ends the run there. An executor
    // that only carries out actions needs none of it.
    virtual bool Mark(const PlanMark&) { return true; }
    // Whether the run must end before the next action (the record cannot be written).
    virtual bool Halted() const { return false; }
};

// Whether a failed action ends the installation: a file (its copy failed, the disk is
// full, the run was cancelled) or a step of the type manager. A language file ends only
// its section's language entries; a deletion, an INI write, the registration merge, the
// association and a Program Manager item are logged as failed and the run goes on.
bool PlanFailureStops(const PlanAction& action);

struct PlanRunResult {
    std::vector<bool> done;  // one per action carried out or tried, in order
    bool completed = false;  // every action was tried and none that stops failed
};

// Carries out the actions in order, each mark at its place, and stops after the first
// failure that stops, the first mark refused, an action after which the executor halted,
// or an action the plan says stops (the run is
// then not completed, even where the machine let that action succeed).
PlanRunResult CarryOutPlan(const Plan& plan, PlanExecutor* executor);

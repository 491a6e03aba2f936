// The executor's loop: the plan's actions in order, each to the call of its kind.
#include "setup/core/plan_executor.h"

// A language file's failure, and that of any action other than a file or the type manager, lets
// the run go on.
bool PlanFailureStops(const PlanAction& action)
{
    return (action.kind == PLAN_FILE && !action.language) || action.kind == PLAN_TYPE_MANAGER;
}

static bool CarryOut(const PlanAction& action, PlanExecutor* executor)
{
    switch (action.kind) {
    case PLAN_FILE: return executor->File(action);
    case PLAN_DELETE: return executor->Delete(action);
    case PLAN_INI: return executor->Ini(action);
    case PLAN_REGISTRY: return executor->Registry(action);
    case PLAN_ASSOCIATION: return executor->Association(action);
    case PLAN_PROGMAN: return executor->Progman(action);
    case PLAN_TYPE_MANAGER: return executor->TypeManager(action);
    }
    return false;
}

PlanRunResult CarryOutPlan(const Plan& plan, PlanExecutor* executor)
{
    PlanRunResult result;
    // Each action is tried in order and its result appended, so after a failure that stops the
    // run, done is shorter than the plan and completed stays false.
    for (const PlanAction& action : plan.actions) {
        bool done = CarryOut(action, executor);
        result.done.push_back(done);
        if (!done && PlanFailureStops(action))
            return result;
    }
    result.completed = true;
    return result;
}

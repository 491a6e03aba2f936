// The executor's loop: the plan's actions in order, each to the call of its kind.
#include "setup/core/plan/plan_executor.h"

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
    size_t mark = 0;
    for (size_t i = 0; i <= plan.actions.size(); i++) {
        for (; mark < plan.marks.size() && plan.marks[mark].before <= i; mark++)
            if (!executor->Mark(plan.marks[mark]))
                return result;
        if (i == plan.actions.size())
            break;
        const PlanAction& action = plan.actions[i];
        bool done = CarryOut(action, executor);
        result.done.push_back(done);
        // The run ends after a failure that stops it, and where the plan says it ends.
        if ((!done && PlanFailureStops(action)) || action.stops || executor->Halted())
            return result;
    }
    result.completed = true;
    return result;
}

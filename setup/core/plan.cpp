// The planner: the installation run's decisions as an ordered list of actions.
#include "setup/core/plan.h"

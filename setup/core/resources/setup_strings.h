// Numbers of setup's own strings that the start-up code loads.
#pragma once

#include "setup/core/resources/resource.h"

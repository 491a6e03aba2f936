/*
 * Defines the single SetupGlobals instance that every setup subsystem reads and writes.
 */
#include "setup/shell/setup_state.h"

SetupGlobals Globals;

// The repair's items for a person, in the language library's words, as undo_text.h gives the
// undo's: what SETUP.EXE /repair= lists in its question (what it puts back, then what it
// keeps as it is now) and shows on its status line.
#pragma once

#include "setup/core/repair_plan.h"
#include "setup/core/undo_text.h"  // UndoText, FillPlaces

UndoText RepairItemWords(const RepairItem& item);

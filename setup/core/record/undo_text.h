// The undo's actions for a person, in the language library's words: each action names a
// string of the library (langlib/strings.h) and the parts that fill its places %1 to %4
// (the path, the section, the key or title, the value), so that a translation may put
// them in its own order. Used by SETUP.EXE /u= for its question and its status lines.
#pragma once

#include <string>
#include <vector>

#include "setup/core/record/undo_plan.h"

struct UndoText {
    unsigned number = 0;             // the library's string; 0 for an action not shown
    std::vector<std::string> parts;  // %1, %2, ...
};

UndoText UndoActionWords(const UndoAction& action);

// The text with each %1 to %9 replaced by its part ("" past the last) and %% by %; any
// other % stays as it is. The parts are never read as formats.
std::string FillPlaces(const std::string& format, const std::vector<std::string>& parts);

// The one rule for a part of a stored name (the text between separators): whether it is a
// step of a path. A part made only of dots and blanks ("", ".", "..", ". .") names the
// folder itself or its parent, or becomes such a name once Windows drops its trailing dots
// and blanks; it is never a step. Each caller keeps its own answer to such a part: an
// extraction drops it, setup refuses the name.
#pragma once

#include <cstddef>

bool IsPathStep(const char* part, size_t length);

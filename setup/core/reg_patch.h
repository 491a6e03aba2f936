// The registration file as delivered names the viewer's program by a placeholder path;
// the copy made here names the real installation directory instead.
#pragma once

#include <cstddef>

extern const char REG_PLACEHOLDER[];  // "C:\VIEWER\VIEWER", 16 characters

// What replaces the placeholder for a registration file installed into directory: the
// directory, a backslash unless it ends in one, and the program's name without extension.
// 0 when it does not fit whole in size bytes.
int RegPlaceholderReplacement(const char* directory, char* out, size_t size);

// Copies the file `from` into `to` (created or truncated), replacing every occurrence of
// the placeholder, compared byte for byte, by `replacement`. 1 on success; 0 when `from`
// cannot be opened, `to` cannot be created, or a read or write fails (`to` may then be
// left partly written).
int PatchRegFile(const char* from, const char* to, const char* replacement);

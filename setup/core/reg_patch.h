// The registration file as delivered names the viewer's program by a placeholder path;
// the copy made here names the real installation directory instead.
#pragma once

#include "port/file_port.h"

extern const char REG_PLACEHOLDER[];  // "C:\VIEWER\VIEWER", 16 characters
// What replaces the placeholder is the installation directory joined with this name, the
// viewer's program file without its extension.
extern const char REG_PROGRAM_STEM[];  // "QUORREAD"

// Copies the file `from` into `to` (created or truncated), replacing every occurrence of
// the placeholder, compared byte for byte, by `replacement`. 1 on success; 0 when `from`
// cannot be opened, `to` cannot be created, or a read or write fails (`to` may then be
// left partly written).
int PatchRegFile(const char* from, const char* to, const char* replacement);

// The same from the open file `in` (read from its start) into the open file `out`.
int PatchRegStream(PortHandle in, PortHandle out, const char* replacement);

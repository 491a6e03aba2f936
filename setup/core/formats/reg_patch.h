// The registration file as delivered names the viewer's program by a placeholder path;
// the copy made here names the real installation directory instead.
#pragma once

#include "port/file_port.h"

#include <cstddef>
#include <string>

extern const char REG_PLACEHOLDER[];  // "C:\VIEWER\VIEWER", 16 characters
// What replaces the placeholder is the installation directory joined with this name, the
// viewer's program file without its extension.
extern const char REG_PROGRAM_STEM[];  // "QUORREAD"

// That replacement for an installation into directory; 1, or 0 when it does not fit in size.
int RegReplacement(const char* directory, char* out, size_t size);
// A registration file is read whole; a larger one is refused.
const int64_t REG_FILE_LIMIT = 16 << 20;

// Replaces every occurrence of the placeholder in `text`, compared byte for byte, by
// `replacement`, from left to right; the number replaced.
int PatchRegText(std::string* text, const char* replacement);

// The whole open file `file` (from its start) into `text`. 1 or 0 (also above the limit).
int ReadRegFile(PortHandle file, std::string* text);

// Copies the file `from` into `to` (created or truncated), patched. 1 on success; 0 when
// `from` cannot be read, `to` cannot be created, or a write fails (`to` may then be left
// partly written).
int PatchRegFile(const char* from, const char* to, const char* replacement);

// Patches the open file `file` where it stands: rewritten from its start and ended after
// the patched text. For a new file that still has its temporary name. 1 or 0.
int PatchRegInPlace(PortHandle file, const char* replacement);

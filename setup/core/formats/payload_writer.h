// Writing payloads (the builder's side). A payload is written as: PayloadWriteDirectory,
// then for each member in directory order its data followed by PayloadWriteSeparator.
#pragma once

#include "setup/core/formats/payload.h"

// 1 when name is an upper-case 8.3 file name that fits a directory entry.
int PayloadValidName(const char* name);

// Signature, count, directory and the separator before member 0. Refuses (0) a count
// outside 1..99 or an entry whose name is not valid.
int PayloadWriteDirectory(PortHandle out, const PayloadEntry* entries, int count);
int PayloadWriteSeparator(PortHandle out);

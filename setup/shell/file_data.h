// A plain copy between two open files, for the bootstrap, the type manager and the
// profile writes through a copy.
#pragma once

#include <cstdint>

#include "port/file_port.h"

// A plain copy in 4096-byte pieces with the hourglass shown; 1, or 0 when a piece could not
// be read or written whole. A count of 0 or less copies nothing and succeeds.
int CopyFileData(PortHandle source, PortHandle target, int32_t count);

// Windows keeps WIN.INI in a cache of its own; all three arguments null write it out, so
// that the file read as text holds every value written through the profile functions.
#include "setup/core/formats/ini_text.h"

#include <windows.h>

void IniFlushProfileCache() { WriteProfileStringA(nullptr, nullptr, nullptr); }

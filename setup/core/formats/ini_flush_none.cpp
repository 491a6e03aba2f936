// Natively there are no profile functions, so nothing caches an INI file.
#include "setup/core/formats/ini_text.h"

void IniFlushProfileCache() {}

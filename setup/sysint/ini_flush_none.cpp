// Natively there are no profile functions, so nothing caches an INI file.
#include "ini_text.h"

void IniFlushProfileCache() {}

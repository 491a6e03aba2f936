// The installer role's checks before any window of its own exists.
#pragma once

#include <windows.h>

// Loads the language library from `path`; a library that other holders already had loaded
// is released as many times as they hold it and loaded afresh from the same path. NULL when
// the (re)load fails.
HMODULE LoadLanguageLibrary(const char* path);

// The network probe: sets WindowsOnNetwork, SystemDirWritable, AdminNetworkInstall and
// NetworkNodeInstall; 0 when an administrator installation cannot go on (its message has
// been shown).
int ProbeNetwork();

// The first free probe name "~QVRxxxx.tmp" (n = 2, 4, ...) in `directory` (which ends in a
// backslash) and whether a file could be made there: 1 writable, 0 not.
int ProbeDirectoryWritable(const char* directory);

int CheckProductIdentity(HINSTANCE instance);

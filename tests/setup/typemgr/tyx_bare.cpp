// A type-manager library with neither TyxIsUp nor TyxClient: it counts as up, and the
// exports it lacks report that they are missing. Reports version 2.60.
#include <windows.h>

#include <cstdint>

extern "C" __declspec(dllexport) uint16_t WINAPI TyxGetVersion() { return 2 | (60 << 8); }

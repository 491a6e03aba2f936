// The WIN.INI sections that the profile functions keep in the registry instead of the file
// (as Windows NT and Wine map them): their settings are values of a key.
#pragma once

#include <string>

// The registry key that holds the section's settings; "" for a section kept in the file.
// The section is matched as the profile functions match it (case and blanks around it
// aside).
std::string WinIniSectionKey(const std::string& section);

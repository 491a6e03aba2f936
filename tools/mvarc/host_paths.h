// Host paths (UTF-8, slashes) to and from the Windows paths of the engine and the archive
// (code page 1252, backslashes).
#pragma once

#include <string>

// False when the path holds a character that code page 1252 lacks.
bool NativeToWindows(const std::string& native, std::string* windows);
std::string WindowsToNative(const std::string& windows);

// Other texts (comments): the character set only, slashes and backslashes kept.
bool TextToWindows(const std::string& text, std::string* windows);
std::string WindowsToText(const std::string& windows);

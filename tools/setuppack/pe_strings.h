// Reads a string resource out of a Windows program image, for the texts that setup and its
// language libraries show.
#pragma once

#include <string>

// String `number` of the image in bytes, in code page 1252; false when the image has no
// such string (or is not a program image, or the text has no place in code page 1252).
bool PeString(const std::string& bytes, unsigned number, std::string* text);

// Names shown on a terminal: whatever a terminal would act on is escaped.
#pragma once

#include <cstddef>
#include <string>

// Length of the UTF-8 sequence at p (1 to 4), or 0 when the bytes are not one.
size_t Utf8SequenceLength(const unsigned char* p, size_t left);
// A name as it can be shown: control characters, DEL, C1 controls, bytes that are not
// UTF-8 and the backslash escaped as `ls -b` does (\n, \t, \033, \\).
std::string ShowName(const std::string& name);
// A Windows path as it can be shown (C:\APP\A.DAT): escaped as above, except that its
// backslashes are its separators and stay single.
std::string ShowWindowsName(const std::string& name);

// Reading a file only when it is a regular file. Opening a named pipe or a device to read
// can wait for ever for a writer, so the open does not wait (O_NONBLOCK, cleared once the
// descriptor is known to be a regular file) and the type is checked before any read.
#pragma once

#include <string>

enum RegularOpenLinks {
    REGULAR_FOLLOW_LINK,  // a link to a regular file is read
    REGULAR_NO_LINK,      // a link where the file goes is refused (ELOOP)
};

// A descriptor open for reading on the regular file at `path`, or -1 with errno saying why
// not: EISDIR, TOOL_ERROR_NOT_REGULAR (messages.h: "not a regular file"), or the system's.
int OpenRegularFile(const std::string& path, RegularOpenLinks links);

// The whole of a regular file into *text; false with errno as above, or a read's.
bool ReadRegularFile(const std::string& path, RegularOpenLinks links, std::string* text);

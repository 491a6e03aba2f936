// An in-memory implementation of the file port, for fuzz targets and tests: a file system
// that lives in the process, so that an input costs no disk traffic and whatever a core
// left behind can be inspected. Paths follow the Windows rules the cores rely on: names
// are compared without regard to ASCII case, "\" separates directories, a file or directory
// can only be made in an existing directory, and a drive ("C:") or the empty path is a root
// that always exists. Read-only files refuse writes, deletion and being replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Forgets every file, directory and handle (handles still open are leaked into the void
// rather than closed), and lifts any capacity limit.
void MemPortReset();

// A disk that holds at most this many bytes of file data: a write that would pass it
// stores what still fits and reports the short count, as a full disk does.
void MemPortSetCapacity(uint64_t bytes);

// Creates or replaces a file with the given contents. 1, or 0 when its directory is missing.
int MemPortPutFile(const char* path, const void* data, size_t size);

// Removes an empty directory. 1, or 0 when it is missing, not a directory or not empty.
int MemPortRemoveDirectory(const char* path);

// The contents of a file, or NULL when there is no such file. Valid until the next call
// into the port.
const std::vector<uint8_t>* MemPortFile(const char* path);

struct MemPortEntry {
    std::string path;  // as given when the entry was made
    bool directory;
    size_t size;
    uint64_t generation;  // changes with every create, write, truncation or rename onto it
};
// Every file and directory, ordered by path without regard to case.
std::vector<MemPortEntry> MemPortList();

// Handles opened and not yet closed.
int MemPortOpenHandles();

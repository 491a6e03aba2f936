// Building paths and command lines in fixed buffers: every piece is cut to the room left,
// so nothing overruns whatever the lengths of the directories involved.
#pragma once

#include <cstddef>

// Appends text, cut to the room left in out (size bytes, NUL included).
void AppendCut(char* out, size_t size, const char* text);
// Appends a directory and a backslash unless it already ends in one (or is empty).
void AppendDirectory(char* out, size_t size, const char* directory);
// Appends the path of a program to be started, in double quotes when it holds a blank, so
// that the part before the blank cannot be taken for the program.
void AppendProgramPath(char* out, size_t size, const char* path);

// The WIN.INI association of the viewer: destination directory, a backslash unless it ends
// in one, the program file, a blank and the argument template ("C:\QUORREAD\QUORREAD.EXE
// ^.PDF"), cut to size. The program path is quoted when it holds a blank.
void AssociationValue(const char* destination, const char* program, const char* argument,
                      char* out, size_t size);

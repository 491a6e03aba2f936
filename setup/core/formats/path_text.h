// Building paths and command lines in fixed buffers: every piece is cut to the room left,
// so nothing overruns whatever the lengths of the directories involved.
#pragma once

#include <cstddef>

// Appends text, cut to the room left in out (size bytes, NUL included).
void AppendCut(char* out, size_t size, const char* text);

// What JoinPath does with a path longer than out can hold.
enum JoinMode {
    JOIN_CUT,     // keeps what fits
    JOIN_REFUSE,  // leaves out empty
};

// directory, a backslash unless directory is empty or ends in one, and name, into out (size
// bytes, NUL included). Returns 1 when the whole path fits, else 0 and out as the mode says.
// out may be directory itself.
int JoinPath(char* out, size_t size, const char* directory, const char* name, JoinMode mode);
// Appends the path of a program to be started, in double quotes when it holds a blank, so
// that the part before the blank cannot be taken for the program.
void AppendProgramPath(char* out, size_t size, const char* path);

// The WIN.INI association of the viewer: destination directory, a backslash unless it ends
// in one, the program file, a blank and the argument template ("C:\QUORREAD\QUORREAD.EXE
// ^.PDF"), cut to size. The program path is quoted when it holds a blank.
void AssociationValue(const char* destination, const char* program, const char* argument, char* out,
                      size_t size);

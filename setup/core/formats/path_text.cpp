/*
 * Builds paths and command lines in caller buffers: AppendCut adds text cut to the room left, and
 * JoinPath, the quoting and the association value all build on it.
 */
#include "setup/core/formats/path_text.h"

#include <cstring>

void AppendCut(char* out, size_t size, const char* text)
{
    size_t used = strlen(out);
    // Nothing is added when out is already full.
    if (used + 1 >= size)
        return;
    size_t n = strlen(text);
    // With size 8 and out holding 5 characters, at most 2 characters of text are copied, so the
    // NUL lands in the last byte.
    if (n > size - 1 - used)
        n = size - 1 - used;
    memcpy(out + used, text, n);
    out[used + n] = '\0';
}

int JoinPath(char* out, size_t size, const char* directory, const char* name, JoinMode mode)
{
    if (size == 0)
        return 0;
    size_t directoryLength = strlen(directory), nameLength = strlen(name);
    // For "C:\APP" and "A.EXE" the slash counts 1 and the path takes 12 characters, so it fits
    // only when size is at least 13.
    size_t slash = directoryLength && directory[directoryLength - 1] != '\\' ? 1 : 0;
    int fits = directoryLength + slash + nameLength < size;
    if (!fits && mode == JOIN_REFUSE) {
        out[0] = '\0';
        return 0;
    }
    size_t room = size - 1, n = directoryLength < room ? directoryLength : room;
    // memmove, because out may be directory itself.
    memmove(out, directory, n);
    if (slash && n < room)
        out[n++] = '\\';
    size_t rest = nameLength < room - n ? nameLength : room - n;
    memmove(out + n, name, rest);
    out[n + rest] = '\0';
    return fits;
}

void AppendProgramPath(char* out, size_t size, const char* path)
{
    bool quote = strchr(path, ' ') != nullptr;
    if (quote) {
        // Quoted whole or not at all: a path cut before its closing quote would run on
        // into whatever follows it.
        if (strlen(out) + strlen(path) + 2 >= size)
            return;
        AppendCut(out, size, "\"");
    }
    AppendCut(out, size, path);
    if (quote)
        AppendCut(out, size, "\"");
}

void AssociationValue(const char* destination, const char* program, const char* argument, char* out,
                      size_t size)
{
    char path[260];
    JoinPath(path, sizeof path, destination, program, JOIN_CUT);
    out[0] = '\0';
    AppendProgramPath(out, size, path);
    AppendCut(out, size, " ");
    AppendCut(out, size, argument);
}

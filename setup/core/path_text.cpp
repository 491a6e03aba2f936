/*
 * Builds Windows path and command texts in fixed char buffers, where each helper appends to what
 * out already holds and cuts at size - 1. AssociationValue chains them: the destination directory
 * and the program form a 260-character path, which is quoted when it has a blank and followed by a
 * blank and the argument.
 */
#include "setup/core/path_text.h"

#include <cstring>

void AppendCut(char* out, size_t size, const char* text)
{
    size_t used = strlen(out);
    // Nothing is written when out is already full or size is 0.
    if (used + 1 >= size)
        return;
    size_t n = strlen(text);
    if (n > size - 1 - used)
        n = size - 1 - used;
    memcpy(out + used, text, n);
    out[used + n] = '\0';
}

void AppendDirectory(char* out, size_t size, const char* directory)
{
    AppendCut(out, size, directory);
    size_t n = strlen(directory);
    // An empty directory adds no backslash.
    if (n && directory[n - 1] != '\\')
        AppendCut(out, size, "\\");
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

void AssociationValue(const char* destination, const char* program, const char* argument,
                      char* out, size_t size)
{
    // For example "C:\MY APP", "VIEW.EXE" and "%1" give "\"C:\MY APP\VIEW.EXE\" %1", while
    // "C:\APP" gives C:\APP\VIEW.EXE %1 unquoted.
    char path[260] = "";
    AppendDirectory(path, sizeof path, destination);
    AppendCut(path, sizeof path, program);
    out[0] = '\0';
    AppendProgramPath(out, size, path);
    AppendCut(out, size, " ");
    AppendCut(out, size, argument);
}

/*
 * Any byte other than a dot or a blank makes a step; a zero-length part never is one.
 */
#include "port/path_part.h"

bool IsPathStep(const char* part, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (part[i] != '.' && part[i] != ' ')
            return true;
    return false;
}

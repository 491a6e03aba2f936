// The one rule for a part of a stored name that extraction, mvarc and setup share.
#include "port/path_part.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PathPart, OnlyPartsWithMoreThanDotsAndBlanksAreSteps)
{
    for (const char* part : {"", ".", "..", "...", " ", "  ", ". .", " ..", ".. "})
        EXPECT_FALSE(IsPathStep(part, strlen(part))) << "[" << part << "]";
    for (const char* part : {"a", ".a", "a.", "..a", " a ", "a b", ".\x01", "\xE9"})
        EXPECT_TRUE(IsPathStep(part, strlen(part))) << "[" << part << "]";
    // Only the given length counts: the part of a longer text.
    EXPECT_FALSE(IsPathStep("..\\up", 2));
}

/*
 * Matches a whole name against a pattern, folding letters as the flags say; a star may absorb dots
 * and separators.
 */
#include "port/wildcard.h"

#include <cstring>

#include "port/cp1252.h"

static unsigned char Folded(unsigned char c, int flags)
{
    if (flags & WILDCARD_CP1252_CASE)
        return Cp1252Upper(c);
    if ((flags & WILDCARD_ASCII_CASE) && c >= 'a' && c <= 'z')
        return (unsigned char)(c - ('a' - 'A'));
    return c;
}

int WildcardMatch(const char* pattern, const char* name, int flags)
{
    if ((flags & WILDCARD_STAR_DOT_STAR_ALL) && strcmp(pattern, "*.*") == 0)
        return 1;
    // Greedy with one point of return: the last "*" seen takes one more character whenever
    // the rest fails to match.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = ++pattern;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Folded((unsigned char)*pattern, flags) ==
                                                       Folded((unsigned char)*name, flags))) {
            pattern++;
            name++;
        } else if (star) {
            // For example, with a*c against abc, the star first takes nothing and c fails on b, so
            // the star takes b and c then matches.
            pattern = star;
            name = ++resume;
        } else {
            return 0;
        }
    }
    // Trailing stars match the empty rest of the name, so abc matches abc*.
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

// The one wildcard matcher: the installer's deletion patterns (ASCII case, "*.*" names
// everything) and the tools' member patterns (code page 1252 case), side by side.
#include <gtest/gtest.h>

#include "port/cp1252.h"
#include "port/wildcard.h"

namespace {

constexpr int DELETION = WILDCARD_ASCII_CASE | WILDCARD_STAR_DOT_STAR_ALL;
constexpr int MEMBERS = WILDCARD_CP1252_CASE;

TEST(Wildcard, BothFoldingsOverOneTable)
{
    struct Case {
        const char* pattern;
        const char* name;
        int deletion, members;
    } cases[] = {
        {"QUOR*.TMP", "quorx.tmp", 1, 1},
        {"quor*.tmp", "QUOR.TMP", 1, 1},
        {"QUOR*.TMP", "quorview.tmpl", 0, 0},
        {"QUOR*.TMP", "quor.a.b.tmp", 1, 1},  // "*" takes dots too
        {"*.txt", "docs\\A.TXT", 1, 1},       // and folder separators
        {"*.BAK", "x.bak2", 0, 0},
        {"*.ZIP", "old.zip", 1, 1},  // the last letter folds too
        {"A?.TXT", "a1.txt", 1, 1},
        {"A?.TXT", "a.txt", 0, 0},
        {"*AB.TXT", "abab.txt", 1, 1},
        {"a*b*c", "aXbYbZ", 0, 0},
        {"*", "", 1, 1},
        {"", "a", 0, 0},
        // Where the two differ: "*.*" and the letters outside ASCII.
        {"*.*", "README", 1, 0},
        {"*.*", ".hidden", 1, 1},
        {"\xC9T\xC9.*", "\xE9t\xE9.doc", 0, 1},  // E with acute
        {"\x8A*",
         "\x9A"
         "a",
         0, 1},                  // S with caron
        {"\x9F", "\xFF", 0, 1},  // Y with diaeresis
        {"\xD7", "\xF7", 0, 0},  // times and division signs are no pair
        {"\xDF", "\xFF", 0, 0},  // sharp s stays itself
        {"\xE9", "\xE9", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name, DELETION), c.deletion)
            << c.pattern << " ~ " << c.name;
        EXPECT_EQ(WildcardMatch(c.pattern, c.name, MEMBERS), c.members)
            << c.pattern << " ~ " << c.name;
    }
}

TEST(Wildcard, WithoutACaseFlagLettersCompareExactly)
{
    EXPECT_TRUE(WildcardMatch("a*.TXT", "abc.TXT", 0));
    EXPECT_FALSE(WildcardMatch("a*.TXT", "abc.txt", 0));
    EXPECT_FALSE(WildcardMatch("*.*", "README", 0));
}

TEST(Wildcard, Cp1252UpperPairs)
{
    struct {
        unsigned char lower, upper;
    } pairs[] = {{'a', 'A'},   {'z', 'Z'},   {0xE9, 0xC9}, {0xFE, 0xDE}, {0x9A, 0x8A},
                 {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
    for (auto p : pairs) {
        EXPECT_EQ(Cp1252Upper(p.lower), p.upper) << (int)p.lower;
        EXPECT_EQ(Cp1252Upper(p.upper), p.upper) << (int)p.upper;
    }
    for (unsigned char same : {0xF7, 0xDF, 0xB5, 0x80, 0x31})
        EXPECT_EQ(Cp1252Upper(same), same) << (int)same;
}

}  // namespace

// Name patterns with "*" (any run of characters, dots and folder separators too) and "?"
// (one character), as the installer's deletion entries and the host tools' member
// selection use them. The two differ only in how letters compare, which the caller says.
#pragma once

enum WildcardFlags {
    WILDCARD_ASCII_CASE = 1,         // A to Z equal a to z, every other byte only itself
    WILDCARD_CP1252_CASE = 2,        // code page 1252's letters fold as Windows compares names
    WILDCARD_STAR_DOT_STAR_ALL = 4,  // "*.*" names every name, those without a dot too
};

// Whether name matches the whole pattern; with no case flag letters compare exactly.
int WildcardMatch(const char* pattern, const char* name, int flags);

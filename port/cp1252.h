// Conversions between the Windows character set (code page 1252) that the programs' names
// and texts are kept in, and UTF-8, which Linux file names and terminals use.
#pragma once

#include <cstddef>

// With CP1252_SLASHES the text is a path: '/' becomes '\' on the way to code page 1252
// and '\' becomes '/' on the way to UTF-8.
enum {
    CP1252_SLASHES = 1
};

// UTF-8 to code page 1252. 0 when a character has no place in code page 1252, the text is
// not UTF-8, or the result does not fit in size bytes (NUL included); 1 otherwise.
int Cp1252FromUtf8(const char* utf8, char* out, size_t size, int flags);

// Code page 1252 to UTF-8, cut at a character boundary when out is too small. Returns out.
char* Utf8FromCp1252(const char* text, char* out, size_t size, int flags);

// Upper case in code page 1252, as Windows compares names: ASCII, the accented letters of
// 0xE0 to 0xFE (not the division sign 0xF7) and the four pairs of 0x80 to 0x9F (s and z
// with caron, oe, y with diaeresis).
unsigned char Cp1252Upper(unsigned char c);

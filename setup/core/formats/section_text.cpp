/*
 * Takes a section's deletion and INI entry texts apart into caller buffers of SECTION_VALUE_SIZE
 * characters, and expands "!TOKEN" placeholders in an INI value in place. CopyPart is the shared
 * copy that cuts at 255 characters. StaysBelow checks each component of a deletion pattern.
 * ExpandPlaceholdersWith builds its result in a local buffer and then copies it back over the
 * value.
 */
#include "setup/core/formats/section_text.h"

#include "setup/core/formats/script.h"

#include <cstdio>
#include <cstring>

// Copies at most SECTION_VALUE_SIZE - 1 characters of [begin, begin + length).
static void CopyPart(char* out, const char* begin, size_t length)
{
    // For example, a part of 300 characters is cut to 255, so out[255] holds the terminator in a
    // 256-byte buffer.
    if (length >= SECTION_VALUE_SIZE)
        length = SECTION_VALUE_SIZE - 1;
    memcpy(out, begin, length);
    out[length] = '\0';
}

// A pattern names files in its directory or below it, never above it or on another drive.
static int StaysBelow(const char* pattern)
{
    // A colon anywhere (such as "C:") or a leading separator (a rooted path) rejects the pattern
    // outright.
    if (strchr(pattern, ':') || pattern[0] == '\\' || pattern[0] == '/')
        return 0;
    for (const char* p = pattern;;) {
        size_t n = strcspn(p, "\\/");
        size_t dots = 0, other = 0;
        for (size_t i = 0; i < n; i++)
            p[i] == '.' ? dots++ : p[i] == ' ' ? 0 : other++;
        if (other == 0 && dots >= 2)
            return 0;
        // An empty component, as between two adjacent separators, counts no dots and passes.
        if (!p[n])
            return 1;
        p += n + 1;
    }
}

int SplitDeletePattern(const char* value, char* destination, char* pattern)
{
    const char* slash = strchr(value, '\\');
    // A backslash as the first character means an empty destination.
    if (!slash || slash == value)
        return 0;
    CopyPart(destination, value, (size_t)(slash - value));
    // For "A\*.TMP x", destination is "A" and the pattern "*.TMP" stops at the blank.
    CopyPart(pattern, slash + 1, strcspn(slash + 1, " "));
    return pattern[0] && StaysBelow(pattern);
}

int SplitIniEntry(const char* text, IniEntryText* entry)
{
    char* fields[3] = {entry->fileName, entry->section, entry->key};
    const char* p = text;
    // The first two fields must each be followed by a comma; the third may end the text, which
    // leaves the value empty. Fields are not trimmed, and a field over 255 characters is cut while
    // p still skips all of it.
    for (int i = 0; i < 3; i++) {
        size_t n = strcspn(p, ",");
        CopyPart(fields[i], p, n);
        if (!fields[i][0])
            return 0;
        p += n;
        if (*p == ',')
            p++;
        else if (i < 2)
            return 0;
    }
    // For "W.INI,S,K,a,b" the value is "a,b"; it is cut at 255 characters.
    snprintf(entry->value, sizeof entry->value, "%s", p);
    const char* name = entry->fileName;
    if (strcspn(name, "\\/:") != strlen(name) || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return 0;
    return 1;
}

int ExpandPlaceholdersWith(char* value, const char* const directories[6])
{
    char result[SECTION_VALUE_SIZE];
    size_t length = 0;
    int unknown = 0;
    const size_t limit = SECTION_VALUE_SIZE - 1;
    for (const char* p = value; *p && length < limit;) {
        int token = -1;
        // Tokens are tried in table order and the first prefix match wins.
        if (*p == '!')
            for (int i = 0; i < DEST_RELATIVE && token < 0; i++)
                if (strncmp(p + 1, DestinationTokens[i], strlen(DestinationTokens[i])) == 0)
                    token = i;
        if (token < 0) {
            char next = *p == '!' ? p[1] : '\0';
            // A "!" followed by a digit, a blank or the end is kept without being counted.
            unknown += (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
            result[length++] = *p++;
            continue;
        }
        for (const char* d = directories[token]; *d && length < limit; d++)
            result[length++] = *d;
        // For the directory "C:\APP" this gives "C:\APP\"; a directory already ending in a
        // backslash gets no second one.
        if (length > 0 && result[length - 1] != '\\' && length < limit)
            result[length++] = '\\';
        p += 1 + strlen(DestinationTokens[token]);
        // The character behind a placeholder is taken as it is, even a "!" that would start
        // another one.
        if (*p && length < limit)
            result[length++] = *p++;
    }
    result[length] = '\0';
    // Copies the terminator too; the input beyond the 255-character limit is dropped.
    memcpy(value, result, length + 1);
    return unknown;
}

void UpperCaseAscii(char* text)
{
    for (; *text; text++)
        if (*text >= 'a' && *text <= 'z')
            *text = (char)(*text - 'a' + 'A');
}

void LowerCaseAscii(char* text)
{
    for (; *text; text++)
        if (*text >= 'A' && *text <= 'Z')
            *text = (char)(*text - 'A' + 'a');
}

// Host-side INI reader; see ini_file.h for the rules it shares with the profile functions.
#include "setup/core/formats/ini_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "port/file_port.h"

// Folds only ASCII letters; bytes from 0x80 up compare as they are.
static char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims [*begin, *end) of blanks and tabs on both sides.
static void Trim(const char** begin, const char** end)
{
    while (*begin < *end && IsBlank(**begin))
        (*begin)++;
    // (*end)[-1] is the last character inside the range.
    while (*end > *begin && IsBlank((*end)[-1]))
        (*end)--;
}

static int SameName(const char* a, const char* aEnd, const char* name)
{
    const char* b = name;
    const char* bEnd = name + strlen(name);
    // Only the given name is trimmed here; the a range comes already trimmed from ForEachLine, and
    // differing lengths fail before any character is compared.
    Trim(&b, &bEnd);
    if (aEnd - a != bEnd - b)
        return 0;
    for (; a < aEnd; a++, b++)
        if (AsciiUpper(*a) != AsciiUpper(*b))
            return 0;
    return 1;
}

int IniFileFromText(IniFile* ini, const char* text, size_t length)
{
    // One extra byte holds the terminating zero; on failure text stays NULL and length 0, so
    // readers see an empty file.
    ini->text = (char*)malloc(length + 1);
    ini->length = 0;
    if (ini->text == NULL)
        return 0;
    memcpy(ini->text, text, length);
    ini->text[length] = '\0';
    ini->length = length;
    return 1;
}

int IniFileLoad(IniFile* ini, const char* path)
{
    ini->text = NULL;
    ini->length = 0;
    PortHandle h = PortOpenRead(path);
    if (h == PORT_NO_HANDLE)
        return 0;
    int64_t size = PortGetSize(h);
    int ok = 0;
    // Sizes of 1 GiB or more are refused, which keeps size + 1 and the int32_t read count in
    // range.
    if (size >= 0 && size < (int64_t)1 << 30) {
        ini->text = (char*)malloc((size_t)size + 1);
        if (ini->text != NULL) {
            int32_t got = PortRead(h, ini->text, (uint32_t)size);
            ok = got == (int32_t)size;
            // A short read sets length to 0 before the zero is written, and IniFileFree below then
            // drops the buffer.
            ini->length = ok ? (size_t)size : 0;
            ini->text[ini->length] = '\0';
        }
    }
    PortClose(h);
    if (!ok)
        IniFileFree(ini);
    return ok;
}

void IniFileFree(IniFile* ini)
{
    // After this the file reads as empty, and freeing it again is harmless because text is NULL.
    free(ini->text);
    ini->text = NULL;
    ini->length = 0;
}

// One line of the text as the profile functions see it: a section header (name set) or a
// key line (key and value set, value without its enclosing quotes); any other line that is
// not blank or a comment has only text set, and the profile functions skip it.
struct IniLine {
    const char *name, *nameEnd;  // a header's name, else NULL
    const char *key, *keyEnd, *value, *valueEnd;
    bool quoted;                 // the value's enclosing quotes were taken off
    const char *text, *textEnd;  // the line, trimmed
};

// Calls fn for each header and key line (with others, for the other lines too), in order,
// until it returns 0.
template <typename Fn>
static void ForEachLine(const IniFile* ini, Fn fn, bool others = false)
{
    if (ini->text == NULL)
        return;
    const char* p = ini->text;
    const char* end = ini->text + ini->length;
    while (p < end) {
        const char* lineEnd = p;
        // Either CR or LF ends a line, and the loop below skips a whole run of breaks at once, so
        // blank lines between them vanish.
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            lineEnd++;
        const char* b = p;
        const char* e = lineEnd;
        p = lineEnd;
        while (p < end && (*p == '\n' || *p == '\r'))
            p++;
        Trim(&b, &e);
        // A ';' counts as a comment only as the first non-blank character of the line.
        if (b == e || *b == ';')
            continue;
        IniLine line = {};
        line.text = b;
        line.textEnd = e;
        if (*b == '[') {
            // The first ']' ends the name and anything after it is ignored, so "[Fonts] x" names
            // "Fonts".
            const char* close = (const char*)memchr(b, ']', (size_t)(e - b));
            if (close == NULL) {
                if (others && !fn(line))
                    return;
                continue;
            }
            line.name = b + 1;
            line.nameEnd = close;
            Trim(&line.name, &line.nameEnd);
        } else {
            // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
            const char* eq = (const char*)memchr(b, '=', (size_t)(e - b));
            if (eq == NULL) {
                if (others && !fn(line))
                    return;
                continue;
            }
            line.key = b;
            line.keyEnd = eq;
            Trim(&line.key, &line.keyEnd);
            line.value = eq + 1;
            line.valueEnd = e;
            Trim(&line.value, &line.valueEnd);
            // Quotes come off only when both ends have one; a lone `"` (length 1) stays as it is.
            if (line.valueEnd - line.value >= 2 && *line.value == '"' && line.valueEnd[-1] == '"') {
                line.value++;
                line.valueEnd--;
                line.quoted = true;
            }
        }
        if (!fn(line))
            return;
    }
}

int IniFileGet(const IniFile* ini, const char* section, const char* key, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    int inSection = 0, found = 0;
    ForEachLine(ini, [&](const IniLine& line) {
        if (line.name) {
            // Each header resets inSection, so a section named again counts once more, and
            // returning 0 at the first matching key makes that key win.
            inSection = SameName(line.name, line.nameEnd, section);
            return 1;
        }
        if (!inSection || !SameName(line.key, line.keyEnd, key))
            return 1;
        size_t n = (size_t)(line.valueEnd - line.value);
        // Example: with size 4 and value "abcdef", "abc" is copied and 3 returned.
        if (n > (size_t)size - 1)
            n = (size_t)size - 1;
        memcpy(buffer, line.value, n);
        buffer[n] = '\0';
        // found is the copied length, so a key with an empty value also returns 0, just as a
        // missing one does.
        found = (int)n;
        return 0;
    });
    return found;
}

static int Listed(const std::vector<std::string>& names, const char* name, const char* nameEnd)
{
    for (const std::string& listed : names)
        if (SameName(name, nameEnd, listed.c_str()))
            return 1;
    return 0;
}

std::vector<std::string> IniFileSections(const IniFile* ini)
{
    std::vector<std::string> sections;
    ForEachLine(ini, [&](const IniLine& line) {
        // std::find compares spellings exactly, so headers differing only in case are each listed
        // once.
        std::string name = line.name ? std::string(line.name, line.nameEnd) : "";
        if (line.name && std::find(sections.begin(), sections.end(), name) == sections.end())
            sections.push_back(name);
        return 1;
    });
    return sections;
}

std::vector<std::pair<std::string, std::string>> IniFileEntries(const IniFile* ini,
                                                                const char* section)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> keys;
    int inSection = 0;
    ForEachLine(ini, [&](const IniLine& line) {
        if (line.name)
            inSection = SameName(line.name, line.nameEnd, section);
        else if (inSection && !Listed(keys, line.key, line.keyEnd)) {
            keys.emplace_back(line.key, line.keyEnd);
            entries.push_back({keys.back(), std::string(line.value, line.valueEnd)});
        }
        return 1;
    });
    return entries;
}

static int ReadFromIni(void* context, const char* section, const char* key, char* buffer, int size)
{
    return IniFileGet((const IniFile*)context, section, key, buffer, size);
}

ScriptReader IniFileReader(const IniFile* ini)
{
    // The reader keeps only the pointer, so ini has to outlive every use of it.
    ScriptReader r = {ReadFromIni, (void*)ini};
    return r;
}

std::vector<IniFileLine> IniFileSectionLines(const IniFile* ini, const char* section)
{
    std::vector<IniFileLine> lines;
    int inSection = 0;
    ForEachLine(
        ini,
        [&](const IniLine& line) {
            if (line.name)
                inSection = SameName(line.name, line.nameEnd, section);
            else if (inSection && line.key)
                lines.push_back({std::string(line.key, line.keyEnd),
                                 std::string(line.value, line.valueEnd), true, line.quoted});
            else if (inSection)
                lines.push_back({std::string(line.text, line.textEnd), "", false});
            return 1;
        },
        true);
    return lines;
}

// Host-side INI reader; see ini_file.h for the rules it shares with the profile functions.
#include "setup/core/ini_file.h"

#include <cstdlib>
#include <cstring>

#include "port/file_port.h"

// Only a to z are folded, so bytes above 0x7F must match exactly.
static char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

static int IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims [*begin, *end) of blanks and tabs on both sides.
static void Trim(const char** begin, const char** end)
{
    while (*begin < *end && IsBlank(**begin))
        (*begin)++;
    while (*end > *begin && IsBlank((*end)[-1]))
        (*end)--;
}

// The caller has already trimmed [a, aEnd); the name is trimmed here, so the name " Fonts "
// matches the header "[fonts]".
static int SameName(const char* a, const char* aEnd, const char* name)
{
    const char* b = name;
    const char* bEnd = name + strlen(name);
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
    // Copies the text so the caller's buffer need not outlive the IniFile; a failed allocation
    // leaves text NULL and length 0.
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
    // The limit below 1 GiB keeps size + 1 and the 32-bit read count from overflowing.
    if (size >= 0 && size < (int64_t)1 << 30) {
        ini->text = (char*)malloc((size_t)size + 1);
        if (ini->text != NULL) {
            int32_t got = PortRead(h, ini->text, (uint32_t)size);
            // A short read counts as failure, and IniFileFree then leaves text NULL.
            ok = got == (int32_t)size;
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
    free(ini->text);
    ini->text = NULL;
    ini->length = 0;
}

int IniFileGet(const IniFile* ini, const char* section, const char* key, char* buffer, int size)
{
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    if (ini->text == NULL)
        return 0;
    const char* p = ini->text;
    const char* end = ini->text + ini->length;
    int inSection = 0;
    // The lines are scanned in text order, and the first matching key in any matching section
    // returns, so that key wins even over one under a later repeated header.
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            lineEnd++;
        const char* b = p;
        const char* e = lineEnd;
        p = lineEnd;
        // Skips a whole run of breaks, so CRLF pairs and blank lines are passed over together.
        while (p < end && (*p == '\n' || *p == '\r'))
            p++;
        Trim(&b, &e);
        if (b == e || *b == ';')
            continue;
        if (*b == '[') {
            // The name ends at the first "]"; anything after it is ignored, and a header without
            // "]" is skipped without changing inSection.
            const char* close = (const char*)memchr(b, ']', (size_t)(e - b));
            if (close == NULL)
                continue;
            const char* nb = b + 1;
            const char* ne = close;
            Trim(&nb, &ne);
            inSection = SameName(nb, ne, section);
            continue;
        }
        if (!inSection)
            continue;
        // The key ends at the first "=", so a value may itself contain "=".
        const char* eq = (const char*)memchr(b, '=', (size_t)(e - b));
        if (eq == NULL)
            continue;
        const char* kb = b;
        const char* ke = eq;
        Trim(&kb, &ke);
        if (!SameName(kb, ke, key))
            continue;
        const char* vb = eq + 1;
        const char* ve = e;
        Trim(&vb, &ve);
        // The quotes are removed only when both ends have them, so a value of exactly two quotes
        // becomes "".
        if (ve - vb >= 2 && *vb == '"' && ve[-1] == '"') {
            vb++;
            ve--;
        }
        size_t n = (size_t)(ve - vb);
        // Cut to size - 1 characters; the return value counts the characters copied, not the full
        // value.
        if (n > (size_t)size - 1)
            n = (size_t)size - 1;
        memcpy(buffer, vb, n);
        buffer[n] = '\0';
        return (int)n;
    }
    return 0;
}

static int ReadFromIni(void* context, const char* section, const char* key, char* buffer, int size)
{
    return IniFileGet((const IniFile*)context, section, key, buffer, size);
}

ScriptReader IniFileReader(const IniFile* ini)
{
    // Keeps only the pointer, so the IniFile must stay loaded while the reader is used.
    ScriptReader r = {ReadFromIni, (void*)ini};
    return r;
}

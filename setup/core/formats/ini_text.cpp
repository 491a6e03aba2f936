// The INI text editor's text operations: loading, classifying lines, finding sections and
// keys, inserting and deleting whole lines, writing back.
#include "setup/core/formats/ini_text.h"

#include "port/file_port.h"
#include "port/temp_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// An empty text with its buffers; NULL when they cannot be had.
static IniText* IniTextMake()
{
    IniText* t = (IniText*)calloc(1, sizeof(IniText));
    if (t) {
        t->text = (char*)calloc(INI_TEXT_MAX + 1, 1);
        t->line = (char*)calloc(INI_BUFFER_SIZE, 1);
        t->section = (char*)calloc(INI_BUFFER_SIZE, 1);
        t->key = (char*)calloc(INI_BUFFER_SIZE, 1);
        t->value = (char*)calloc(INI_BUFFER_SIZE, 1);
    }
    if (!t || !t->text || !t->line || !t->section || !t->key || !t->value) {
        IniTextRelease(t);
        return nullptr;
    }
    return t;
}

unsigned IniTextEditMultiLine(IniText* t, const char* section, const char* key,
                              const char* value)
{
    unsigned edit = IniTextDeleteLine(t, section, key, value) ? INI_MULTI_DELETED : 0;
    unsigned at;
    const size_t grow = strlen(key) + 1 + strlen(value) + 2;
    if (IniTextFindSection(t, section, &at) && t->length + grow <= INI_TEXT_MAX &&
        IniTextInsertLine(t, section, key, value))
        edit |= INI_MULTI_ADDED;
    return edit;
}

bool IniTextAddMultiLine(std::string* text, const char* section, const char* key,
                         const char* value)
{
    if (text->size() > INI_TEXT_MAX || !section || !*section || !key || !*key || !value)
        return false;
    IniText* t = IniTextMake();
    if (!t)
        return false;
    t->length = (uint16_t)text->size();
    memcpy(t->text, text->data(), text->size());
    const bool changed = IniTextEditMultiLine(t, section, key, value) != 0;
    if (changed)
        text->assign(t->text, t->length);
    IniTextRelease(t);
    return changed;
}

IniText* IniTextLoad(const char* path)
{
    IniFlushProfileCache();
    // The name is kept to write the file back; one that does not fit would be written
    // somewhere else, so it is refused rather than cut.
    if (!path || strlen(path) >= INI_PATH_SIZE)
        return nullptr;
    PortHandle file = PortOpenRead(path);
    if (file == PORT_NO_HANDLE)
        return nullptr;
    int64_t size = PortSeek(file, 0, PORT_SEEK_END);
    if (size < 0 || size > INI_TEXT_MAX || PortSeek(file, 0, PORT_SEEK_SET) != 0) {
        PortClose(file);
        return nullptr;
    }
    IniText* t = IniTextMake();
    if (!t) {
        PortClose(file);
        return nullptr;
    }
    t->length = (uint16_t)size;
    strcpy(t->fileName, path);
    int32_t got = size ? PortRead(file, t->text, (uint32_t)size) : 0;
    PortClose(file);
    if (got != size) {
        IniTextRelease(t);
        return nullptr;
    }
    return t;
}

void IniTextRelease(IniText* t)
{
    if (!t)
        return;
    free(t->text);
    free(t->line);
    free(t->section);
    free(t->key);
    free(t->value);
    free(t);
}

// The text goes into a temporary file beside the INI file, which then takes the INI file's
// place: a disk that fills up during the write leaves the old file whole instead of a
// truncated WIN.INI.
int IniTextSave(IniText* t)
{
    if (!t)
        return 0;
    char temp[INI_PATH_SIZE + 16];
    int ok = 0;
    PortHandle file = CreateTempBeside(t->fileName, temp, sizeof temp);
    if (file != PORT_NO_HANDLE) {
        int32_t written = t->length ? PortWrite(file, t->text, t->length) : 0;
        int closed = PortClose(file);
        ok = written == t->length && closed && PortRenameFile(temp, t->fileName);
        if (!ok)
            PortDeleteFile(temp);
    }
    IniTextRelease(t);
    return ok;
}

static bool Usable(const IniText* t)
{
    return t && t->text && t->line && t->section && t->key && t->value;
}

int IniTextClassifyLine(IniText* t, unsigned offset)
{
    if (!Usable(t))
        return INI_LINE_END;
    t->lineSpan = 0;
    if (offset >= t->length || t->text[offset] == '\0')
        return INI_LINE_END;
    memset(t->line, 0, INI_BUFFER_SIZE);
    memset(t->section, 0, INI_BUFFER_SIZE);
    memset(t->key, 0, INI_BUFFER_SIZE);
    memset(t->value, 0, INI_BUFFER_SIZE);

    // The line runs up to its CR; an LF alone does not end it.
    unsigned end = offset;
    while (end < t->length && t->text[end] != '\r')
        end++;
    unsigned n = 0;
    for (unsigned p = offset; p < end && t->text[p] != '\0' && n < INI_LINE_MAX; p++)
        t->line[n++] = t->text[p];
    memcpy(t->line + n, "\r\n", 3);
    if (end < t->length) {
        end++;
        if (end < t->length && t->text[end] == '\n')
            end++;
    }
    t->lineSpan = (uint16_t)(end - offset);

    // Blanks are every byte that is at most 0x20 as a signed byte, which takes in the
    // bytes from 0x80 up as well.
    const char* s = t->line;
    while (*s != '\r' && (signed char)*s <= 0x20)
        s++;
    if (*s == '\r')
        return INI_LINE_BLANK;
    if (*s == ';')
        return INI_LINE_COMMENT;
    if (*s == '[') {
        const char* close = s + 1;
        while (*close != ']' && *close != '\r')
            close++;
        if (*close == ']') {
            memcpy(t->section, s + 1, close - (s + 1));
            memcpy(t->value, s + 1, close - (s + 1));
            return INI_LINE_SECTION;
        }
        // No "]" before the line's end: it may still be a key line whose key begins with "[".
    }
    const char* equals = s;
    while (*equals != '=' && *equals != '\r')
        equals++;
    if (*equals != '=')
        return 0;
    memcpy(t->key, s, equals - s);
    const char* v = equals + 1;
    memcpy(t->value, v, strchr(v, '\r') - v);
    return INI_LINE_KEY | INI_LINE_VALUE;
}

int IniTextSectionIs(const char* name, const char* wanted)
{
    return name && wanted && strcmp(name, wanted) == 0;
}

int IniTextFindSection(IniText* t, const char* section, unsigned* offset)
{
    unsigned at = 0;
    while (Usable(t) && at < t->length) {
        int cls = IniTextClassifyLine(t, at);
        if (cls & INI_LINE_END)
            break;
        if (cls == INI_LINE_SECTION && IniTextSectionIs(t->section, section)) {
            *offset = at;
            return 1;
        }
        at += t->lineSpan;
    }
    *offset = at;
    return 0;
}

int IniTextFindKey(IniText* t, const char* section, const char* key, const char* value,
                   unsigned* offset)
{
    if (!Usable(t) || !key)
        return 0;
    bool inSection = section && *section;
    bool withValue = value && *value;
    unsigned at = 0;
    if (inSection) {
        if (!IniTextFindSection(t, section, &at))
            return 0;
        at += t->lineSpan;
    }
    while (at < t->length) {
        int cls = IniTextClassifyLine(t, at);
        if (cls & INI_LINE_END)
            break;
        if (cls & INI_LINE_KEY) {
            if (strcmp(t->key, key) == 0 && (!withValue || strcmp(t->value, value) == 0)) {
                *offset = at;
                return 1;
            }
        } else if ((cls & INI_LINE_SECTION) && inSection) {
            return 0;
        }
        at += t->lineSpan;
    }
    return 0;
}

int IniTextDeleteLine(IniText* t, const char* section, const char* key, const char* value)
{
    unsigned at;
    if (!IniTextFindKey(t, section, key, value, &at))
        return 0;
    unsigned span = t->lineSpan;  // the found line, its line break included
    memmove(t->text + at, t->text + at + span, t->length - at - span);
    memset(t->text + t->length - span, 0, span);
    t->length = (uint16_t)(t->length - span);
    return 1;
}

int IniTextAppendSection(IniText* t, const char* section)
{
    unsigned at;
    if (!Usable(t) || !section || IniTextFindSection(t, section, &at))
        return 0;
    size_t n = strlen(section) + 8;  // CR LF CR LF [ name ] CR LF
    if (t->length + n > INI_TEXT_MAX)
        return 0;
    char* end = t->text + t->length;
    memcpy(end, "\r\n\r\n[", 5);
    memcpy(end + 5, section, n - 8);
    memcpy(end + n - 3, "]\r\n", 3);
    t->length = (uint16_t)(t->length + n);
    return 1;
}

int IniTextInsertLine(IniText* t, const char* section, const char* key, const char* value)
{
    if (!Usable(t) || !section || !key)
        return 0;
    unsigned header;
    if (!IniTextFindSection(t, section, &header)) {
        IniTextAppendSection(t, section);
        if (!IniTextFindSection(t, section, &header))
            return 0;
    }
    // The line with its CR LF must fit 255 characters.
    char line[INI_BUFFER_SIZE + 1];
    int n = value && *value ? snprintf(line, sizeof line, "%s=%s\r\n", key, value)
                            : snprintf(line, sizeof line, "%s=\r\n", key);
    if (n < 0 || n > (int)INI_BUFFER_SIZE - 1)
        return 0;

    // Directly after the header: the new line comes first in the section. A header that
    // is the file's last line and has no line break gets one first; as for reading, only
    // a CR ends a line, so a header ending in a lone LF gets a whole CR LF too.
    unsigned at = header + t->lineSpan;
    const char* lineBreak = "";
    bool endsInLineBreak = at >= 2 && t->text[at - 2] == '\r' && t->text[at - 1] == '\n';
    if (at == t->length && at > 0 && !endsInLineBreak)
        lineBreak = t->text[at - 1] == '\r' ? "\n" : "\r\n";
    size_t breakLength = strlen(lineBreak);
    size_t grow = breakLength + (size_t)n;
    if (t->length + grow > INI_TEXT_MAX)
        return 0;
    memmove(t->text + at + grow, t->text + at, t->length - at);
    memcpy(t->text + at, lineBreak, breakLength);
    memcpy(t->text + at + breakLength, line, (size_t)n);
    t->length = (uint16_t)(t->length + grow);
    return 1;
}

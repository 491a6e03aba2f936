// The INI text editor's file-level operations: each loads the file, edits it and writes it
// back only when something changed.
#include "setup/core/formats/ini_text.h"

#include <cstring>

static bool Given(const char* s) { return s && *s; }

int IniAddEntry(const char* path, const char* section, const char* key, const char* value,
                unsigned flags)
{
    // The path stays in the Windows character set: the Win32 file functions take it so.
    if (!Given(path) || !Given(section) || !Given(key) || !value)
        return 0;
    IniText* t = IniTextLoad(path);
    if (!t)
        return 0;
    unsigned at;
    bool sectionExists = IniTextFindSection(t, section, &at);
    if (sectionExists) {
        if (IniTextFindKey(t, section, key, nullptr, &at) && !(flags & INI_ADD_DUPLICATE)) {
            IniTextRelease(t);
            return 0;
        }
    } else if (!(flags & INI_ADD_SECTION)) {
        IniTextRelease(t);
        return 0;
    }
    size_t grow = strlen(key) + 1 + strlen(value) + 2;
    if (!sectionExists)
        grow += strlen(section) + 8;
    if (t->length + grow > INI_TEXT_MAX || !IniTextInsertLine(t, section, key, value)) {
        IniTextRelease(t);
        return 0;
    }
    return IniTextSave(t);
}

int IniDeleteEntries(const char* path, const char* section, const char* key, const char* value,
                     unsigned flags)
{
    if (!Given(path) || !Given(key))
        return 0;
    IniText* t = IniTextLoad(path);
    if (!t)
        return 0;
    if (flags & INI_DELETE_ANY_SECTION)
        section = nullptr;
    if (flags & INI_DELETE_ANY_VALUE)
        value = nullptr;
    int deleted = 0;
    while (IniTextDeleteLine(t, section, key, value)) {
        deleted++;
        if (!(flags & INI_DELETE_ALL))
            break;
    }
    if (!deleted) {
        IniTextRelease(t);
        return 0;
    }
    return IniTextSave(t);
}

int IniAddMultiEntry(const char* path, const char* section, const char* key, const char* value)
{
    if (!Given(path) || !Given(section) || !Given(key) || !value)
        return 0;
    IniText* t = IniTextLoad(path);
    if (!t)
        return 0;
    const unsigned edit = IniTextEditMultiLine(t, section, key, value);
    if (!edit) {
        IniTextRelease(t);
        return 0;
    }
    // A line taken out is written back even when the new one does not fit in the text.
    const int saved = IniTextSave(t);
    return (edit & INI_MULTI_ADDED) ? saved : 0;
}

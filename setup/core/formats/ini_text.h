// The INI text editor: an INI file edited as plain text, for keys that may occur several
// times in one section, which the profile functions (one value per key) cannot write.
// The whole file is read into one block, sections and key lines are found by scanning it,
// whole lines are inserted or removed, and the whole file is written back.
//
// Names, keys and values are compared case-sensitively (strcmp): "Fonts" and "fonts" are
// two sections here, unlike for the profile functions.
#pragma once

#include <cstdint>
#include <string>

// Classes of a line (bits).
enum {
    INI_LINE_SECTION = 0x01,
    INI_LINE_KEY = 0x02,
    INI_LINE_VALUE = 0x04,  // always together with INI_LINE_KEY
    INI_LINE_COMMENT = 0x08,
    INI_LINE_BLANK = 0x10,
    INI_LINE_END = 0x20,  // end of text, or the IniText is not usable
};

// Flags of the file-level operations.
enum {
    INI_ADD_DUPLICATE = 0x01,       // add even when the key is already in the section
    INI_ADD_SECTION = 0x02,         // create a missing section
    INI_DELETE_ALL = 0x04,          // every matching line, not only the first
    INI_DELETE_ANY_SECTION = 0x08,  // match key lines anywhere in the file
    INI_DELETE_ANY_VALUE = 0x10,    // match the key whatever its value
};

constexpr unsigned INI_TEXT_MAX = 65534;  // bytes of text a file may hold
constexpr unsigned INI_BUFFER_SIZE = 256;
constexpr unsigned INI_PATH_SIZE = 128;
constexpr unsigned INI_LINE_MAX = INI_BUFFER_SIZE - 3;  // a line's bytes before CR LF NUL

struct IniText {
    uint16_t length;  // bytes of text held
    char* text;       // INI_TEXT_MAX bytes of text and a terminating zero
    char fileName[INI_PATH_SIZE];
    char* line;     // the line last classified, ending in CR LF and a zero (cut to INI_LINE_MAX)
    char* section;  // its name when it was a section header
    char* key;      // its key when it was a key line
    char* value;    // its value when it was a key line; the name for a section header
    // The bytes the line last classified takes in the text, its line break included. It is
    // the line buffer's length for every line of at most INI_LINE_MAX bytes that ends in
    // CR LF; a longer line, or a last line without a break, keeps its true extent here so
    // that scanning, inserting and deleting never step into the middle of a line or past
    // the end of the text.
    uint16_t lineSpan;
};

// Text-level operations.
IniText* IniTextLoad(const char* path);  // NULL when it cannot be read or is too large
int IniTextSave(IniText* text);          // writes and releases; 1 when written
void IniTextRelease(IniText* text);
int IniTextClassifyLine(IniText* text, unsigned offset);
// Whether a section header's name is the section asked for: byte for byte, case included.
// The repeatable lines (IniAddMultiEntry) go only into a section found so; the planner
// checks them by this same rule.
int IniTextSectionIs(const char* name, const char* wanted);
int IniTextFindSection(IniText* text, const char* section, unsigned* offset);
int IniTextFindKey(IniText* text, const char* section, const char* key, const char* value,
                   unsigned* offset);
int IniTextDeleteLine(IniText* text, const char* section, const char* key, const char* value);
int IniTextAppendSection(IniText* text, const char* section);
int IniTextInsertLine(IniText* text, const char* section, const char* key, const char* value);

// File-level operations: load, edit, save only when something changed. 1 when the file was
// changed and written back, 0 otherwise.
int IniAddEntry(const char* path, const char* section, const char* key, const char* value,
                unsigned flags);
int IniDeleteEntries(const char* path, const char* section, const char* key, const char* value,
                     unsigned flags);
// One repeatable line: afterwards the exact line key=value is the first line of the
// section (when the section exists); other lines with that key stay where they were.
int IniAddMultiEntry(const char* path, const char* section, const char* key, const char* value);
// The edit of both: the exact line taken out where it is, then put first into the section
// when the section is there and the text has room; INI_MULTI_DELETED and INI_MULTI_ADDED
// say what happened.
enum { INI_MULTI_DELETED = 1, INI_MULTI_ADDED = 2 };
unsigned IniTextEditMultiLine(IniText* text, const char* section, const char* key,
                              const char* value);
// The same edit on a text held in memory (a host's file, written whole by its caller):
// whether the text changed.
bool IniTextAddMultiLine(std::string* text, const char* section, const char* key,
                         const char* value);

// Before a file is read as text, the profile functions must have written what they cache
// (WIN.INI above all). Nothing to do where there are no profile functions.
void IniFlushProfileCache();

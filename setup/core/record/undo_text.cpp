// The undo's actions in the language library's words; see undo_text.h.
#include "setup/core/record/undo_text.h"

#include "langlib/strings.h"

UndoText UndoActionWords(const UndoAction& a)
{
    UndoText t;
    // The four parts fill %1 to %4 as path, section, key and value. A registry action with an
    // empty key shows "@" in the key's place so the text never has an empty name. Other kinds keep
    // an empty key as it is.
    t.parts = {a.path, a.section, a.key.empty() && a.kind == UNDO_SET_REGISTRY ? "@" : a.key,
               a.value};
    switch (a.kind) {
    case UNDO_REMOVE_FILE: t.number = IDS_UNDO_REMOVE_FILE; break;
    case UNDO_RESTORE_FILE: t.number = IDS_UNDO_RESTORE_FILE; break;
    case UNDO_REMOVE_FOLDER: t.number = IDS_UNDO_REMOVE_FOLDER; break;
    case UNDO_SET_INI: t.number = a.removes ? IDS_UNDO_REMOVE_INI : IDS_UNDO_SET_INI; break;
    case UNDO_REMOVE_LINE: t.number = IDS_UNDO_REMOVE_LINE; break;
    case UNDO_REMOVE_SECTION: t.number = IDS_UNDO_REMOVE_SECTION; break;
    case UNDO_REMOVE_INI_FILE: t.number = IDS_UNDO_REMOVE_INI_FILE; break;
    case UNDO_SET_REGISTRY:
        t.number = a.removes ? IDS_UNDO_REMOVE_REGISTRY : IDS_UNDO_SET_REGISTRY;
        break;
    case UNDO_REMOVE_KEY: t.number = IDS_UNDO_REMOVE_KEY; break;
    case UNDO_DELETE_ITEM: t.number = IDS_UNDO_DELETE_ITEM; break;
    case UNDO_DELETE_GROUP: t.number = IDS_UNDO_DELETE_GROUP; break;
    // Here number stays 0, so the action gets no text.
    case UNDO_REMOVE_STORE: break;  // only a plain folder tree has stores to remove
    case UNDO_REMOVE_COPY: t.number = IDS_UNDO_REMOVE_COPY; break;
    case UNDO_REMOVE_RECORD: t.number = IDS_UNDO_REMOVE_RECORD; break;
    case UNDO_KEEP:
        // A kept item has one of two texts: one for a missing copy, and one for every other
        // reason.
        t.number = a.reason == UNDO_COPY_MISSING ? IDS_UNDO_KEEP_NO_COPY : IDS_UNDO_KEEP_CHANGED;
        break;
    case UNDO_LISTED: t.number = IDS_UNDO_LISTED; break;
    case UNDO_REDUCE_RECORD: t.number = IDS_UNDO_KEEP_RECORD; break;
    case UNDO_REMOVE_TEMPORARY: t.number = IDS_UNDO_REMOVE_LEFTOVER; break;
    }
    return t;
}

std::string FillPlaces(const std::string& format, const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t at = 0; at < format.size(); at++) {
        // At the last character next is '\0', so a trailing % is not a place and is copied as it
        // is.
        const char c = format[at], next = at + 1 < format.size() ? format[at + 1] : '\0';
        if (c == '%' && next >= '1' && next <= '9') {
            // %1 takes parts[0]. For example, "%2 in %1" with parts {"A", "B"} gives "B in A". A
            // place with no part, such as %5 with four parts, adds nothing.
            const size_t n = (size_t)(next - '1');
            if (n < parts.size())
                out += parts[n];
            // Skips the digit so that it is not copied as text.
            at++;
        } else if (c == '%' && next == '%') {
            out += '%';
            at++;
        } else {
            out += c;
        }
    }
    return out;
}

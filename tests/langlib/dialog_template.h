// Reads a classic (non-extended) dialog template resource into plain structures, so tests
// can check each control's id, kind, text, position and size as the dialog manager will
// see them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

enum ControlKind {
    KIND_OTHER,
    KIND_PUSH_BUTTON,
    KIND_DEFAULT_BUTTON,
    KIND_AUTO_CHECK_BOX,
    KIND_GROUP_BOX,
    KIND_TEXT,        // static text, left, centred or right
    KIND_BLACK_RECT,  // used as a rule
    KIND_BLACK_FRAME,
    KIND_EDIT,           // single-line edit
    KIND_READONLY_MEMO,  // multi-line, read-only, vertical scroll bar, border
    KIND_DROP_LIST,      // drop-down list, not sorted, vertical scroll bar
    KIND_BANNER,
};

struct DialogControl {
    int id;
    ControlKind kind;
    std::string className;  // lower case; standard classes by name
    DWORD style;
    std::wstring text;
    short x, y, cx, cy;
};

struct DialogTemplate {
    bool ok;
    DWORD style;
    short x, y, cx, cy;
    std::wstring caption;
    int pointSize;
    std::wstring font;
    std::vector<DialogControl> controls;

    const DialogControl* Find(int id) const
    {
        for (const DialogControl& c : controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }
};

// Parses the template of dialog `number` in `module`; ok is false when it is missing or
// malformed.
DialogTemplate ReadDialogTemplate(HMODULE module, int number);

const char* KindName(ControlKind kind);

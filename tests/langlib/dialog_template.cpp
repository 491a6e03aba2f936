/*
 * Parses the bytes of a classic dialog template resource into DialogTemplate and DialogControl
 * values. A bounds-checked Reader walks the resource from its start: the header, the optional
 * font, then each control item on a four-byte boundary. Any read past the end clears ok and yields
 * zeros, so a truncated resource ends as a partial template with ok false. Class ordinals become
 * lower-case names, and Classify turns class and style into a ControlKind that tests compare
 * through KindName.
 */
#include "tests/langlib/dialog_template.h"

#include <cwctype>

namespace {

struct Reader {
    const BYTE* p;
    const BYTE* end;
    bool ok = true;

    WORD Word()
    {
        // Short input clears ok and returns 0 without moving p, so every later read fails the same
        // way and the loops end.
        if (end - p < 2) {
            ok = false;
            return 0;
        }
        // Little-endian, as resources store it.
        WORD w = static_cast<WORD>(p[0] | (p[1] << 8));
        p += 2;
        return w;
    }
    DWORD Dword()
    {
        // Two statements fix the order: the low word is read first, which a single expression with
        // two Word() calls would not guarantee.
        DWORD lo = Word();
        return lo | (static_cast<DWORD>(Word()) << 16);
    }
    std::wstring String()
    {
        std::wstring s;
        for (WORD w = Word(); ok && w != 0; w = Word())
            s += static_cast<wchar_t>(w);
        return s;
    }
    // A name or ordinal: 0xFFFF and a number, or a string. Ordinals come back as "#n".
    std::wstring NameOrOrdinal()
    {
        // The bytes FF FF mark an ordinal; the class atom 0x0080 comes back as "#128".
        if (end - p >= 2 && p[0] == 0xFF && p[1] == 0xFF) {
            p += 2;
            return L"#" + std::to_wstring(Word());
        }
        return String();
    }
    void AlignDword(const BYTE* base)
    {
        // Alignment counts from base, the template's start, and stops at end so p never passes it.
        while ((p - base) % 4 != 0 && p < end)
            ++p;
    }
};

// Maps the predefined class atoms 0x80 to 0x85 that the tests use; 132 is not mapped and stays
// "#132". Other names are lower-cased so comparisons ignore the case used in the template.
std::string ClassName(const std::wstring& raw)
{
    if (raw == L"#128")
        return "button";
    if (raw == L"#129")
        return "edit";
    if (raw == L"#130")
        return "static";
    if (raw == L"#131")
        return "listbox";
    if (raw == L"#133")
        return "combobox";
    std::string s;
    for (wchar_t c : raw)
        s += static_cast<char>(std::towlower(c));
    return s;
}

ControlKind Classify(const std::string& cls, DWORD style)
{
    if (cls == "banner")
        return KIND_BANNER;
    if (cls == "button") {
        // The low four bits hold the button type; BS_PUSHBUTTON is 0, so a button with no type
        // bits is a push button.
        switch (style & 0x0F) {
        case BS_PUSHBUTTON: return KIND_PUSH_BUTTON;
        case BS_DEFPUSHBUTTON: return KIND_DEFAULT_BUTTON;
        case BS_AUTOCHECKBOX: return KIND_AUTO_CHECK_BOX;
        case BS_GROUPBOX: return KIND_GROUP_BOX;
        }
        return KIND_OTHER;
    }
    if (cls == "static") {
        switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT: return KIND_TEXT;
        case SS_BLACKRECT: return KIND_BLACK_RECT;
        case SS_BLACKFRAME: return KIND_BLACK_FRAME;
        }
        return KIND_OTHER;
    }
    if (cls == "edit") {
        // A memo needs all four bits; an edit with only some of them, or with multi-line or
        // read-only alone, is KIND_OTHER.
        DWORD memo = ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER;
        if ((style & memo) == memo)
            return KIND_READONLY_MEMO;
        return (style & (ES_MULTILINE | ES_READONLY)) == 0 ? KIND_EDIT : KIND_OTHER;
    }
    if (cls == "combobox") {
        // The low two bits hold the combo type; CBS_DROPDOWNLIST is 3, so simple and drop-down
        // combos fall through to KIND_OTHER.
        if ((style & 3) == CBS_DROPDOWNLIST && !(style & CBS_SORT) && (style & WS_VSCROLL))
            return KIND_DROP_LIST;
        return KIND_OTHER;
    }
    return KIND_OTHER;
}

}  // namespace

DialogTemplate ReadDialogTemplate(HMODULE module, int number)
{
    // Value-initialised, so each early return carries ok as false.
    DialogTemplate t{};
    HRSRC res =
        FindResourceA(module, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!res)
        return t;
    HGLOBAL handle = LoadResource(module, res);
    const BYTE* base = handle ? static_cast<const BYTE*>(LockResource(handle)) : nullptr;
    if (!base)
        return t;
    Reader r{base, base + SizeofResource(module, res)};
    t.style = r.Dword();
    r.Dword();  // extended style
    int count = r.Word();
    t.x = static_cast<short>(r.Word());
    t.y = static_cast<short>(r.Word());
    t.cx = static_cast<short>(r.Word());
    t.cy = static_cast<short>(r.Word());
    // An extended template begins with version 1 and the signature 0xFFFF, which land in style's
    // two words. Its layout differs from this point on, so parsing stops with ok still false.
    if ((t.style & 0xFFFF0000) == 0xFFFF0000)  // an extended template; none of ours is
        return t;
    r.NameOrOrdinal();  // menu
    r.NameOrOrdinal();  // class
    t.caption = r.String();
    if (t.style & DS_SETFONT) {
        t.pointSize = r.Word();
        t.font = r.String();
    }
    for (int i = 0; i < count && r.ok; ++i) {
        r.AlignDword(base);
        DialogControl c{};
        c.style = r.Dword();
        r.Dword();  // extended style
        c.x = static_cast<short>(r.Word());
        c.y = static_cast<short>(r.Word());
        c.cx = static_cast<short>(r.Word());
        c.cy = static_cast<short>(r.Word());
        // Classic items keep a 16-bit id; the cast turns 0xFFFF into -1.
        c.id = static_cast<short>(r.Word());
        c.className = ClassName(r.NameOrOrdinal());
        c.text = r.NameOrOrdinal();
        WORD extra = r.Word();  // creation data, skipped
        // A count larger than what remains clears ok instead of moving p past end, which ends the
        // loop.
        if (extra > r.end - r.p)
            r.ok = false;
        else
            r.p += extra;
        c.kind = Classify(c.className, c.style);
        t.controls.push_back(c);
    }
    t.ok = r.ok;
    return t;
}

// Tests compare these names so that a mismatch prints words instead of enum numbers.
const char* KindName(ControlKind kind)
{
    switch (kind) {
    case KIND_PUSH_BUTTON: return "push button";
    case KIND_DEFAULT_BUTTON: return "default push button";
    case KIND_AUTO_CHECK_BOX: return "automatic check box";
    case KIND_GROUP_BOX: return "group box";
    case KIND_TEXT: return "static text";
    case KIND_BLACK_RECT: return "black rectangle";
    case KIND_BLACK_FRAME: return "black frame";
    case KIND_EDIT: return "edit";
    case KIND_READONLY_MEMO: return "read-only multi-line edit";
    case KIND_DROP_LIST: return "drop-down list";
    case KIND_BANNER: return "banner";
    case KIND_OTHER: break;
    }
    return "other";
}

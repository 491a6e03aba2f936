// Checks the language libraries OQINLIB.DLL the way setup uses them: every string number it
// loads, the multi-line messages, the dialog templates with their controls, the banner
// picture and the agreement text, in the French, English and German libraries alike.
// setup's own resources (setup.rc) are linked into this program and checked too.

#include "langlib/strings.h"
#include "tests/langlib/dialog_template.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Wine maps the Linux root to drive Z:.
std::string WindowsPath(const char* path)
{
    std::string p = path;
    // Only an absolute Unix path gets the drive; every slash becomes a backslash either way.
    if (!p.empty() && p[0] == '/')
        p.insert(0, "Z:");
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// Used both for readable failure output and to compare library texts with the UTF-8 literals of
// this file.
std::string Utf8(const std::wstring& w)
{
    if (w.empty())
        return {};
    // The first call measures the output in bytes and the second fills it. The length is passed
    // explicitly, so no terminating zero is converted or stored.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::wstring LoadText(HMODULE module, int number)
{
    wchar_t buffer[2048];
    // At most 2047 characters come back. A missing string gives 0, and the tests treat the
    // resulting empty text as absent.
    int n = LoadStringW(module, number, buffer, 2048);
    return std::wstring(buffer, n > 0 ? n : 0);
}

// UTF-8 read as single bytes turns "é" into "Ã©": a sign that the source code page was lost.
bool LooksMisencoded(const std::wstring& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        // 0xFFFD is the replacement character that a failed conversion leaves behind.
        if (s[i] == 0xFFFD)
            return true;
        // 0xC2 or 0xC3 followed by a byte from 0x80 to 0xBF is the two-byte UTF-8 form of U+0080
        // to U+00FF, read one byte per character.
        if ((s[i] == 0xC2 || s[i] == 0xC3) && i + 1 < s.size() && s[i + 1] >= 0x80 &&
            s[i + 1] <= 0xBF)
            return true;
    }
    return false;
}

// The printf conversions of a text, in order ("%d%s"); "%%" is no conversion, nor is a
// place "%1" to "%9" (Places).
std::string Conversions(const std::wstring& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != L'%')
            continue;
        // Skipping the second character of "%%" keeps "%%d" from counting as a conversion.
        if (i + 1 < s.size() && (s[i + 1] == L'%' || (s[i + 1] >= L'1' && s[i + 1] <= L'9'))) {
            ++i;
            continue;
        }
        out += '%';
        // Everything up to and including the first letter belongs to the conversion, so flags and
        // widths stay in it ("%-10s"), while a length modifier ends it early: "%ld" gives "%l".
        while (++i < s.size()) {
            out += static_cast<char>(s[i]);
            if (iswalpha(s[i]))
                break;
        }
    }
    return out;
}

// The places "%1" to "%9" a text fills (setup/core/undo_text.h), as digits in increasing
// order whatever the order of the text ("134").
std::string Places(const std::wstring& s)
{
    // A set, so a place used twice counts once and the digits come out sorted: "%3 %1 %3" gives
    // "13".
    std::set<char> places;
    // The bound leaves a lone '%' at the end unread, and "%%" is stepped over, so "%%1" names no
    // place.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == L'%' && s[i + 1] == L'%')
            ++i;
        else if (s[i] == L'%' && s[i + 1] >= L'1' && s[i + 1] <= L'9')
            places.insert(static_cast<char>(s[++i]));
    return std::string(places.begin(), places.end());
}

struct NamedString {
    std::string name;
    int number;
};

// Every name of langlib/strings.h with its number, read from the header itself, so a name
// added there is checked here without being copied.
const std::vector<NamedString>& NamedStrings()
{
    // Read once on first use and shared by every test and parameter. A file that does not open
    // yields an empty list, which the size check in HoldsEveryNamedString reports.
    static const std::vector<NamedString> names = [] {
        std::vector<NamedString> v;
        FILE* f = fopen(WindowsPath(STRING_NAMES_FILE).c_str(), "r");
        if (!f)
            return v;
        char line[256], name[128];
        int number;
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "#define %127s %d", name, &number) == 2 &&
                strncmp(name, "IDS_", 4) == 0)
                v.push_back({name, number});
        fclose(f);
        return v;
    }();
    return names;
}

bool IsOptionalRange(const std::string& name)
{
    // Names ending in _BASE start ranges that a library may leave empty; the length test keeps a
    // name of just "_BASE" out.
    return name.size() > 5 && name.compare(name.size() - 5, 5, "_BASE") == 0;
}

int Named(const char* name)
{
    for (const NamedString& n : NamedStrings())
        if (n.name == name)
            return n.number;
    // An unknown name records a failure and returns -1 so the caller can go on.
    ADD_FAILURE() << name << " is not in langlib/strings.h";
    return -1;
}

// head's own text is the line count, and the lines follow at head + 1 to head + lines.
struct MultiLine {
    int head;
    int lines;
    int buffer;  // bytes of the buffer the joined lines are loaded into
};

// Heads of multi-line messages with their line counts. Where setup's buffer is not stated,
// 768 bytes, the largest message buffer it has, is the bound.
const MultiLine kMultiLine[] = {
    {IDS_PERSONALIZATION_PROMPT, 2, 768},
    {IDS_NAME_NEEDED, 2, 768},
    {IDS_REPLACE_QUESTION, 4, 256},
    {IDS_SPACE_QUESTION, 3, 768},
    {IDS_TYX_PARTIAL_UPDATE, 6, 768},
    {IDS_TYX_APPLICATION_ACTIVE, 2, 768},
    {IDS_TYX_RESTART, 2, 768},
    {IDS_TYX_UNIDENTIFIED, 3, 768},
    {IDS_NOT_NETWORK_ADMIN, 2, 512},
    {IDS_NOT_NETWORK_WINDOWS, 2, 512},
    {IDS_NETWORK_NODE_OUTDATED, 2, 768},
};

// Every string number that setup loads from the language library: the named ones (but the
// optional ranges), the lines of multi-line messages and the errors of starting a program.
std::vector<int> RequiredStrings()
{
    // A set merges numbers reached more than one way and hands them back sorted.
    std::set<int> numbers;
    for (const NamedString& n : NamedStrings())
        if (!IsOptionalRange(n.name))
            numbers.insert(n.number);
    for (const MultiLine& m : kMultiLine)
        for (int k = 1; k <= m.lines; ++k)
            numbers.insert(m.head + k);
    // Both ends of the start-error range are included.
    for (int n = IDS_START_ERROR_FIRST; n <= IDS_START_ERROR_LAST; ++n)
        numbers.insert(n);
    return std::vector<int>(numbers.begin(), numbers.end());
}

// The text must be shorter than buffer: IDS_CAPTION's 79 allows 78 characters.
struct Limit {
    int number;
    int buffer;  // characters, terminating zero included
};

// Strings that setup loads into buffers smaller than the 255 characters of ShowMessage.
const Limit kLimits[] = {
    {IDS_NOT_COMPLETE, 127},    {IDS_COMPLETE, 127},
    {IDS_COMPLETE_CAPTION, 47}, {IDS_NOT_COMPLETE_CAPTION, 47},
    {IDS_ONE_COPY_ONLY, 128},   {IDS_BAD_SCRIPT, 128},
    {IDS_LOW_MEMORY, 128},      {IDS_MAIN_TITLE, 80},
    {IDS_LIBRARY_CAPTION, 80},  {IDS_CAPTION, 79},
    {IDS_TYX_INSTALLER, 128},   {IDS_ITEM_PROGRAM, 160},
    {IDS_ITEM_README, 160},     {IDS_PERSONALIZING, 79},
};
// The buffer for every string that kLimits does not list: 255 characters and the terminator.
const int kDefaultLimit = 256;

// conversions is the text that Conversions or Places gives for the number. Numbers not listed
// expect the empty text, so a stray conversion or place anywhere else fails.
struct Format {
    int number;
    const char* conversions;
};

// Texts that setup formats, with the arguments it passes; every other text has none.
const Format kFormats[] = {
    {IDS_NO_MEMBER, "%s"},     {IDS_OPEN_MEMBER, "%s"},      {IDS_CREATE_OUTPUT, "%s"},
    {IDS_IO_ERROR, "%s"},      {IDS_CREATE_DIRECTORY, "%s"}, {IDS_INSTALLING_FILE, "%s"},
    {IDS_CANCELLED, "%s"},     {IDS_DELETING_FILE, "%s"},    {IDS_REPLACE_QUESTION + 1, "%s"},
    {IDS_WRITE_ERROR, "%d%s"}, {IDS_ADDING_ICON, "%s"},      {IDS_SOURCE_MISSING, "%s"},
    {IDS_RECORD_NOT_WRITTEN, "%s"}, {IDS_ANSWERS_NOT_WRITTEN, "%s"},
};

// Texts whose places the uninstall fills, and which of them each uses (in any order: a
// translation may place them as its language wants); every other text has none.
const Format kPlaces[] = {
    {IDS_UNINSTALL_QUESTION, "1"},   {IDS_UNINSTALL_MORE, "1"},       {IDS_UNINSTALL_DONE, "123"},
    {IDS_UNINSTALL_FAILED, "12"},    {IDS_UNINSTALL_NO_RECORD, "1"},  {IDS_UNINSTALL_NOT_A_RECORD, "1"},
    {IDS_UNDO_REMOVE_FILE, "1"},     {IDS_UNDO_RESTORE_FILE, "1"},    {IDS_UNDO_REMOVE_FOLDER, "1"},
    {IDS_UNDO_SET_INI, "1234"},      {IDS_UNDO_REMOVE_INI, "123"},    {IDS_UNDO_REMOVE_LINE, "1234"},
    {IDS_UNDO_REMOVE_SECTION, "12"}, {IDS_UNDO_REMOVE_INI_FILE, "1"}, {IDS_UNDO_SET_REGISTRY, "134"},
    {IDS_UNDO_REMOVE_REGISTRY, "13"}, {IDS_UNDO_REMOVE_KEY, "1"},     {IDS_UNDO_DELETE_ITEM, "13"},
    {IDS_UNDO_DELETE_GROUP, "1"},    {IDS_UNDO_REMOVE_COPY, "1"},     {IDS_UNDO_REMOVE_RECORD, "1"},
    {IDS_UNDO_KEEP_CHANGED, "1"},    {IDS_UNDO_KEEP_NO_COPY, "1"},    {IDS_UNDO_LISTED, "1"},
    {IDS_UNDO_KEEP_RECORD, "1"},     {IDS_UNDO_REMOVE_LEFTOVER, "1"},
    {IDS_REPAIR_QUESTION, "1"},      {IDS_REPAIR_DONE, "123"},        {IDS_REPAIR_FAILED, "12"},
    {IDS_REPAIR_NOTHING, "1"},       {IDS_REPAIR_OTHER_PRODUCT, "1"}, {IDS_REPAIR_NOT_WRITTEN, "1"}, {IDS_REPAIR_FILE, "1"},
    {IDS_REPAIR_FOLDER, "1"},        {IDS_REPAIR_INI, "123"},         {IDS_REPAIR_LINE, "1234"},
    {IDS_REPAIR_REGISTRY, "13"},     {IDS_REPAIR_ITEM, "13"},         {IDS_REPAIR_GROUP, "1"},
    {IDS_REPAIR_KEEP_PATH, "1"},     {IDS_REPAIR_KEEP_SETTING, "1234"}, {IDS_REPAIR_KEEP_REGISTRY, "134"},
    {IDS_REPAIR_KEEP_ICON, "13"},
};

struct ExpectedControl {
    int id;
    ControlKind kind;
};

// controls lists ids that must exist with the given kind. A template may hold further controls,
// which the tests check only for unique ids.
struct ExpectedDialog {
    int number;
    std::vector<ExpectedControl> controls;
};

const std::vector<ExpectedDialog>& ExpectedDialogs()
{
    // The tests look controls up by id, so their order here does not matter.
    static const std::vector<ExpectedDialog> dialogs = {
        {9,
         {{100, KIND_BANNER},
          {1, KIND_DEFAULT_BUTTON},
          {2, KIND_PUSH_BUTTON},
          {10, KIND_READONLY_MEMO}}},
        {1,
         {{1, KIND_DEFAULT_BUTTON},
          {2, KIND_PUSH_BUTTON},
          {102, KIND_AUTO_CHECK_BOX},
          {101, KIND_AUTO_CHECK_BOX},
          {118, KIND_GROUP_BOX},
          {114, KIND_TEXT},
          {116, KIND_BANNER},
          {117, KIND_TEXT},
          {106, KIND_BLACK_RECT}}},
        {3,
         {{100, KIND_BANNER},
          {102, KIND_BLACK_RECT},
          {103, KIND_TEXT},
          {104, KIND_TEXT},
          {211, KIND_TEXT},
          {212, KIND_TEXT},
          {213, KIND_TEXT},
          {217, KIND_BLACK_FRAME},
          {214, KIND_TEXT},
          {215, KIND_TEXT},
          {216, KIND_EDIT},
          {4, KIND_TEXT},
          {7, KIND_TEXT},
          {6, KIND_BLACK_FRAME},
          {5, KIND_TEXT},
          {1, KIND_DEFAULT_BUTTON},
          {2, KIND_PUSH_BUTTON}}},
        {5,
         {{6, KIND_TEXT},
          {7, KIND_TEXT},
          {8, KIND_EDIT},
          {9, KIND_TEXT},
          {13, KIND_EDIT},
          {1, KIND_DEFAULT_BUTTON},
          {2, KIND_PUSH_BUTTON}}},
        {7,
         {{104, KIND_BANNER},
          {105, KIND_BLACK_RECT},
          {202, KIND_TEXT},
          {102, KIND_TEXT},
          {103, KIND_TEXT},
          {2, KIND_DEFAULT_BUTTON}}},
        {8,
         {{102, KIND_TEXT},
          {105, KIND_TEXT},
          {107, KIND_TEXT},
          {106, KIND_TEXT},
          {108, KIND_TEXT},
          {103, KIND_TEXT},
          {109, KIND_TEXT},
          {104, KIND_TEXT},
          {110, KIND_TEXT},
          {1, KIND_DEFAULT_BUTTON},
          {2, KIND_PUSH_BUTTON}}},
    };
    return dialogs;
}

struct Library {
    const char* name;
    const char* path;
};

// Lets gtest print a parameter by its name in failure messages instead of as raw bytes.
void PrintTo(const Library& library, std::ostream* out) { *out << library.name; }

const Library kLibraries[] = {
    {"French", LANGLIB_FR},
    {"English", LANGLIB_EN},
    {"German", LANGLIB_DE},
};

class LanguageLibrary : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body; TearDown still runs and frees only a module
        // that loaded.
        module = LoadLibraryA(WindowsPath(GetParam().path).c_str());
        ASSERT_NE(module, nullptr) << GetParam().path << " does not load, error " << GetLastError();
    }
    void TearDown() override
    {
        if (module)
            FreeLibrary(module);
    }
    std::wstring Text(int number) const { return LoadText(module, number); }

    HMODULE module = nullptr;
};

TEST_P(LanguageLibrary, HoldsEveryNamedString)
{
    // More than 50 names shows that the header was found and read; an empty list would otherwise
    // let the checks below pass with nothing checked.
    ASSERT_GT(NamedStrings().size(), 50u) << STRING_NAMES_FILE << " does not read";
    std::string missing;
    for (const NamedString& n : NamedStrings())
        if (!IsOptionalRange(n.name) && Text(n.number).empty())
            missing.append(" ").append(n.name);
    // Message lines and start errors have no names and are reported by number; a missing named
    // string is reported under both its name and its number.
    for (int n : RequiredStrings())
        if (Text(n).empty())
            missing.append(" ").append(std::to_string(n));
    EXPECT_EQ(missing, "") << "missing or empty strings";
}

TEST_P(LanguageLibrary, MultiLineMessagesHaveTheirLines)
{
    for (const MultiLine& m : kMultiLine) {
        SCOPED_TRACE("message " + std::to_string(m.head));
        // The head's text is the count itself: "4" for the four-line IDS_REPLACE_QUESTION.
        EXPECT_EQ(Text(m.head), std::to_wstring(m.lines));
        std::string joined;
        for (int k = 1; k <= m.lines; ++k) {
            std::wstring line = Text(m.head + k);
            EXPECT_FALSE(line.empty()) << "line " << m.head + k;
            // A line of ten digits or fewer and nothing else would itself read as a count.
            EXPECT_FALSE(line.size() <= 10 &&
                         line.find_first_not_of(L"0123456789") == std::wstring::npos)
                << "line " << m.head + k << " reads as a count";
            // Lengths come from LoadStringA in ANSI bytes, the unit m.buffer counts. The joined
            // text must stay below it, leaving room for a terminating zero.
            char bytes[2048];
            joined += std::string(
                bytes, std::max(0, LoadStringA(module, m.head + k, bytes, sizeof bytes)));
        }
        EXPECT_LT(static_cast<int>(joined.size()), m.buffer) << "joined lines: " << joined;
    }

    // Any other string that reads as a count would start a message of its own.
    std::set<int> heads;
    for (const MultiLine& m : kMultiLine)
        heads.insert(m.head);
    for (int n : RequiredStrings()) {
        std::wstring t = Text(n);
        // Only texts of one or two digits outside the heads are flagged here.
        if (!heads.count(n) && !t.empty() && t.size() <= 2 &&
            t.find_first_not_of(L"0123456789") == std::wstring::npos)
            ADD_FAILURE() << "string " << n << " is a bare count";
    }
}

TEST_P(LanguageLibrary, TextsFitTheBuffersSetupLoadsThemInto)
{
    for (int n : RequiredStrings()) {
        // The last kLimits entry for the number wins; unlisted numbers get kDefaultLimit.
        int buffer = kDefaultLimit;
        for (const Limit& l : kLimits)
            if (l.number == n)
                buffer = l.buffer;
        // The wide text's length in characters must leave room for the terminator counted in the
        // buffer.
        EXPECT_LT(static_cast<int>(Text(n).size()), buffer)
            << "string " << n << ": " << Utf8(Text(n));
    }
}

TEST_P(LanguageLibrary, FormatsTakeTheArgumentsSetupPasses)
{
    for (int n : RequiredStrings()) {
        std::string expected;
        // Unlisted numbers expect the empty text, so any other text with a conversion fails.
        for (const Format& f : kFormats)
            if (f.number == n)
                expected = f.conversions;
        EXPECT_EQ(Conversions(Text(n)), expected) << "string " << n << ": " << Utf8(Text(n));
        std::string places;
        for (const Format& f : kPlaces)
            if (f.number == n)
                places = f.conversions;
        EXPECT_EQ(Places(Text(n)), places) << "string " << n << ": " << Utf8(Text(n));
    }
}

TEST_P(LanguageLibrary, TextsAreStoredInCodePage1252)
{
    for (int n : RequiredStrings())
        EXPECT_FALSE(LooksMisencoded(Text(n))) << "string " << n << ": " << Utf8(Text(n));
    // The captions and control texts of each expected dialog are checked in the same way.
    for (const ExpectedDialog& d : ExpectedDialogs()) {
        DialogTemplate t = ReadDialogTemplate(module, d.number);
        EXPECT_FALSE(LooksMisencoded(t.caption)) << "dialog " << d.number;
        for (const DialogControl& c : t.controls)
            EXPECT_FALSE(LooksMisencoded(c.text)) << "dialog " << d.number << " control " << c.id;
    }
}

TEST_P(LanguageLibrary, DialogsHaveEveryControlWithItsKind)
{
    for (const ExpectedDialog& d : ExpectedDialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(d.number));
        DialogTemplate t = ReadDialogTemplate(module, d.number);
        // An ASSERT here ends the whole test at the first unreadable dialog, and SCOPED_TRACE
        // names that dialog.
        ASSERT_TRUE(t.ok);
        EXPECT_FALSE(t.caption.empty());
        // All three bits must be set; other style bits are free.
        EXPECT_EQ(t.style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME),
                  DWORD(WS_POPUP | WS_CAPTION | DS_MODALFRAME));
        for (const ExpectedControl& e : d.controls) {
            const DialogControl* c = t.Find(e.id);
            ASSERT_NE(c, nullptr) << "control " << e.id;
            EXPECT_STREQ(KindName(c->kind), KindName(e.kind)) << "control " << e.id;
            EXPECT_TRUE(c->style & WS_VISIBLE) << "control " << e.id;
        }
        std::set<int> ids;
        // Every control in the template, listed or not, needs an id of its own, so two controls
        // sharing an id fail even when neither is listed.
        for (const DialogControl& c : t.controls)
            EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
        for (const ExpectedControl& e : d.controls) {
            // Only buttons, check boxes and group boxes need a label; texts and frames may be
            // empty.
            bool labelled = e.kind == KIND_DEFAULT_BUTTON || e.kind == KIND_PUSH_BUTTON ||
                            e.kind == KIND_AUTO_CHECK_BOX || e.kind == KIND_GROUP_BOX;
            if (labelled) {
                EXPECT_FALSE(t.Find(e.id)->text.empty()) << "control " << e.id << " has no label";
            }
        }
    }

    // The agreement and the options step have fixed frames.
    DialogTemplate agreement = ReadDialogTemplate(module, 9);
    ASSERT_TRUE(agreement.ok);
    EXPECT_EQ(agreement.style & (WS_SYSMENU | DS_SETFONT), DWORD(WS_SYSMENU | DS_SETFONT));
    // Sizes are in dialog units, which the font checked below scales.
    EXPECT_EQ(agreement.cx, 311);
    EXPECT_EQ(agreement.cy, 223);
    EXPECT_EQ(agreement.pointSize, 8);
    EXPECT_EQ(Utf8(agreement.font), "MS Sans Serif");
    struct Box {
        int id, x, y, cx, cy;
    };
    // Each box is the control's x, y, width and height in dialog units.
    for (Box b : {Box{100, 73, 3, 166, 44}, Box{1, 85, 202, 63, 14}, Box{2, 170, 202, 55, 14},
                  Box{10, 3, 50, 305, 147}}) {
        const DialogControl* c = agreement.Find(b.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ((std::vector<int>{c->x, c->y, c->cx, c->cy}),
                  (std::vector<int>{b.x, b.y, b.cx, b.cy}))
            << "agreement control " << b.id;
    }
    DialogTemplate options = ReadDialogTemplate(module, 1);
    ASSERT_TRUE(options.ok);
    EXPECT_EQ(options.cx, 163);
    EXPECT_EQ(options.cy, 152);
    EXPECT_EQ(options.pointSize, 8);
    EXPECT_EQ(Utf8(options.font), "Helv");
}

// Returns FALSE for every message, leaving all of them to the dialog manager's default handling.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_P(LanguageLibrary, DialogsCanBeCreated)
{
    // Like setup: the "banner" class is registered first and each dialog is created from a
    // copy of its template with the program's own instance.
    static ATOM banner = [] {
        WNDCLASSA wc{};
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Banner";
        return RegisterClassA(&wc);
    }();
    ASSERT_NE(banner, 0);
    for (const ExpectedDialog& d : ExpectedDialogs()) {
        HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(d.number), MAKEINTRESOURCEA(5));
        ASSERT_NE(res, nullptr) << "dialog " << d.number;
        std::vector<BYTE> copy(SizeofResource(module, res));
        std::memcpy(copy.data(), LockResource(LoadResource(module, res)), copy.size());
        // With no parent the dialog is a modeless top-level window, and it is destroyed before the
        // next one is built.
        HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                                 reinterpret_cast<LPCDLGTEMPLATEA>(copy.data()),
                                                 nullptr, QuietDialogProc, 0);
        ASSERT_NE(dialog, nullptr) << "dialog " << d.number << ", error " << GetLastError();
        for (const ExpectedControl& e : d.controls)
            EXPECT_NE(GetDlgItem(dialog, e.id), nullptr)
                << "dialog " << d.number << " control " << e.id;
        DestroyWindow(dialog);
    }
}

TEST_P(LanguageLibrary, BannerPictureIs266By68With8BitsPerPixel)
{
    // LoadBitmapA converts the resource into a bitmap for the display, so only its size is checked
    // here; the stored bit depth is read from the raw header below.
    HBITMAP picture = LoadBitmapA(module, "kelInstBmp");
    ASSERT_NE(picture, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectA(picture, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 266);
    EXPECT_EQ(info.bmHeight, 68);
    DeleteObject(picture);

    // Resource names match without regard to case, so this spelling finds the same bitmap.
    HRSRC res = FindResourceA(module, "KELINSTBMP", MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    ASSERT_NE(res, nullptr);
    auto header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, res)));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biBitCount, 8);
    EXPECT_EQ(header->biWidth, 266);
    // A positive height means the rows are stored bottom-up.
    EXPECT_EQ(header->biHeight, 68);
}

TEST_P(LanguageLibrary, AgreementIsSeveralKilobytesOfCrLfText)
{
    HRSRC res = FindResourceA(module, "OrvexLicense", "QUORLICENSE");
    ASSERT_NE(res, nullptr);
    DWORD size = SizeofResource(module, res);
    auto bytes = static_cast<const char*>(LockResource(LoadResource(module, res)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_GE(size, 4096u);

    // setup turns the last byte into the end of the text and stops at a zero byte or "<<".
    std::string text(bytes, size - 1);
    // With no zero byte, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    EXPECT_EQ(text.find("<<"), std::string::npos);
    EXPECT_GE(text.size(), 4096u) << "the text setup shows is cut short";
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.compare(text.size() - 2, 2, "\r\n"), 0) << "the last line loses its end";
    int lineEnds = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        // Each CR must begin a CRLF pair and each LF must end one. Any other byte below 0x20, a
        // tab included, fails, while bytes of 0x80 and above pass because c is unsigned.
        if (c == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
            ++lineEnds;
        } else if (c == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        } else {
            EXPECT_GE(c, 0x20) << "control character at " << i;
        }
    }
    EXPECT_GE(lineEnds, 20);
    std::wstring wide(text.size(), L'\0');
    // Code page 1252 is single-byte, so one wide character per byte is enough room, and resize
    // keeps only what the conversion wrote.
    wide.resize(MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()),
                                    wide.data(), static_cast<int>(wide.size())));
    EXPECT_FALSE(LooksMisencoded(wide));
}

// Each parameterised test runs for the three libraries, with Library::name in the test names.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageLibrary, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             return info.param.name;
                         });

// Numbers present in a library's string table (blocks of 16; setup uses numbers below 1024).
std::set<int> StringNumbers(HMODULE module)
{
    // A number counts only when its text is non-empty, so an empty string in the table looks the
    // same as a missing one.
    std::set<int> numbers;
    for (int n = 0; n < 1024; ++n)
        if (!LoadText(module, n).empty())
            numbers.insert(n);
    return numbers;
}

// Every number the French library holds is one setup loads, and the others hold the same.
TEST(LanguageLibraries, HoldTheSameStringNumbersAndNoDateTranslations)
{
    HMODULE french = LoadLibraryA(WindowsPath(LANGLIB_FR).c_str());
    ASSERT_NE(french, nullptr);
    std::set<int> numbers = StringNumbers(french);
    FreeLibrary(french);
    std::vector<int> required = RequiredStrings();
    EXPECT_EQ(numbers, std::set<int>(required.begin(), required.end()))
        << "a string of the library without a name in langlib/strings.h, or the reverse";
    // The four optional ranges, twelve numbers from each base, must stay empty.
    for (const char* base : {"IDS_MONTH_ENGLISH_BASE", "IDS_MONTH_TRANSLATED_BASE",
                             "IDS_DAY_ENGLISH_BASE", "IDS_DAY_TRANSLATED_BASE"})
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE(numbers.count(Named(base) + i))
                << "optional date translation " << base << " + " << i;
    // French is among kLibraries and is compared with itself; English and German must hold exactly
    // its numbers.
    for (const Library& l : kLibraries) {
        HMODULE other = LoadLibraryA(WindowsPath(l.path).c_str());
        ASSERT_NE(other, nullptr) << l.name;
        EXPECT_EQ(StringNumbers(other), numbers) << l.name;
        FreeLibrary(other);
    }
}

// Texts of the delivered French library that setup's behaviour or the user's view depend on.
TEST(FrenchLibrary, HoldsTheDeliveredTexts)
{
    HMODULE module = LoadLibraryA(WindowsPath(LANGLIB_FR).c_str());
    ASSERT_NE(module, nullptr);
    struct Quoted {
        int number;
        const char* text;
    };
    // Texts are compared as UTF-8 after LoadStringW, so accented letters are written directly. The
    // trailing blanks of the message lines keep words apart once the lines are joined with nothing
    // between them, as MultiLineMessagesHaveTheirLines joins them.
    const Quoted strings[] = {
        {IDS_LIBRARY_CAPTION, "Installation Quorvin"},
        {IDS_CAPTION, "Installation Quorvin"},
        {IDS_MAIN_TITLE, "Installation d'Quorvin Reader"},
        {IDS_DEFAULT_DIRECTORY, "\\ORVEX\\QUORREAD"},
        {IDS_README_PATH, "help\\lisezm_r.txt"},
        {IDS_TYX_INSTALLER, "INSTALL.EXE -f"},
        {IDS_COMPLETE, "L'installation est terminée."},
        {IDS_REPLACE_QUESTION + 1,
         "Le fichier %s existe déjà. Il a la même date ou une date plus récente que  "},
        {IDS_NOT_NETWORK_ADMIN + 1,
         "Vous avez choisi l'installation pour un administrateur de réseau Windows(tm), "},
        {IDS_NOT_NETWORK_WINDOWS + 1,
         "Vous avez choisi l'installation pour un administrateur de réseau Windows(tm), "},
        {IDS_LANGUAGE_FILES, "Fichiers de langue: "},
    };
    for (const Quoted& q : strings)
        EXPECT_EQ(Utf8(LoadText(module, q.number)), q.text) << "string " << q.number;

    // The French wording is stored in code page 1252: é is one byte.
    char ansi[64];
    ASSERT_GT(LoadStringA(module, IDS_COMPLETE, ansi, sizeof ansi), 0);
    // The literal is split after \xE9 because the following e is a hex digit and would otherwise
    // join the escape.
    EXPECT_STREQ(ansi, "L'installation est termin\xE9"
                       "e.");

    struct Label {
        int dialog, id;
        const char* text;
    };
    // Control texts keep the & that marks the keyboard access letter.
    const Label labels[] = {
        {9, 1, "&Accepter"},
        {9, 2, "&Refuser"},
        {1, 1, "Installer"},
        {1, 2, "Annuler"},
        {1, 102, "Quorvin Reader 2.0."},
        {1, 101, "Orvex Tyx 3.01"},
        {1, 118, "Informations sur l'entrée"},
        {1, 117, "Installation Quorvin installera:"},
        {3, 104, "Installation Quorvin installera:"},
        {3, 211, "Quorvin Reader"},
        {3, 212, "Espace disque requis:"},
        {3, 214, "Ko"},
        {3, 215, "Répertoire cible des fichiers Quorvin Reader:"},
        {3, 4, "Espace disque disponible:"},
        {3, 5, "Ko"},
        {3, 1, "Installer"},
        {3, 2, "Annuler"},
        {5, 7, "Nom:"},
        {5, 9, "Organisation:"},
        {5, 1, "OK"},
        {5, 2, "Annuler"},
        {7, 2, "Annuler"},
        {8, 105, "Ancienne date:"},
        {8, 106, "Nouvelle date:"},
        {8, 103, "Ancienne taille:"},
        {8, 104, "Nouvelle taille:"},
        {8, 1, "Remplacer"},
        {8, 2, "Ignorer"},
    };
    for (const Label& l : labels) {
        DialogTemplate t = ReadDialogTemplate(module, l.dialog);
        const DialogControl* c = t.Find(l.id);
        ASSERT_NE(c, nullptr) << "dialog " << l.dialog << " control " << l.id;
        EXPECT_EQ(Utf8(c->text), l.text) << "dialog " << l.dialog << " control " << l.id;
    }
    struct Caption {
        int dialog;
        const char* text;
    };
    const Caption captions[] = {
        {9, "Contrat de licence électronique pour l'utilisateur final"},
        {1, "Installation Quorvin"},
        {3, "Installation Quorvin"},
        {5, "Installation Quorvin"},
        {7, "Installation Quorvin"},
        {8, "Installation Orvex Quorvin"},
    };
    for (const Caption& c : captions)
        EXPECT_EQ(Utf8(ReadDialogTemplate(module, c.dialog).caption), c.text)
            << "dialog " << c.dialog;
    FreeLibrary(module);
}

// setup's own resources, linked into this program from setup/app/setup.rc.
HMODULE Self() { return GetModuleHandleA(nullptr); }

TEST(SetupResources, FixedNamesAndTexts)
{
    struct Own {
        int number;
        const char* text;
    };
    const Own strings[] = {
        {1, "UNPACK.INI"},    {2, "QuorvinClass"}, {3, "QUOREXCH.EXE"},  {4, "^.PDF"},
        {5, "Extensions"},    {7, "PDF"},          {8, "OQBSETUP.EXE"},  {9, "DelFiles-"},
        {10, "INI-"},         {11, "UNPACK.INI"},  {12, "QUORSRCH.DLL"}, {13, "Regedit"},
        {14, "QUORREAD.EXE"}, {80, "MUL-"},        {90, "**0001**"},     {91, "**0002**"},
        {92, "**0003**"},
    };
    for (const Own& s : strings)
        EXPECT_EQ(Utf8(LoadText(Self(), s.number)), s.text) << "own string " << s.number;
}

TEST(SetupResources, LanguageDialogTextsForElevenLanguages)
{
    // Four blocks 16 numbers apart, each with a text for every language number 1 to 11 at base +
    // number.
    for (int a = 1; a <= 11; ++a)
        for (int base : {15, 31, 47, 63})
            EXPECT_FALSE(LoadText(Self(), base + a).empty()) << "own string " << base + a;
    EXPECT_EQ(Utf8(LoadText(Self(), 63 + 5)), "Orvex Quorvin Installerare");
    EXPECT_EQ(Utf8(LoadText(Self(), 47 + 5)), "Avbryt");
    EXPECT_EQ(Utf8(LoadText(Self(), 63 + 4)), "Instalador  Orvex Quorvi");
    EXPECT_EQ(Utf8(LoadText(Self(), 15 + 2)),
              "Sélectionnez la langue souhaitée pour l'installation et cliquez sur OK.");
    EXPECT_EQ(
        Utf8(LoadText(Self(), 15 + 3)),
        "Bitte wälen Sie die für die Installation gemünschte Sprache und klicken Sie auf OK.");

    // 81 holds the count 7 as text, and the seven names follow at 82 to 88.
    EXPECT_EQ(Utf8(LoadText(Self(), 81)), "7");
    const char* names[] = {"Deutsch",  "Nederlands", "English", "Español",
                           "Français", "Italiano",   "Svenska"};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(Utf8(LoadText(Self(), 82 + k)), names[k]) << "own string " << 82 + k;
    // Numbers without a string give an empty text, which passes, so all of 1 to 99 can be scanned.
    for (int n = 1; n < 100; ++n)
        EXPECT_FALSE(LooksMisencoded(LoadText(Self(), n))) << "own string " << n;
}

TEST(SetupResources, LanguageDialogTemplate)
{
    DialogTemplate t = ReadDialogTemplate(Self(), 101);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME),
              DWORD(WS_POPUP | WS_CAPTION | DS_MODALFRAME));
    EXPECT_EQ(t.cx, 132);
    EXPECT_EQ(t.cy, 97);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(Utf8(t.font), "MS Sans Serif");
    EXPECT_EQ(Utf8(t.caption), "Orvex Quorvin Installation");
    struct Row {
        int id;
        ControlKind kind;
        int x, y, cx, cy;
        const char* text;
    };
    // The drop list's height includes its list part, so y 48 plus 52 reaches past the buttons at
    // 78.
    const Row rows[] = {
        {223, KIND_TEXT, 3, 4, 120, 39,
         "Please choose the desired language for installation and click OK."},
        {1000, KIND_DROP_LIST, 4, 48, 119, 52, ""},
        {300, KIND_BLACK_RECT, 2, 69, 116, 1, ""},
        {1, KIND_DEFAULT_BUTTON, 14, 78, 40, 14, "Install"},
        {2, KIND_PUSH_BUTTON, 72, 78, 40, 14, "Cancel"},
    };
    // Exactly these five controls, no more.
    EXPECT_EQ(t.controls.size(), std::size(rows));
    for (const Row& r : rows) {
        const DialogControl* c = t.Find(r.id);
        ASSERT_NE(c, nullptr) << "control " << r.id;
        EXPECT_STREQ(KindName(c->kind), KindName(r.kind)) << "control " << r.id;
        EXPECT_EQ((std::vector<int>{c->x, c->y, c->cx, c->cy}),
                  (std::vector<int>{r.x, r.y, r.cx, r.cy}))
            << "control " << r.id;
        EXPECT_EQ(Utf8(c->text), r.text) << "control " << r.id;
    }
}

TEST(SetupResources, PreparingDialogTemplate)
{
    DialogTemplate t = ReadDialogTemplate(Self(), 102);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.style & (WS_POPUP | DS_MODALFRAME), DWORD(WS_POPUP | DS_MODALFRAME));
    // WS_CAPTION is two bits, border and dialog frame. This check fails only when both are set, so
    // either bit alone passes.
    EXPECT_NE(t.style & WS_CAPTION, DWORD(WS_CAPTION)) << "the preparing dialog has no caption";
    EXPECT_EQ(t.cx, 180);
    EXPECT_EQ(t.cy, 72);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(Utf8(t.font), "MS Sans Serif");
    ASSERT_EQ(t.controls.size(), 1u);
    const DialogControl& c = t.controls[0];
    EXPECT_EQ(c.kind, KIND_TEXT);
    EXPECT_EQ(c.style & SS_TYPEMASK, DWORD(SS_CENTER));
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{3, 26, 175, 20}));
    // The newline in the static text breaks it into two lines.
    EXPECT_EQ(Utf8(c.text), "Installation Quorvin se prépare\nà installer Quorvin Reader");
}

TEST(SetupResources, IconInstalSN) { EXPECT_NE(LoadIconA(Self(), "InstalSN"), nullptr); }

}  // namespace

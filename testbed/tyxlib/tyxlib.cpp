// Stand-in for the type manager's library: the exports setup calls, with their results
// as setup relies on them. Fonts are kept in a table for the life of the process.
//
// Environment, read at each call: QUORVIN_TYX_VERSION "M.mm" (default "3.01") is the
// version TyxGetVersion reports (low byte major, high byte minor in hundredths);
// QUORVIN_TYX_UP=0 makes TyxIsUp report the type manager down.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#define TYX_API extern "C"  // exported by name through tyxlib.def

enum {
    FONT_PRESENT = -406,
    FONT_UNKNOWN = -1,
    MAX_FONTS = 64
};

struct Font {
    char menuName[32];
    char postScriptName[64];
    uint16_t type;  // 0x0100 Type 1, 0x0200 multi-axis
    uint16_t style;
};
static Font Fonts[MAX_FONTS];
static int FontCount;

typedef int16_t(CALLBACK* FontCallback)(int16_t, int16_t, const char*, uint16_t, int16_t, int16_t);

static int Find(const char* postScriptName)
{
    for (int i = 0; i < FontCount; i++)
        if (lstrcmpiA(Fonts[i].postScriptName, postScriptName) == 0)
            return i;
    return -1;
}

TYX_API int16_t WINAPI TyxIsUp()
{
    char value[8];
    DWORD n = GetEnvironmentVariableA("QUORVIN_TYX_UP", value, sizeof value);
    return !(n > 0 && n < sizeof value && value[0] == '0');
}

TYX_API int16_t WINAPI TyxClient(int16_t, int16_t) { return 0; }

TYX_API uint16_t WINAPI TyxGetVersion()
{
    char value[16] = "3.01";
    DWORD n = GetEnvironmentVariableA("QUORVIN_TYX_VERSION", value, sizeof value);
    if (n == 0 || n >= sizeof value)
        strcpy(value, "3.01");
    const char* dot = strchr(value, '.');
    int major = atoi(value), minor = dot ? atoi(dot + 1) : 0;
    return (uint16_t)((major & 0xFF) | ((minor & 0xFF) << 8));
}

TYX_API int16_t WINAPI TyxGetBuildStr(char* buffer, int16_t size)
{
    lstrcpynA(buffer, "stand-in", size);
    return 0;
}

TYX_API int16_t WINAPI TyxBeginFontChange() { return 0; }
TYX_API int16_t WINAPI TyxEndFontChange() { return 0; }

// record: the menu name (32 characters) and the style word.
TYX_API int16_t WINAPI TyxGetMenuName(int16_t, const char* postScriptName, void* record)
{
    int i = Find(postScriptName);
    if (i < 0)
        return FONT_UNKNOWN;
    memcpy(record, Fonts[i].menuName, 32);
    memcpy((char*)record + 32, &Fonts[i].style, 2);
    return 0;
}

TYX_API int16_t WINAPI TyxRemoveFont(int16_t, const char* menuName, uint16_t style)
{
    for (int i = 0; i < FontCount; i++)
        if (strncmp(Fonts[i].menuName, menuName, 32) == 0 && Fonts[i].style == style) {
            Fonts[i] = Fonts[--FontCount];
            return 0;
        }
    return FONT_UNKNOWN;
}

// record begins with the menu name (32 characters) and the PostScript name (64). With
// check set, only says whether the font is installed.
TYX_API int16_t WINAPI TyxAddFont(int16_t, const void* record, uint16_t type, const char*,
                                  const char*, int16_t check)
{
    const char* names = (const char*)record;
    char postScriptName[64];
    lstrcpynA(postScriptName, names + 32, sizeof postScriptName);
    int present = Find(postScriptName) >= 0;
    if (check)
        return present ? FONT_PRESENT : 0;
    if (present || FontCount == MAX_FONTS)
        return present ? FONT_PRESENT : FONT_UNKNOWN;
    Font& font = Fonts[FontCount++];
    lstrcpynA(font.menuName, names, sizeof font.menuName);
    strcpy(font.postScriptName, postScriptName);
    font.type = type;
    font.style = 0;
    return 0;
}

TYX_API int16_t WINAPI TyxEnumFonts(int16_t, FontCallback callback, int32_t)
{
    for (int i = 0; i < FontCount; i++)
        if (!callback(0, 0, Fonts[i].postScriptName, Fonts[i].type, 0, 0))
            break;
    return 0;
}

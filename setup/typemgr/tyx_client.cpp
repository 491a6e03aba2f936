/*
 * Binds a type manager library that is already loaded into setup's process and forwards setup's
 * calls to it. BindTyx fills BoundExports from TyxExportNames, and the TyxExport enum indexes both
 * arrays. Each forwarder reads its slot and, when the slot is null, returns TyxUnavailable's code
 * instead of calling. Bound records that a binding succeeded, which is what separates -5 from -6.
 * TyxClient is looked up on its own and does not depend on BindTyx.
 */
#include "setup/typemgr/tyx_client.h"

// The name at each index must belong to the TyxExport of that index, or one export's address would
// be called through another's type.
const char* const TyxExportNames[TYX_EXPORT_COUNT] = {
    "TyxAddFont",          "TyxBaseFillEnd",       "TyxBBoxBaseXYShowText",
    "TyxBeginFontChange",  "TyxClearAllForce",     "TyxDBEnumFonts",
    "TyxDBGetFontInfo",    "TyxForceFontChange",   "TyxEndFontChange",
    "TyxEnumFonts",        "TyxEnumVVFonts",       "TyxFillClosePath",
    "TyxFillCurveTo",      "TyxFillEnd",           "TyxFillGetCharBBox",
    "TyxFillLineTo",       "TyxFillMoveTo",        "TyxFillStart",
    "TyxFontAvailable",    "TyxFontSelected",      "TyxForceCreate",
    "TyxForceDefer",       "TyxForceExactWidth",   "TyxGetBuildStr",
    "TyxGetFontBBox",      "TyxGetFontInfo",       "TyxGetFontPaths",
    "TyxGetFontType",      "TyxGetGlyphList",      "TyxGetMenuName",
    "TyxGetOutline",       "TyxGetPostScriptName", "TyxGetVersion",
    "TyxInstallSubstFont", "TyxMakePFM",           "TyxMakePSS",
    "TyxMarkClientJob",    "TyxRemoveFont",        "TyxRemoveSubstFont",
    "TyxSelectEncoding",   "TyxSelectObject",      "TyxSetDeferState",
    "TyxSetFlags",         "TyxSetSubstState",     "TyxXYShowText",
};

static FARPROC BoundExports[TYX_EXPORT_COUNT];
static int Bound;              // set by the first successful binding, never cleared
static FARPROC ClientAddress;  // TyxClient, looked up on first use and kept

// GetProcAddress's generic type to the export's own, without the compiler's cast warning.
template <class F>
static F As(FARPROC p)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

HMODULE FindTyxModule()
{
    // The first name that is loaded wins, so when both TYX and TYX32 are loaded the TYX module is
    // used.
    static const char* const names[] = {"TYX", "TYX32", "TYX16"};
    for (const char* name : names)
        if (HMODULE module = GetModuleHandleA(name))
            return module;
    return nullptr;
}

int BindTyx()
{
    HMODULE module = FindTyxModule();
    if (!module)
        return 0;
    // A library without TyxIsUp counts as up; one that exports it and returns 0 leaves Bound and
    // every slot as they were.
    if (FARPROC isUp = GetProcAddress(module, "TyxIsUp"))
        if (As<TyxIsUpProc>(isUp)() == 0)
            return 0;
    // A missing export binds to null, so a partly equipped library still binds and its absent
    // calls answer -5.
    Bound = 1;
    for (int i = 0; i < TYX_EXPORT_COUNT; i++)
        BoundExports[i] = GetProcAddress(module, TyxExportNames[i]);
    return 1;
}

int16_t TyxUnavailable(TyxExport which)
{
    switch (which) {
    case TYX_BBoxBaseXYShowText:
    case TYX_ClearAllForce:
    case TYX_FontAvailable:
    case TYX_FontSelected:
    case TYX_ForceCreate:
    case TYX_ForceDefer:
    case TYX_ForceExactWidth:
    case TYX_GetBuildStr:
    case TYX_GetVersion:
    case TYX_SetDeferState:
    case TYX_SetFlags:
    case TYX_SetSubstState:
    // These exports answer 0 when they are unavailable, so TyxGetVersion reads as version 0.0 and
    // TyxGetBuildStr returns 0.
    case TYX_XYShowText: return 0;
    default: return Bound ? TYX_ERR_NO_EXPORT : TYX_ERR_NOT_BOUND;
    }
}

int16_t TyxClient(int16_t a, int16_t b)
{
    // A failed lookup leaves ClientAddress null, so the module and the export are looked for again
    // on the next call; once found, the address serves every later call.
    if (!ClientAddress) {
        HMODULE module = FindTyxModule();
        if (!module)
            return TYX_ERR_NOT_BOUND;
        ClientAddress = GetProcAddress(module, "TyxClient");
        if (!ClientAddress)
            return TYX_ERR_NO_EXPORT;
    }
    return As<TyxClientProc>(ClientAddress)(a, b);
}

uint16_t TyxGetVersion()
{
    FARPROC p = BoundExports[TYX_GetVersion];
    return p ? As<TyxGetVersionProc>(p)() : (uint16_t)TyxUnavailable(TYX_GetVersion);
}

static int16_t CallVoid(TyxExport which)
{
    FARPROC p = BoundExports[which];
    return p ? As<TyxVoidProc>(p)() : TyxUnavailable(which);
}

int16_t TyxBeginFontChange() { return CallVoid(TYX_BeginFontChange); }
int16_t TyxEndFontChange() { return CallVoid(TYX_EndFontChange); }

int16_t TyxGetMenuName(int16_t kind, const char* postScriptName, void* record)
{
    FARPROC p = BoundExports[TYX_GetMenuName];
    return p ? As<TyxGetMenuNameProc>(p)(kind, postScriptName, record)
             : TyxUnavailable(TYX_GetMenuName);
}

int16_t TyxRemoveFont(int16_t kind, const char* menuName, uint16_t style)
{
    FARPROC p = BoundExports[TYX_RemoveFont];
    return p ? As<TyxRemoveFontProc>(p)(kind, menuName, style) : TyxUnavailable(TYX_RemoveFont);
}

static int16_t CallAddFont(int16_t kind, const void* fontRecord, uint16_t type,
                           const char* metricsPath, const char* outlinePath, int16_t check)
{
    // The install form and the check form share this one slot and differ only in their final word.
    FARPROC p = BoundExports[TYX_AddFont];
    if (!p)
        return TyxUnavailable(TYX_AddFont);
    return As<TyxAddFontProc>(p)(kind, fontRecord, type, metricsPath, outlinePath, check);
}

int16_t TyxAddFont(int16_t kind, const void* fontRecord, uint16_t type, const char* metricsPath,
                   const char* outlinePath)
{
    return CallAddFont(kind, fontRecord, type, metricsPath, outlinePath, 0);
}

int16_t TyxAddFontCheck(int16_t kind, const void* fontRecord, uint16_t type,
                        const char* metricsPath, const char* outlinePath)
{
    return CallAddFont(kind, fontRecord, type, metricsPath, outlinePath, 1);
}

int16_t TyxEnumFonts(int16_t kind, TyxFontCallback callback, int32_t data)
{
    FARPROC p = BoundExports[TYX_EnumFonts];
    return p ? As<TyxEnumFontsProc>(p)(kind, callback, data) : TyxUnavailable(TYX_EnumFonts);
}

int16_t TyxGetBuildStr(char* buffer, int16_t size)
{
    FARPROC p = BoundExports[TYX_GetBuildStr];
    if (p)
        return As<TyxGetBuildStrProc>(p)(buffer, size);
    // Without the export, the buffer gets an empty text when it has room for one and 0 is
    // returned; a size of 0 or less leaves the buffer untouched.
    if (size > 0)
        buffer[0] = '\0';
    return TyxUnavailable(TYX_GetBuildStr);
}

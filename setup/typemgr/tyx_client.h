// The client side of a running type manager: its library is found among the loaded
// modules by name, asked whether it is up, and its exports are bound by name. setup never
// loads the library itself.
//
// A 16-bit library was one module for every task; a Win32 module belongs to one process.
// The type manager therefore counts as running for setup when its library is loaded into
// setup's own process under one of its module names (the tests load the stand-in library
// of testbed/tyxlib that way).
#pragma once

#include <windows.h>

#include <cstdint>

enum : int16_t {
    TYX_ERR_NO_EXPORT = -5,   // bound, but the library lacks this export
    TYX_ERR_NOT_BOUND = -6,   // no binding has succeeded
    TYX_FONT_PRESENT = -406,  // TyxAddFont's check form: the font is installed already
};

// The exports, in binding order.
enum TyxExport {
    TYX_AddFont,
    TYX_BaseFillEnd,
    TYX_BBoxBaseXYShowText,
    TYX_BeginFontChange,
    TYX_ClearAllForce,
    TYX_DBEnumFonts,
    TYX_DBGetFontInfo,
    TYX_ForceFontChange,
    TYX_EndFontChange,
    TYX_EnumFonts,
    TYX_EnumVVFonts,
    TYX_FillClosePath,
    TYX_FillCurveTo,
    TYX_FillEnd,
    TYX_FillGetCharBBox,
    TYX_FillLineTo,
    TYX_FillMoveTo,
    TYX_FillStart,
    TYX_FontAvailable,
    TYX_FontSelected,
    TYX_ForceCreate,
    TYX_ForceDefer,
    TYX_ForceExactWidth,
    TYX_GetBuildStr,
    TYX_GetFontBBox,
    TYX_GetFontInfo,
    TYX_GetFontPaths,
    TYX_GetFontType,
    TYX_GetGlyphList,
    TYX_GetMenuName,
    TYX_GetOutline,
    TYX_GetPostScriptName,
    TYX_GetVersion,
    TYX_InstallSubstFont,
    TYX_MakePFM,
    TYX_MakePSS,
    TYX_MarkClientJob,
    TYX_RemoveFont,
    TYX_RemoveSubstFont,
    TYX_SelectEncoding,
    TYX_SelectObject,
    TYX_SetDeferState,
    TYX_SetFlags,
    TYX_SetSubstState,
    TYX_XYShowText,
    TYX_EXPORT_COUNT
};
extern const char* const TyxExportNames[TYX_EXPORT_COUNT];

// The first of "TYX", "TYX32", "TYX16" that is loaded, or NULL.
HMODULE FindTyxModule();
// 1 when the library is loaded and up (TyxIsUp, when it exports one, said so); every
// export's address is then (re)bound. 0 otherwise, and nothing changes.
int BindTyx();
// What a forwarder returns when its export cannot be called: -5 once bound, -6 before,
// and 0 for the exports whose callers read 0 as "nothing".
int16_t TyxUnavailable(TyxExport which);

// Forwarders of the exports setup calls. Words are 16-bit, pointers far pointers.
int16_t TyxClient(int16_t a, int16_t b);
uint16_t TyxGetVersion();  // low byte major, high byte minor in hundredths; 0 when unavailable
int16_t TyxBeginFontChange();
int16_t TyxEndFontChange();
// 0 when the font of that PostScript name is installed; record (34 bytes) then holds its
// menu name (32 characters) and its style word.
int16_t TyxGetMenuName(int16_t kind, const char* postScriptName, void* record);
int16_t TyxRemoveFont(int16_t kind, const char* menuName, uint16_t style);
// Installs a font (the library is passed a final word 0).
int16_t TyxAddFont(int16_t kind, const void* fontRecord, uint16_t type, const char* metricsPath,
                   const char* outlinePath);
// The same export with a final word 1: TYX_FONT_PRESENT when the font is installed.
int16_t TyxAddFontCheck(int16_t kind, const void* fontRecord, uint16_t type,
                        const char* metricsPath, const char* outlinePath);
// Callback of TyxEnumFonts: two words, the font's PostScript name, a flags word (bit 0x0100
// is looked at) and two more words; returns 1 to go on.
typedef int16_t(CALLBACK* TyxFontCallback)(int16_t, int16_t, const char* postScriptName,
                                           uint16_t flags, int16_t, int16_t);
int16_t TyxEnumFonts(int16_t kind, TyxFontCallback callback, int32_t data);
// The library's build text; without the export the buffer holds an empty text.
int16_t TyxGetBuildStr(char* buffer, int16_t size);

// The library's own function types, as bound.
typedef int16_t(WINAPI* TyxIsUpProc)();
typedef int16_t(WINAPI* TyxClientProc)(int16_t, int16_t);
typedef uint16_t(WINAPI* TyxGetVersionProc)();
typedef int16_t(WINAPI* TyxVoidProc)();
typedef int16_t(WINAPI* TyxGetMenuNameProc)(int16_t, const char*, void*);
typedef int16_t(WINAPI* TyxRemoveFontProc)(int16_t, const char*, uint16_t);
typedef int16_t(WINAPI* TyxAddFontProc)(int16_t, const void*, uint16_t, const char*, const char*,
                                        int16_t);
typedef int16_t(WINAPI* TyxEnumFontsProc)(int16_t, TyxFontCallback, int32_t);
typedef int16_t(WINAPI* TyxGetBuildStrProc)(char*, int16_t);

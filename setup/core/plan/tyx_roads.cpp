// The type manager's roads as steps, and the rules of their settings and files.
#include "setup/core/plan/tyx_roads.h"

#include <cstdio>
#include <cstring>

#include "setup/core/formats/ini_file.h"

const char TYX_LIBRARY_FILE[] = "TYX32.NDL";
const char TYX_DRIVER_FILE[] = "TYXSYS.DRV";
const char TYX_OLD_LIBRARY_FILE[] = "TYX16.DLL";
const char TYX_TEMPLATE_FILE[] = "TYX.CNF";
const char TYX_DRIVER_NAME[] = "tyxsys.drv";
const char TYX_INI_FILE[] = "TYX.INI";
const char TYX_SETTINGS_SECTION[] = "Settings";
const char TYX_FONTS_SECTION[] = "Fonts";
const char TYX_VVFONTS_SECTION[] = "VVFonts";

// Two plain fonts with no .VVV file and two multi-axis fonts with one; only for the multi-axis
// pair do the menu name and the listed name differ.
const TyxFontFiles TYX_FONT_FILES[TYX_FONT_TOTAL] = {
    {"Sigla", "Sigla", 0, "QA______.PFM", "QA______.PFB", ""},
    {"Ornatica", "Ornatica", 0, "QB______.PFM", "QB______.PFB", ""},
    {"OrvexSanVV", "OrvexSansVV", 1, "QC______.PFM", "QC______.PFB", "QC______.VVV"},
    {"OrvexSerVV", "OrvexSerifVV", 1, "QD______.PFM", "QD______.PFB", "QD______.VVV"},
};

// The caller's array needs TYX_STEP_MAX entries; the longest roads, asking the update or fresh,
// add eight steps. A road outside the switch adds none and returns 0, and TYX_STEP_PLACE is never
// added here.
int TyxRoadSteps(TyxRoad road, TyxStep* steps)
{
    int n = 0;
    auto add = [&](TyxStep step) { steps[n++] = step; };
    switch (road) {
    case TYX_ROAD_UNIDENTIFIED: add(TYX_STEP_REPORT_UNIDENTIFIED); break;
    case TYX_ROAD_NONE: add(TYX_STEP_FAIL); break;
    case TYX_ROAD_FONTS_ONLY:
        // The configuration is merged before the fonts are delivered.
        add(TYX_STEP_SETTINGS);
        add(TYX_STEP_MERGE_TEMPLATE);
        add(TYX_STEP_REMOVE_OLD_FONTS);
        add(TYX_STEP_BASE_FONTS);
        add(TYX_STEP_INSTALL_FONTS);
        break;
    // The full roads share one sequence and differ only at its edges: keeping the old library
    // gives settings, deliver, base fonts, remove old fonts, merge, install (six steps), while the
    // fresh road drops the old library and chains the driver, eight in all.
    case TYX_ROAD_ASK_UPDATE:
    case TYX_ROAD_UPDATE:
    case TYX_ROAD_UPDATE_KEEP_OLD:
    case TYX_ROAD_FRESH:
        if (road == TYX_ROAD_ASK_UPDATE)
            add(TYX_STEP_ASK_UPDATE);
        add(TYX_STEP_SETTINGS);
        add(TYX_STEP_DELIVER_LIBRARY);
        if (road != TYX_ROAD_UPDATE_KEEP_OLD)
            add(TYX_STEP_DROP_OLD_LIBRARY);
        add(TYX_STEP_BASE_FONTS);
        add(TYX_STEP_REMOVE_OLD_FONTS);
        add(TYX_STEP_MERGE_TEMPLATE);
        add(TYX_STEP_INSTALL_FONTS);
        if (road == TYX_ROAD_FRESH)
            add(TYX_STEP_CHAIN_DRIVER);
        break;
    }
    return n;
}

// The lists are static and end in nullptr, so callers walk them until the null. The fresh list is
// the full one plus TYX and FontCache; the unidentified and none roads get the empty list.
const char* const* TyxSettingKeys(TyxRoad road)
{
    static const char* const fresh[] = {"Private",  "TyxIcon",   "TmpDir",
                                        "TmpCount", "QLCDir",    "LanguageCode",
                                        "TYX",      "FontCache", nullptr};
    static const char* const full[] = {"Private", "TyxIcon",      "TmpDir", "TmpCount",
                                       "QLCDir",  "LanguageCode", nullptr};
    static const char* const fontsOnly[] = {"Private", nullptr};
    static const char* const none[] = {nullptr};
    if (road == TYX_ROAD_FRESH)
        return fresh;
    if (road == TYX_ROAD_FONTS_ONLY)
        return fontsOnly;
    return TyxRoadIsFull(road) ? full : none;
}

int TyxRoadIsFull(TyxRoad road)
{
    return road == TYX_ROAD_FRESH || road == TYX_ROAD_ASK_UPDATE || road == TYX_ROAD_UPDATE ||
           road == TYX_ROAD_UPDATE_KEEP_OLD;
}

static char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// Only ASCII letters are folded. The loop stops at the first end, and the strings match only when
// both ended together: "eng" against "english" fails on the terminating zero against 'l'.
static int SameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; a++, b++)
        if (LowerAscii(*a) != LowerAscii(*b))
            return 0;
    return *a == *b;
}

// Traced: Windows "ENU" with code "eng" differ, but the pair exception makes the result 0; "deu"
// with "eng" gives 1, so LanguageCode is written.
int TyxLanguageCodeNeeded(const char* windowsLanguage, const char* code)
{
    return !SameIgnoringCase(windowsLanguage, code) &&
           !(SameIgnoringCase(windowsLanguage, "enu") && SameIgnoringCase(code, "eng"));
}

// Traced: key "version" with full 0 is not merged; "FontCache" is not merged when keepFontCache is
// set; any other key is merged.
int TyxTemplateKeyMerged(const char* key, int full, int keepFontCache, int keepSynonymPSBegin)
{
    return !((!full && (SameIgnoringCase(key, "TYX") || SameIgnoringCase(key, "Version"))) ||
             (keepFontCache && SameIgnoringCase(key, "FontCache")) ||
             (keepSynonymPSBegin && SameIgnoringCase(key, "SynonymPSBegin")));
}

// snprintf returning size or more means the name was cut, and 0 is returned. The suffix is
// compared without regard to case, so on a network node "tyx32.ndl" becomes "tyx32.DLL"; a name
// shorter than three characters is left alone.
int TyxPlacedName(const char* name, int networkNode, char* out, size_t size)
{
    if ((size_t)snprintf(out, size, "%s", name) >= size)
        return 0;
    size_t n = strlen(out);
    if (networkNode && n >= 3 && SameIgnoringCase(out + n - 3, "NDL"))
        memcpy(out + n - 3, "DLL", 3);
    return 1;
}

// The template's [Touch] section lists section names as its keys; each named section's entries are
// filtered with both keep flags off, so only the full flag can drop a key. An empty value gives
// the "deleted" form that ParseTypeManagerSetting reads back.
std::vector<std::string> TyxTemplateSettings(const std::string& text, const std::string& tyxIni,
                                             int full)
{
    std::vector<std::string> settings;
    IniFile cnf;
    IniFileFromText(&cnf, text.data(), text.size());
    for (const auto& named : IniFileEntries(&cnf, "Touch"))
        for (const auto& kv : IniFileEntries(&cnf, named.first.c_str())) {
            if (TyxTemplateKeyMerged(kv.first.c_str(), full, 0, 0))
                settings.push_back(tyxIni + " [" + named.first + "] " + kv.first +
                                   (kv.second.empty() ? " deleted" : "=" + kv.second));
        }
    IniFileFree(&cnf);
    return settings;
}

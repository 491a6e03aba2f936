#include "setup/typemgr/tyx_install.h"

#include "port/file_port.h"
#include "setup/core/formats/decimal.h"
#include "setup/core/formats/script.h"
#include "setup/core/plan/tyx_roads.h"
#include "setup/shell/messages.h"
#include "setup/shell/profile_replace.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/tyx_detect.h"
#include "setup/typemgr/tyx_fonts.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

static const char* const SETTINGS = TYX_SETTINGS_SECTION;
static const char BOOT[] = "boot";
constexpr int NAME_LIST_SIZE = 512;

void ResetTyxInstallState()
{
    TyxRun.PrivateTyx = 0;
    TyxRun.TyxInstallResult = 1;
    TyxRun.DropTyx16Library = 1;
    TyxRun.TyxFilesDelivered = TyxRun.TyxFilesPlaced = 0;
    TyxRun.KeepFontCache = TyxRun.KeepSynonymPSBegin = 0;
    TyxRun.TyxLanguageCode[0] = '\0';
    ResetTyxFontState();
}

static HWND MainWindowOrNone()
{
    return Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->MainWindow : nullptr;
}

// A multi-line message of the language library with caption 81, owned by the main window.
static int ShowTyxLines(UINT number, UINT style)
{
    char text[768], caption[128];
    if (!LoadMessageLines(number, text, sizeof text))
        return 0;
    LoadLibraryString(IDS_LIBRARY_CAPTION, caption, sizeof caption);
    return SetupMessageBox(MainWindowOrNone(), number, text, caption, style | MB_ICONINFORMATION);
}

int AskTyxPartialUpdate()
{
    return ShowTyxLines(IDS_TYX_PARTIAL_UPDATE, MB_OKCANCEL | MB_SYSTEMMODAL) == IDOK;
}

int ReportTyxUnidentified()
{
    ShowTyxLines(IDS_TYX_UNIDENTIFIED, MB_OK);
    return 0;
}

void RestartForTyx()
{
    ShowTyxLines(IDS_TYX_RESTART, MB_OK);
    while (!TyxRun.TyxRestartWindows()) {
        ShowTyxLines(IDS_TYX_APPLICATION_ACTIVE, MB_OK);
        if (Globals.Unattended)
            return;  // nobody can close the application: the exit code says a restart is due
    }
}

// The [Settings] lines an installation gives TYX.INI, gathered in order and written
// together once every one is known.
struct TyxSettings {
    ProfileWrite writes[8];  // the most a road's settings step gives
    int count;
    char tmpDir[MAX_PATH];
    char qlcDir[MAX_PATH];
};

static void SetSetting(TyxSettings* settings, const char* key, const char* value)
{
    if (settings->count < (int)(sizeof settings->writes / sizeof settings->writes[0]))
        settings->writes[settings->count++] = {SETTINGS, key, value};
}

// A directory setting of TYX.INI is kept when it names a directory setup can write to.
static int UsableDirectorySetting(const char* key, const char* tyxIni)
{
    char value[256];
    GetPrivateProfileStringA(SETTINGS, key, "", value, sizeof value, tyxIni);
    return value[0] && ProbeWritableDir(value);
}

// One trailing backslash goes, unless it makes the root of a drive ("C:\").
static void DropTrailingBackslash(char* path)
{
    size_t n = strlen(path);
    if (n > 0 && path[n - 1] == '\\' && !(n >= 2 && path[n - 2] == ':'))
        path[n - 1] = '\0';
}

static void WriteTmpDir(TyxSettings* settings, const char* tyxIni)
{
    if (UsableDirectorySetting("TmpDir", tyxIni))
        return;
    char* directory = settings->tmpDir;
    DWORD n = GetEnvironmentVariableA("TMP", directory, sizeof settings->tmpDir);
    if (n == 0)
        n = GetEnvironmentVariableA("TEMP", directory, sizeof settings->tmpDir);
    if (n == 0 || n >= sizeof settings->tmpDir || !ProbeWritableDir(directory))
        snprintf(directory, sizeof settings->tmpDir, "%s", Globals.DestinationDirectory);
    DropTrailingBackslash(directory);
    SetSetting(settings, "TmpDir", directory);
}

// Windows' own language needs no LanguageCode; "enu" and "eng" count as the same.
static void WriteLanguageCode(TyxSettings* settings)
{
    char windows[256];
    GetProfileStringA("intl", "sLanguage", "enu", windows, sizeof windows);
    if (strlen(windows) == 3 && TyxLanguageCodeNeeded(windows, TyxRun.TyxLanguageCode))
        SetSetting(settings, "LanguageCode", TyxRun.TyxLanguageCode);
}

// The settings step of the roads that install the type manager itself.
static void WritePrivateTyxSettings(int fresh)
{
    char tyxIni[MAX_PATH], value[256];
    TyxIniPath(tyxIni);
    // Each setting is read before it is written, so the writes can wait for the last one.
    TyxSettings settings = {};
    SetSetting(&settings, "Private", "on");
    SetSetting(&settings, "TyxIcon", TyxRun.PrivateTyx && TyxRun.TyxWasRunning ? "on" : "off");
    // A fresh installation takes the template's font cache: the value it would keep here is
    // never the user's (the fresh defaults below overwrite it with 256) but one that an
    // interrupted earlier run of this installation left, and keeping it would make the run
    // that completes it end otherwise than an uninterrupted one.
    GetPrivateProfileStringA(SETTINGS, "FontCache", "", value, sizeof value, tyxIni);
    if (!fresh && value[0] && ReadDecimal(value) >= 256)
        TyxRun.KeepFontCache = 1;
    GetPrivateProfileStringA(SETTINGS, "SynonymPSBegin", "", value, sizeof value, tyxIni);
    if (value[0])
        TyxRun.KeepSynonymPSBegin = 1;
    WriteTmpDir(&settings, tyxIni);
    SetSetting(&settings, "TmpCount", "0");
    if (!UsableDirectorySetting("QLCDir", tyxIni)) {
        snprintf(settings.qlcDir, sizeof settings.qlcDir, "%s", Globals.WindowsDirectory);
        size_t n = strlen(settings.qlcDir);
        if (n > 0 && settings.qlcDir[n - 1] == '\\')
            settings.qlcDir[n - 1] = '\0';
        SetSetting(&settings, "QLCDir", settings.qlcDir);
    }
    WriteLanguageCode(&settings);
    if (fresh) {
        SetSetting(&settings, "TYX", "off");
        SetSetting(&settings, "FontCache", "256");
    }
    WriteProfilesReplacing(settings.writes, settings.count, tyxIni);
}

void RemoveTyx16Library()
{
    char path[MAX_PATH];
    if (TyxRun.DropTyx16Library && (Globals.AdminInstall || !Globals.WindowsOnNetwork) &&
        JoinTyxPath(path, Globals.SystemDirectory, TYX_OLD_LIBRARY_FILE)) {
        // Logged with the section that delivered the new library.
        PlanAction action =
            LoggedAction(PLAN_DELETE, {ScriptSectionNames[SECTION_TYXDLLANDDRV], 0});
        action.pattern = path;
        LogAction(action, PortDeleteFile(path) ? "done" : "skipped");  // "skipped": there was none
    }
}

void ChainTyxDriver()
{
    // The whole value is kept: a driver name cut short would leave Windows without its
    // system driver.
    char systemIni[MAX_PATH], chain[MAX_PATH], current[MAX_PATH];
    SystemIniPath(systemIni);
    GetPrivateProfileStringA(BOOT, "mf.system.drv", "DEFAULT", chain, sizeof chain, systemIni);
    GetPrivateProfileStringA(BOOT, "SYSTEM.DRV", "SYSTEM.DRV", current, sizeof current, systemIni);
    const char* key = "SYSTEM.DRV";
    const char* chained = current;
    if (lstrcmpiA(chain, "DEFAULT") != 0) {
        key = "mf.system.drv";  // another driver already sits in front of the system driver
        chained = chain;
    }
    if (lstrcmpiA(chained, TYX_DRIVER_NAME) == 0)
        return;
    const ProfileWrite writes[] = {{BOOT, "tyx.system.drv", chained}, {BOOT, key, TYX_DRIVER_NAME}};
    WriteProfilesReplacing(writes, 2, systemIni);
    FlushProfile(systemIni);
}

// One setting of the configuration template, as merged into TYX.INI (an empty value
// removes the key).
struct TemplateSetting {
    std::string section, key, value;
};

static void ReadTemplateSection(const char* section, const char* templatePath, int full,
                                std::vector<TemplateSetting>* settings)
{
    char keys[NAME_LIST_SIZE];
    GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, templatePath);
    for (const char* key = keys; *key; key += strlen(key) + 1) {
        if (!TyxTemplateKeyMerged(key, full, TyxRun.KeepFontCache, TyxRun.KeepSynonymPSBegin))
            continue;
        char value[64];
        GetPrivateProfileStringA(section, key, "", value, sizeof value, templatePath);
        settings->push_back({section, key, value});
    }
}

int MergeTyxConfig(int full)
{
    char templatePath[MAX_PATH], tyxIni[MAX_PATH], sections[NAME_LIST_SIZE];
    JoinTyxPath(templatePath, Globals.DestinationDirectory, TYX_TEMPLATE_FILE);
    TyxIniPath(tyxIni);
    GetPrivateProfileStringA("Touch", nullptr, "", sections, sizeof sections, templatePath);
    std::vector<TemplateSetting> settings;
    for (const char* section = sections; *section; section += strlen(section) + 1)
        ReadTemplateSection(section, templatePath, full, &settings);
    // The whole template goes into TYX.INI in one replacing write: a kill leaves all of it
    // merged or none.
    std::vector<ProfileWrite> writes;
    for (const TemplateSetting& setting : settings)
        writes.push_back({setting.section.c_str(), setting.key.c_str(),
                          setting.value.empty() ? nullptr : setting.value.c_str()});
    int merged = WriteProfilesReplacing(writes.data(), (int)writes.size(), tyxIni);
    PortDeleteFile(templatePath);
    FlushProfile(tyxIni);
    if (!merged) {
        ShowMessage(IDS_TYX_CONFIG_FAILED);
        return 0;
    }
    return 1;
}

// A network node takes the library and driver from the shared system directory, where
// the network administrator installed them: they must be there, not empty and not older
// than the delivered ones.
static int NetworkNodeHasTyxFile(const char* source, const char* target)
{
    PortHandle in = PortOpenRead(source);
    PortHandle out = PortOpenRead(target);
    uint16_t sourceDate = 0, sourceTime = 0, targetDate = 0, targetTime = 0;
    int ok = in != PORT_NO_HANDLE && out != PORT_NO_HANDLE && PortGetSize(out) > 0 &&
             PortGetDosTime(in, &sourceDate, &sourceTime) &&
             PortGetDosTime(out, &targetDate, &targetTime) &&
             ((uint32_t)targetDate << 16 | targetTime) >= ((uint32_t)sourceDate << 16 | sourceTime);
    if (in != PORT_NO_HANDLE)
        PortClose(in);
    if (out != PORT_NO_HANDLE)
        PortClose(out);
    return ok;
}

int PlaceTyxFiles()
{
    if (!TyxRun.TyxFilesDelivered)
        return 1;
    for (const char* name : {TYX_LIBRARY_FILE, TYX_DRIVER_FILE}) {
        char source[MAX_PATH], target[MAX_PATH], targetName[16];
        int paths =
            TyxPlacedName(name, Globals.NetworkNodeInstall, targetName, sizeof targetName) &&
            JoinTyxPath(source, Globals.DestinationDirectory, name) &&
            JoinTyxPath(target, Globals.SystemDirectory, targetName);
        if (Globals.NetworkNodeInstall) {
            if (!paths || !NetworkNodeHasTyxFile(source, target)) {
                char text[768], caption[128];
                if (LoadMessageLines(IDS_NETWORK_NODE_OUTDATED, text, sizeof text)) {
                    LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
                    SetupMessageBox(nullptr, IDS_NETWORK_NODE_OUTDATED, text, caption,
                                    MB_SYSTEMMODAL | MB_ICONINFORMATION);
                }
                return 0;
            }
        } else if (!paths || PortGetAttributes(source) < 0 || !MoveTyxFile(source, target, 1)) {
            ShowMessage(IDS_TYX_DRIVERS_FAILED);
            return 0;
        }
    }
    TyxRun.TyxFilesPlaced = 1;
    return 1;
}

// The chosen language's code when it has three letters, else Windows' own.
static void ChooseLanguageCode(const char* language)
{
    if (language && strlen(language) == 3)
        strcpy(TyxRun.TyxLanguageCode, language);
    else
        GetProfileStringA("intl", "sLanguage", "ENU", TyxRun.TyxLanguageCode,
                          sizeof TyxRun.TyxLanguageCode);
}

void BeginTyxInstallation(int16_t requested, TyxRoad road, const char* language)
{
    TyxRun.PrivateTyx = !requested;
    if (requested && HasOldVVFonts())
        RemoveOldVVFonts();
    ReadValidFontDirs();
    MarkDeliveredFonts();
    if (requested)
        return;
    ChooseLanguageCode(language);
    // The older library stays where the road keeps it (its steps leave it alone).
    if (road == TYX_ROAD_UPDATE_KEEP_OLD || road == TYX_ROAD_FONTS_ONLY)
        TyxRun.DropTyx16Library = 0;
}

int EndTyxSection(int sectionId)
{
    switch (sectionId) {
    case SECTION_TYXDLLANDDRV: TyxRun.TyxFilesDelivered = 1; break;
    case SECTION_TYXNEWQCQDFONTS:  // the pair of new fonts' sections
    case SECTION_TYX30FONTS: TyxRun.DeliveredFontCount += 2; break;
    }
    if (!Globals.CancelRequested)
        return 1;
    FailTyxSection(sectionId);
    return 0;
}

void FailTyxSection(int sectionId)
{
    // The base fonts say so after a cancel too.
    if (Globals.CancelRequested && sectionId != SECTION_TYX30FONTS)
        return;
    switch (sectionId) {
    case SECTION_TYXDLLANDDRV: ShowMessage(IDS_TYX_DRIVERS_FAILED); break;
    case SECTION_TYX30FONTS: ShowMessage(IDS_FONTS_FAILED); break;
    case SECTION_TYXCNFFILE: ShowMessage(IDS_TYX_CONFIG_FAILED); break;
    }
}

int CarryOutTyxStep(TyxStep step, TyxRoad road)
{
    const int full = TyxRoadIsFull(road);
    char tyxIni[MAX_PATH];
    TyxIniPath(tyxIni);
    switch (step) {
    case TYX_STEP_SETTINGS:
        if (full)
            WritePrivateTyxSettings(road == TYX_ROAD_FRESH);
        else
            WriteProfileReplacing(SETTINGS, "Private", "on", tyxIni);
        return 1;
    case TYX_STEP_ASK_UPDATE: return AskTyxPartialUpdate();
    case TYX_STEP_DROP_OLD_LIBRARY: RemoveTyx16Library(); return 1;
    case TYX_STEP_REMOVE_OLD_FONTS:
        if (HasOldVVFonts())
            RemoveOldVVFonts();
        return 1;
    case TYX_STEP_MERGE_TEMPLATE: return MergeTyxConfig(full);
    case TYX_STEP_INSTALL_FONTS: return InstallFonts(TyxRun.PrivateTyx);
    case TYX_STEP_CHAIN_DRIVER: ChainTyxDriver(); return 1;
    case TYX_STEP_REPORT_UNIDENTIFIED: return ReportTyxUnidentified();
    case TYX_STEP_PLACE:
        PlaceTyxFiles();
        if (TyxRun.TyxInstallResult && TyxRun.TyxFilesPlaced && Globals.RebootAllowed)
            RestartForTyx();
        return TyxRun.TyxInstallResult;
    case TYX_STEP_DELIVER_LIBRARY:  // the sections' entries, carried out as files
    case TYX_STEP_BASE_FONTS: return 1;
    case TYX_STEP_FAIL: return 0;
    }
    return 0;
}

void EndTyxInstallation(TyxRoad road)
{
    TyxRun.TyxInstallResult = 1;
    if (!TyxRun.PrivateTyx)
        return;
    char tyxIni[MAX_PATH];
    TyxIniPath(tyxIni);
    FlushProfile(tyxIni);
    if (TyxRoadIsFull(road)) {
        char systemIni[MAX_PATH];
        SystemIniPath(systemIni);
        FlushProfile(systemIni);
    }
}

// The type-manager client and its detection under Wine, against the stand-in library of
// testbed/tyxlib and a bare library without TyxIsUp and TyxClient; and the agreement text.
#include "setup/typemgr/start_dialogs.h"
#include "setup/typemgr/tyx_client.h"
#include "setup/typemgr/tyx_detect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The library at env's path, loaded under the module name `name` (a copy in the temporary
// directory).
static HMODULE LoadAs(const char* env, const char* name)
{
    const char* source = getenv(env);
    if (!source)
        return nullptr;
    char directory[MAX_PATH];
    GetTempPathA(sizeof directory, directory);
    std::string copy = std::string(directory) + name + ".DLL";
    if (!CopyFileA(source, copy.c_str(), FALSE))
        return nullptr;
    return LoadLibraryA(copy.c_str());
}

static int16_t CALLBACK CollectFont(int16_t, int16_t, const char* name, uint16_t flags, int16_t,
                                    int16_t);
static std::string Enumerated;
static int16_t CALLBACK CollectFont(int16_t, int16_t, const char* name, uint16_t flags, int16_t,
                                    int16_t)
{
    Enumerated += std::string(name) + "/" + std::to_string(flags) + " ";
    return 1;
}

TEST(TyxDetect, ClassifyVersion)
{
    const int cases[][3] = {{0, 50, TYX_ABSENT},     {1, 99, TYX_BEFORE_260},
                            {2, 59, TYX_BEFORE_260}, {2, 6, TYX_BEFORE_260},
                            {2, 60, TYX_260},        {2, 99, TYX_260},
                            {3, 0, TYX_300},         {3, 1, TYX_301},
                            {3, 2, TYX_LATER},       {4, 0, TYX_LATER}};
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyTyxVersion(c[0], c[1]), c[2]) << c[0] << "." << c[1];
}

TEST(TyxDetect, ParseIniVersion)
{
    struct {
        const char* text;
        int ok, major, minor;
    } cases[] = {{"3.01", 1, 3, 1}, {"2.60", 1, 2, 60}, {"2.6", 1, 2, 6},   {"9.99", 1, 9, 99},
                 {"0.5", 0, 0, 0},  {"10.0", 0, 0, 0},  {"3.100", 0, 0, 0}, {"3.", 0, 0, 0},
                 {".5", 0, 0, 0},   {"3", 0, 0, 0},     {"3.-1", 0, 0, 0},  {"2.+60", 1, 2, 60}};
    for (const auto& c : cases) {
        int major = -1, minor = -1;
        EXPECT_EQ(ParseTyxVersion(c.text, &major, &minor), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(major, c.major) << c.text;
            EXPECT_EQ(minor, c.minor) << c.text;
        }
    }
}

// A type manager that is not running, told by SYSTEM.INI, TYX.INI and its driver's size.
TEST(TyxDetect, InstalledButNotRunning)
{
    char windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    GetSystemDirectoryA(system, sizeof system);
    std::string systemIni = std::string(windows) + "\\SYSTEM.INI",
                tyxIni = std::string(windows) + "\\TYX.INI",
                driver = std::string(system) + "\\tyxsys.drv";
    struct {
        const char* systemDriver;
        const char* iniVersion;  // null: no TYX.INI
        DWORD driverSize;        // 0: no driver file
        int16_t result;
    } cases[] = {
        {"system.drv", "3.01", 26432, TYX_ABSENT},  // not the system driver: nothing counts
        {"tyxsys.drv", "2.6", 0, TYX_BEFORE_260},
        {"TYXSYS.DRV", "2.60", 0, TYX_260},
        {"tyxsys.drv", "3.01", 7776, TYX_301},        // TYX.INI before the driver
        {"tyxsys.drv", "0.5", 7776, TYX_BEFORE_260},  // refused version: the driver says 2.0
        {"tyxsys.drv", nullptr, 11840, TYX_260},
        {"tyxsys.drv", nullptr, 26432, TYX_300},
        {"tyxsys.drv", "", 6784, TYX_BEFORE_260},
        {"tyxsys.drv", nullptr, 12345, TYX_UNIDENTIFIED},
        {"tyxsys.drv", nullptr, 0, TYX_ABSENT},
    };
    for (const auto& c : cases) {
        WritePrivateProfileStringA("boot", "SYSTEM.DRV", c.systemDriver, systemIni.c_str());
        DeleteFileA(tyxIni.c_str());
        if (c.iniVersion)
            WritePrivateProfileStringA("Settings", "Version", c.iniVersion, tyxIni.c_str());
        DeleteFileA(driver.c_str());
        if (c.driverSize) {
            HANDLE file =
                CreateFileA(driver.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            SetFilePointer(file, (LONG)c.driverSize, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
            CloseHandle(file);
        }
        int16_t running = 1;
        EXPECT_EQ(DetectTyx(&running), c.result)
            << c.systemDriver << " " << (c.iniVersion ? c.iniVersion : "-") << " " << c.driverSize;
        EXPECT_EQ(running, 0);
        EXPECT_EQ(TyxRun.TyxDetectResult, c.result);
        if (c.driverSize && !c.iniVersion) {
            EXPECT_EQ(TyxRun.TyxDriverSize, c.driverSize);
        }
    }
    DeleteFileA(tyxIni.c_str());
    DeleteFileA(driver.c_str());
    WritePrivateProfileStringA("boot", "SYSTEM.DRV", nullptr, systemIni.c_str());
}

TEST(Agreement, TextEndsAtDoubleAngle)
{
    struct {
        const char* bytes;
        size_t size;
        const char* shown;
    } cases[] = {
        {"a < b and c\r\n", 14, "a < b and c\r\n"},  // a single "<" is text
        {"accept<<hidden", 15, "accept"},
        {"abc\0def", 8, "abc"},
        {"abcd", 4, "abc"},  // the last byte is the terminator
        {"<<", 3, ""},
    };
    for (const auto& c : cases) {
        std::string text(c.bytes, c.size);
        CutAgreementText(text.data(), text.size());
        EXPECT_STREQ(text.c_str(), c.shown);
    }
}

// One sequence, last: the binding state lives for the whole process, as it does in setup,
// and the stand-in stays loaded (its addresses stay bound).
TEST(TyxClient, BindingLifecycle)
{
    if (!getenv("TYX_STANDIN") || !getenv("TYX_BARE"))
        GTEST_SKIP() << "TYX_STANDIN and TYX_BARE not set";
    char record[98] = {};  // menu name, PostScript name, type word
    strcpy(record, "Quorvin Sans");
    strcpy(record + 32, "QuorvinSans-Roman");

    // Nothing loaded: not bound; the exports that mean "nothing" give 0, the others -6.
    EXPECT_EQ(FindTyxModule(), nullptr);
    EXPECT_EQ(BindTyx(), 0);
    EXPECT_EQ(TyxClient(0, 1), TYX_ERR_NOT_BOUND);
    EXPECT_EQ(TyxAddFontCheck(3, record, 0x100, "a.pfm", "a.pfb"), TYX_ERR_NOT_BOUND);
    EXPECT_EQ(TyxGetVersion(), 0);
    char build[16] = "leftover";
    EXPECT_EQ(TyxGetBuildStr(build, sizeof build), 0);
    EXPECT_STREQ(build, "");
    for (TyxExport zero : {TYX_BBoxBaseXYShowText, TYX_FontAvailable, TYX_SetFlags, TYX_XYShowText})
        EXPECT_EQ(TyxUnavailable(zero), 0) << TyxExportNames[zero];
    EXPECT_EQ(TyxUnavailable(TYX_GetFontInfo), TYX_ERR_NOT_BOUND);

    // A library under the last module name, without TyxIsUp: found, bound, counted as up;
    // what it lacks gives -5.
    HMODULE bare = LoadAs("TYX_BARE", "TYX16");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(FindTyxModule(), bare);
    EXPECT_EQ(BindTyx(), 1);
    EXPECT_EQ(TyxGetVersion(), 2 | (60 << 8));
    EXPECT_EQ(TyxClient(0, 1), TYX_ERR_NO_EXPORT);
    EXPECT_EQ(TyxAddFontCheck(3, record, 0x100, "a.pfm", "a.pfb"), TYX_ERR_NO_EXPORT);
    EXPECT_EQ(TyxUnavailable(TYX_GetFontInfo), TYX_ERR_NO_EXPORT);
    FreeLibrary(bare);

    // The stand-in, down: the binding fails and the bound flag stays.
    HMODULE tyx = LoadAs("TYX_STANDIN", "TYX");
    ASSERT_NE(tyx, nullptr);
    SetEnvironmentVariableA("QUORVIN_TYX_UP", "0");
    EXPECT_EQ(BindTyx(), 0);
    EXPECT_EQ(TyxUnavailable(TYX_GetFontInfo), TYX_ERR_NO_EXPORT);

    // Up: every forwarder reaches it. TyxClient, missing before, is looked up again.
    SetEnvironmentVariableA("QUORVIN_TYX_UP", nullptr);
    ASSERT_EQ(BindTyx(), 1);
    EXPECT_EQ(TyxClient(0, 1), 0);
    EXPECT_EQ(TyxAddFontCheck(3, record, 0x100, "a.pfm", "a.pfb"), 0);
    EXPECT_EQ(TyxAddFont(3, record, 0x100, "a.pfm", "a.pfb"), 0);
    EXPECT_EQ(TyxAddFontCheck(3, record, 0x100, "a.pfm", "a.pfb"), TYX_FONT_PRESENT);
    char menu[34] = {};
    EXPECT_EQ(TyxGetMenuName(3, "QuorvinSans-Roman", menu), 0);
    EXPECT_STREQ(menu, "Quorvin Sans");
    EXPECT_EQ(TyxEnumFonts(3, CollectFont, 0), 0);
    EXPECT_EQ(Enumerated, "QuorvinSans-Roman/256 ");
    EXPECT_EQ(TyxRemoveFont(3, menu, 0), 0);
    EXPECT_NE(TyxGetMenuName(3, "QuorvinSans-Roman", menu), 0);

    // Detection of a running type manager by its version word.
    struct {
        const char* version;
        int16_t result;
    } running[] = {{"3.01", TYX_301}, {"3.02", TYX_LATER}, {"4.00", TYX_LATER},
                   {"2.60", TYX_260}, {"3.00", TYX_300},   {"0.00", TYX_ABSENT}};
    for (const auto& c : running) {
        SetEnvironmentVariableA("QUORVIN_TYX_VERSION", c.version);
        int16_t isRunning = 0;
        EXPECT_EQ(DetectTyx(&isRunning), c.result) << c.version;
        EXPECT_EQ(isRunning, 1);
        EXPECT_EQ(TyxRun.TyxRunning, 1);
    }
    SetEnvironmentVariableA("QUORVIN_TYX_VERSION", nullptr);
}

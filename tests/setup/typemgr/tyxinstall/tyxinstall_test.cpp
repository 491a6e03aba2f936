// The type manager's installation and its fonts under Wine, against a real payload made
// from testbed/tyxfiles and its install-script sections, the real copy engine and the
// real Windows directory of the throw-away prefix (SYSTEM.INI, TYX.INI, WIN.INI).
//
// Suites: NoTyx runs in a process that never loads the type manager's library; RunningTyx
// in one that loads the stand-in library of testbed/tyxlib as TYX.DLL at its start (a
// library unloaded later would leave the client stale addresses, as it would in setup).
#include "port/file_port.h"
#include "setup/app/run_installation.h"
#include "setup/app/win32_executor.h"
#include "setup/core/resources/components.h"
#include "setup/core/formats/dos_time.h"
#include "setup/core/formats/payload.h"
#include "setup/core/formats/payload_writer.h"
#include "setup/core/formats/script.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/tyx_client.h"
#include "setup/typemgr/tyx_detect.h"
#include "setup/typemgr/tyx_fonts.h"
#include "setup/typemgr/tyx_install.h"
#include "tests/codec/codec_util.h"
#include "tests/common/dialog_watcher.h"
#include "tests/common/installer_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

// The installer's own executor with the test's hand on it: the section FailSection fails
// as after a reported error (or after a cancel when CancelOnFail is set), the sections are
// noted in the order they begin, and so is the pass the run reached.
static std::vector<int> SectionsInstalled;
static int FailSection = -1, CancelOnFail;
class TestExecutor : public Win32Executor {
public:
    TestExecutor() : Win32Executor(nullptr) {}
    int pass = 0;
    bool Mark(const PlanMark& mark) override
    {
        if (mark.kind == PLAN_MARK_PASS)
            pass = mark.pass;
        if (mark.kind == PLAN_MARK_SECTION) {
            SectionsInstalled.push_back(mark.sectionId);
            if (mark.sectionId == FailSection) {
                Globals.CancelRequested = (int16_t)CancelOnFail;
                FailTyxSection(mark.sectionId);
                return false;
            }
        }
        return Win32Executor::Mark(mark);
    }
};

namespace {

std::string Env(const char* name)
{
    const char* v = getenv(name);
    return v ? v : "";
}

// Answers every message box of this process with `answer` and records its text.
class Watcher {
public:
    std::atomic<int> answer{IDOK};

    std::vector<std::string> Take() { return boxes_.Take(); }

private:
    bool Answer(HWND window)
    {
        char text[1024] = "";
        GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
        boxes_.Record(text);  // recorded before the box can close
        PostMessageA(window, WM_COMMAND, answer, 0);
        return true;
    }
    wintest::DialogWatcher<std::string> boxes_{[this](HWND window) { return Answer(window); }};
};

// The text a message box shows for a language-library message (lines joined when the
// string is a line count).
std::string MessageText(UINT number)
{
    char text[768];
    if (LoadMessageLines(number, text, sizeof text))
        return text;
    LoadLibraryString(number, text, sizeof text);
    return text;
}

std::vector<std::string> Messages(const std::vector<UINT>& numbers)
{
    std::vector<std::string> texts;
    for (UINT n : numbers)
        texts.push_back(MessageText(n));
    return texts;
}

// The folder of the payload's files, as a Windows path.
std::string TyxFiles()
{
    std::string path = Env("TYX_FILES");
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    return path;
}

bool Exists(const std::string& path) { return PortGetAttributes(path.c_str()) >= 0; }

using wintest::ReadAll;
using wintest::WriteAll;

std::string Ini(const std::string& path, const char* section, const char* key)
{
    char value[600];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, path.c_str());
    return value;
}

int RestartCalls, RestartRefusals;
int CountingRestart()
{
    RestartCalls++;
    return RestartCalls > RestartRefusals;
}

int16_t CALLBACK CollectFont(int16_t, int16_t, const char* name, uint16_t, int16_t, int16_t);
std::string* FontList;
int16_t CALLBACK CollectFont(int16_t, int16_t, const char* name, uint16_t, int16_t, int16_t)
{
    *FontList += std::string(name) + " ";
    return 1;
}

// The fonts the running type manager lists, in its order.
std::string RunningFonts()
{
    std::string list;
    FontList = &list;
    TyxEnumFonts(3, CollectFont, 0);
    return list;
}

const char* const FontFiles[] = {"QA______.PFB", "QB______.PFB", "QC______.PFB", "QD______.PFB",
                                 "QA______.PFM", "QB______.PFM", "QC______.PFM", "QD______.PFM",
                                 "QC______.VVV", "QD______.VVV"};

class TyxInstallTest : public wintest::InstallerTest {
protected:
    static void SetUpTestSuite()
    {
        Globals.LanguageLibrary = LoadLibraryA(Env("OQINLIB").c_str());
        ASSERT_NE(Globals.LanguageLibrary, nullptr) << "OQINLIB names the French language library";
        Globals.SetupInstance = GetModuleHandleA(nullptr);
        Globals.DecompressWorkArea = malloc(DECOMPRESS_WORK_AREA_SIZE);
        GetWindowsDirectoryA(Globals.WindowsDirectory, 259);
        windows_ = Globals.WindowsDirectory;
    }

    void SetUp() override
    {
        // Short paths: TYX.INI keeps font directories of at most 40 characters.
        static int runs;
        PayloadClose(&InstallRun.Payload);
        root_ = "C:\\TX" + std::to_string(GetTickCount() % 10000) + "." + std::to_string(++runs);
        for (const char* sub : {"", "\\SRC", "\\DEST", "\\SYS", "\\TMP"})
            CreateDirectoryA((root_ + sub).c_str(), nullptr);
        ASSERT_TRUE(WritePayload());
        ASSERT_EQ(PayloadOpen(&InstallRun.Payload, (root_ + "\\SRC\\SETUP.EXE").c_str()), 1);

        StartInstallerState(root_);
        snprintf(Globals.SetupDirectory, sizeof Globals.SetupDirectory, "%s\\TMP\\", root_.c_str());
        dest_ = Globals.DestinationDirectory;
        sys_ = Globals.SystemDirectory;
        ASSERT_TRUE(CopyFileA((TyxFiles() + "\\UNPACK-TYX.INI").c_str(),
                              (std::string(Globals.SetupDirectory) + "UNPACK.INI").c_str(), FALSE));
        Globals.AdminInstall = Globals.WindowsOnNetwork = 0;
        Globals.RebootAllowed = 1;
        TyxRun.TyxWasRunning = 0;
        TyxRun.TyxRestartWindows = CountingRestart;
        RestartCalls = RestartRefusals = 0;
        SectionsInstalled.clear();
        FailSection = -1;
        CancelOnFail = 0;
        ResetTyxInstallState();
        TyxRun.TyxDetectResult = TYX_ABSENT;
        TyxRun.TyxRunning = 0;

        // The Windows directory of the prefix back to a machine without a type manager.
        tyxIni_ = windows_ + "\\TYX.INI";
        systemIni_ = windows_ + "\\SYSTEM.INI";
        PortDeleteFile(tyxIni_.c_str());
        WritePrivateProfileStringA("boot", nullptr, nullptr, systemIni_.c_str());
        WritePrivateProfileStringA("boot", "SYSTEM.DRV", "system.drv", systemIni_.c_str());
        for (const char* name : FontFiles) {
            PortDeleteFile((windows_ + "\\" + name).c_str());
            PortDeleteFile((windows_ + "\\PFM\\" + name).c_str());
        }
        PortDeleteFile((windows_ + "\\TYXSYS.DRV").c_str());
        WriteProfileStringA("intl", "sLanguage", "enu");
    }

    // Every member the sections name, packed as their entries say.
    bool WritePayload()
    {
        std::string files = TyxFiles();
        std::string script = files + "\\UNPACK-TYX.INI";
        ScriptReader reader = ProfileScriptReader(script.c_str());
        struct Context {
            std::string files;
            std::vector<PayloadEntry> entries;
            std::vector<Bytes> data;
        } context{files, {}, {}};
        ForEachScriptMember(
            &reader,
            [](void* p, const ScriptMember* m) {
                Context* c = (Context*)p;
                std::string content = ReadAll(c->files + "\\" + m->entry.fileName);
                Bytes bytes(content.begin(), content.end());
                if (m->entry.packing != PACKING_STORED)
                    bytes = ImplodeBytes(bytes, IMPLODE_BINARY, 1024);
                PayloadEntry e{};
                e.size = (uint32_t)bytes.size();
                snprintf(e.name, sizeof e.name, "%s", m->member);
                e.attributes = PORT_ATTR_ARCHIVE;
                e.dosDate = (uint16_t)((2001 - 1980) << 9 | 5 << 5 | 17);
                e.dosTime = (uint16_t)(10 << 11 | 30 << 5 | 21);
                e.time = DosTimeToSeconds(e.dosDate, e.dosTime);
                c->entries.push_back(e);
                c->data.push_back(bytes);
                return 1;
            },
            &context);
        if (context.entries.size() != 13) {
            ADD_FAILURE() << "members found in " << files << ": " << context.entries.size();
            return false;
        }
        PortHandle out = PortCreate((root_ + "\\SRC\\SETUP.EXE").c_str());
        bool ok =
            PortWrite(out, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE) == PAYLOAD_SIGNATURE_SIZE &&
            PayloadWriteDirectory(out, context.entries.data(), (int)context.entries.size());
        for (const Bytes& b : context.data)
            ok = ok && PortWrite(out, b.data(), (uint32_t)b.size()) == (int32_t)b.size() &&
                 PayloadWriteSeparator(out);
        return PortClose(out) && ok;
    }

    std::string Payload(const char* name) { return ReadAll(TyxFiles() + "\\" + name); }

    void SetBoot(const char* key, const char* value)
    {
        WritePrivateProfileStringA("boot", key, value, systemIni_.c_str());
    }
    void SetTyx(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, tyxIni_.c_str());
    }
    std::string Tyx(const char* section, const char* key) { return Ini(tyxIni_, section, key); }
    std::string Boot(const char* key) { return Ini(systemIni_, "boot", key); }

    // Both passes as the installation runs them, the messages they showed, and the
    // results in "pass0/pass1" form.
    std::string RunBothPasses(Watcher& watcher, int16_t requested = 0)
    {
        // Only the type manager's step: the print driver is selected, but the script has
        // none.
        Globals.TyxRequested = requested;
        Globals.ComponentSelection = COMPONENT_PRINT_DRIVER;
        Globals.LanguageNumber = 2;  // FRA
        char path[MAX_PATH];
        GetScriptPath(path);
        Plan plan;
        EXPECT_TRUE(PlanInstallation(ProfileScriptReader(path), &plan));
        TestExecutor executor;
        PlanRunResult run = CarryOutPlan(plan, &executor);
        messages_ = watcher.Take();
        return run.completed ? "1/1" : executor.pass == 1 ? "1/0" : "0/-1";
    }

    // The files each table font left in the Windows directory's font directories.
    void ExpectFontsInWindows(bool all)
    {
        for (const char* stem : {"QA", "QB", "QC", "QD"}) {
            bool expected = all || stem[1] >= 'C';
            std::string s = std::string(stem) + "______";
            EXPECT_EQ(ReadAll(windows_ + "\\" + s + ".PFB") == Payload((s + ".PFB").c_str()),
                      expected)
                << s;
            EXPECT_EQ(ReadAll(windows_ + "\\PFM\\" + s + ".PFM") == Payload((s + ".PFM").c_str()),
                      expected)
                << s;
            if (expected) {
                EXPECT_FALSE(Exists(dest_ + "\\" + s + ".PFB")) << s;
            }
        }
        EXPECT_EQ(Exists(windows_ + "\\PFM\\QC______.VVV"), true);
    }

    static std::string windows_;
    std::string root_, dest_, sys_, tyxIni_, systemIni_;
    std::vector<std::string> messages_;
};
std::string TyxInstallTest::windows_;

class NoTyx : public TyxInstallTest {};

class RunningTyx : public TyxInstallTest {
protected:
    static void SetUpTestSuite()
    {
        TyxInstallTest::SetUpTestSuite();
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        std::string copy = std::string(temp) + "TYX.DLL";
        ASSERT_TRUE(CopyFileA(Env("TYX_STANDIN").c_str(), copy.c_str(), FALSE));
        ASSERT_NE(LoadLibraryA(copy.c_str()), nullptr);
    }
    void SetUp() override
    {
        TyxInstallTest::SetUp();
        SetEnvironmentVariableA("QUORVIN_TYX_VERSION", "3.01");
        ASSERT_EQ(BindTyx(), 1);
        // The stand-in keeps its fonts for the life of the process; start without any.
        char record[34];
        for (const char* name :
             {"Sigla", "Ornatica", "OrvexSansVV", "OrvexSerifVV", "OrvexSansXVV"})
            if (TyxGetMenuName(3, name, record) == 0)
                TyxRemoveFont(3, record, *(uint16_t*)(record + 32));
        ASSERT_EQ(RunningFonts(), "");
    }
};

// The roads of a private installation on a machine whose type manager is installed but
// not running: what the detection finds decides what is delivered, asked and written.
TEST_F(NoTyx, PrivateInstallationRoads)
{
    struct Case {
        const char* name;
        const char* tyxVersion;  // TYX.INI [Settings] Version; NULL: no TYX.INI
        const char* fontCache;   // TYX.INI FontCache before the run
        bool configured;         // SYSTEM.INI names the type manager's driver
        int answer;              // to the partial-update question
        const char* results;     // pass 0 / pass 1 (-1: pass 1 not run)
        std::vector<UINT> messages;
        bool libraryDelivered;  // TYX32.NDL and TYXSYS.DRV end in the system directory
        const char* fontCacheAfter;
        const char* versionAfter;
        bool tyx16Kept;
    } cases[] = {
        {"absent",
         nullptr,
         nullptr,
         false,
         IDOK,
         "1/1",
         {IDS_TYX_RESTART},
         true,
         "384",
         "3.01",
         false},
        // What an interrupted fresh installation leaves (its own FontCache=256) is not kept.
        {"absent, after an interrupted run",
         nullptr,
         "256",
         false,
         IDOK,
         "1/1",
         {IDS_TYX_RESTART},
         true,
         "384",
         "3.01",
         false},
        {"unidentified",
         nullptr,
         nullptr,
         true,
         IDOK,
         "0/-1",
         {IDS_TYX_UNIDENTIFIED},
         false,
         "<none>",
         "<none>",
         true},
        {"2.50, partial update",
         "2.50",
         "128",
         true,
         IDOK,
         "1/1",
         {IDS_TYX_PARTIAL_UPDATE, IDS_TYX_RESTART},
         true,
         "384",
         "3.01",
         false},
        {"2.60, cancelled",
         "2.60",
         nullptr,
         true,
         IDCANCEL,
         "0/-1",
         {IDS_TYX_PARTIAL_UPDATE},
         false,
         "<none>",
         "2.60",
         true},
        {"3.00", "3.0", "512", true, IDOK, "1/1", {IDS_TYX_RESTART}, true, "512", "3.01", false},
        {"3.01", "3.01", "256", true, IDOK, "1/1", {IDS_TYX_RESTART}, true, "256", "3.01", true},
        {"later", "4.0", "128", true, IDOK, "1/1", {}, false, "384", "4.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.configured)
            SetBoot("SYSTEM.DRV", "tyxsys.drv");
        if (c.tyxVersion)
            SetTyx("Settings", "Version", c.tyxVersion);
        if (c.fontCache)
            SetTyx("Settings", "FontCache", c.fontCache);
        if (!c.tyxVersion && c.configured)
            WriteAll(windows_ + "\\TYXSYS.DRV",
                     std::string(5000, 'd'));  // a size of no known version
        WriteAll(sys_ + "\\TYX16.DLL", "older library");
        Watcher watcher;
        watcher.answer = c.answer;

        EXPECT_EQ(RunBothPasses(watcher), c.results);
        EXPECT_EQ(messages_, Messages(c.messages));
        EXPECT_EQ(ReadAll(sys_ + "\\TYX32.NDL") == Payload("TYX32.NDL"), c.libraryDelivered);
        EXPECT_EQ(ReadAll(sys_ + "\\TYXSYS.DRV") == Payload("TYXSYS.DRV"), c.libraryDelivered);
        EXPECT_FALSE(Exists(dest_ + "\\TYX32.NDL"));
        EXPECT_EQ(RestartCalls, c.libraryDelivered ? 1 : 0);
        EXPECT_EQ(Exists(sys_ + "\\TYX16.DLL"), c.tyx16Kept);
        EXPECT_EQ(Tyx("Settings", "FontCache"), c.fontCacheAfter);
        EXPECT_EQ(Tyx("Settings", "Version"), c.versionAfter);
        // The new multi-axis fonts are delivered before the detection on every road.
        ASSERT_GE(SectionsInstalled.size(), 2u);
        EXPECT_EQ(std::vector<int>(SectionsInstalled.begin(), SectionsInstalled.begin() + 2),
                  (std::vector<int>{SECTION_TYXNEWVVVFILES, SECTION_TYXNEWQCQDFONTS}));

        bool installed = std::string(c.results) == "1/1";
        EXPECT_EQ(Tyx("Settings", "Private"), installed ? "on" : "<none>");
        if (installed) {
            ExpectFontsInWindows(true);
            EXPECT_FALSE(Exists(dest_ + "\\PFM"));      // every delivered font moved on
            EXPECT_FALSE(Exists(dest_ + "\\TYX.CNF"));  // merged, then deleted
            EXPECT_EQ(Tyx("Fonts", "Sigla"),
                      windows_ + "\\PFM\\QA______.PFM," + windows_ + "\\QA______.PFB");
            EXPECT_EQ(Tyx("Fonts", "OrvexSerVV"),
                      windows_ + "\\PFM\\QD______.PFM," + windows_ + "\\QD______.PFB");
            EXPECT_EQ(Tyx("VVFonts", "OrvexSerVV"),
                      windows_ + "\\PFM\\QD______.VVV," + windows_ + "\\QD______.PFB");
            EXPECT_EQ(Tyx("Aliases", "Helv"), "Helvetica");
            EXPECT_EQ(Tyx("Untouched", "Key"), "<none>");
        }
        // The settings of a private type manager, not of a newer one's fonts-only road.
        EXPECT_EQ(Tyx("Settings", "LanguageCode"), c.libraryDelivered ? "FRA" : "<none>");
        EXPECT_EQ(Tyx("Settings", "TmpCount"), c.libraryDelivered ? "0" : "<none>");
        EXPECT_EQ(Tyx("Settings", "QLCDir"), c.libraryDelivered ? windows_ : "<none>");
        // Only a machine without a type manager gets its driver chained in.
        EXPECT_EQ(Boot("SYSTEM.DRV"),
                  c.configured ? "tyxsys.drv" : (installed ? "tyxsys.drv" : "system.drv"));
        EXPECT_EQ(Boot("tyx.system.drv"), !c.configured && installed ? "system.drv" : "<none>");
        EXPECT_EQ(Tyx("Settings", "TYX"), !installed                             ? "<none>"
                                          : std::string(c.versionAfter) == "4.0" ? "<none>"
                                                                                 : "on");
        PayloadClose(&InstallRun.Payload);
    }
}

// The driver chain in SYSTEM.INI on a fresh installation, run twice: the second run
// changes nothing.
TEST_F(NoTyx, DriverChain)
{
    struct Case {
        const char* systemDrv;
        const char* chainBefore;  // mf.system.drv, NULL: none
        const char *systemDrvAfter, *chainAfter, *tyxChained;
    } cases[] = {
        {"system.drv", nullptr, "tyxsys.drv", "<none>", "system.drv"},
        {"system.drv", "mfdrv.drv", "system.drv", "tyxsys.drv", "mfdrv.drv"},
        {"C:\\VENDOR\\DRIVERS\\LONGSYSTEM.DRV", nullptr, "tyxsys.drv", "<none>",
         "C:\\VENDOR\\DRIVERS\\LONGSYSTEM.DRV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemDrv + std::string(" ") + (c.chainBefore ? c.chainBefore : "-"));
        SetBoot("SYSTEM.DRV", c.systemDrv);
        SetBoot("mf.system.drv", c.chainBefore);
        for (int run = 0; run < 2; run++) {
            ChainTyxDriver();
            EXPECT_EQ(Boot("SYSTEM.DRV"), c.systemDrvAfter);
            EXPECT_EQ(Boot("mf.system.drv"), c.chainAfter);
            EXPECT_EQ(Boot("tyx.system.drv"), c.tyxChained);
        }
        WritePrivateProfileStringA("boot", nullptr, nullptr, systemIni_.c_str());
    }
}

// Settings of TYX.INI that depend on the machine: LanguageCode against Windows' own
// language, TmpDir and QLCDir kept only when usable.
TEST_F(NoTyx, MachineSettings)
{
    struct Case {
        const char* windowsLanguage;
        const char* chosen;
        const char* languageCode;
    } languages[] = {{"fra", "FRA", "<none>"},
                     {"enu", "ENG", "<none>"},
                     {"deu", "FRA", "FRA"},
                     {"enu", "DEU", "DEU"}};
    for (const Case& c : languages) {
        SCOPED_TRACE(std::string(c.windowsLanguage) + " " + c.chosen);
        PortDeleteFile(tyxIni_.c_str());
        WriteProfileStringA("intl", "sLanguage", c.windowsLanguage);
        strcpy(TyxRun.TyxLanguageCode, c.chosen);
        Watcher watcher;
        EXPECT_EQ(CarryOutTyxStep(TYX_STEP_SETTINGS, TYX_ROAD_FRESH), 1);
        EXPECT_EQ(watcher.Take(), Messages({}));
        EXPECT_EQ(Tyx("Settings", "LanguageCode"), c.languageCode);
        EXPECT_EQ(Tyx("Settings", "TYX"), "off");
        EXPECT_EQ(Tyx("Settings", "FontCache"), "256");
    }

    // TMP that cannot be written: TEMP is not consulted, the destination is taken.
    std::string tempBefore = Env("TEMP");
    SetEnvironmentVariableA("TMP", (root_ + "\\MISSING").c_str());
    SetEnvironmentVariableA("TEMP", (root_ + "\\SYS").c_str());
    SetTyx("Settings", "TmpDir", "Q:\\NOWHERE");
    SetTyx("Settings", "QLCDir", (root_ + "\\SYS").c_str());
    Watcher watcher;
    CarryOutTyxStep(TYX_STEP_SETTINGS, TYX_ROAD_UPDATE);
    watcher.Take();
    EXPECT_EQ(Tyx("Settings", "TmpDir"), dest_);
    EXPECT_EQ(Tyx("Settings", "QLCDir"), root_ + "\\SYS");
    // A usable TMP is taken, without its trailing backslash.
    SetTyx("Settings", "TmpDir", nullptr);
    SetEnvironmentVariableA("TMP", (root_ + "\\SYS\\").c_str());
    CarryOutTyxStep(TYX_STEP_SETTINGS, TYX_ROAD_UPDATE);
    watcher.Take();
    EXPECT_EQ(Tyx("Settings", "TmpDir"), root_ + "\\SYS");
    SetEnvironmentVariableA("TMP", nullptr);
    SetEnvironmentVariableA("TEMP", tempBefore.c_str());
}

// Font directories named in TYX.INI [Setup]: usable ones receive the fonts; the
// destination directory itself leaves an earlier installation's fonts where they are.
TEST_F(NoTyx, FontDirectoriesFromTyxIni)
{
    // An earlier installation left the base fonts in the destination directory.
    CreateDirectoryA((dest_ + "\\PFM").c_str(), nullptr);
    WriteAll(dest_ + "\\QA______.PFB", "earlier QA");
    WriteAll(dest_ + "\\PFM\\QB______.PFM", "earlier QB");
    SetTyx("Setup", "PFB_Dir", dest_.c_str());
    SetTyx("Setup", "PFM_Dir", (dest_ + "\\PFM").c_str());
    Watcher watcher;
    EXPECT_EQ(RunBothPasses(watcher), "1/1");
    EXPECT_EQ(messages_, Messages({IDS_TYX_RESTART}));
    EXPECT_EQ(TyxRun.TyxFonts[0].alreadyPresent + TyxRun.TyxFonts[1].alreadyPresent, 2);
    EXPECT_EQ(Tyx("Fonts", "Sigla"), dest_ + "\\PFM\\QA______.PFM," + dest_ + "\\QA______.PFB");
    EXPECT_EQ(Tyx("VVFonts", "OrvexSanVV"),
              dest_ + "\\PFM\\QC______.VVV," + dest_ + "\\QC______.PFB");
    EXPECT_EQ(ReadAll(dest_ + "\\PFM\\QC______.PFM"), Payload("QC______.PFM"));
    EXPECT_FALSE(Exists(windows_ + "\\QC______.PFB"));

    // Directories that cannot be written, or names longer than the 40 characters kept,
    // are not used; without a usable metrics directory neither is.
    CreateDirectoryA("C:\\A-DIRECTORY-NAME-LONGER-THAN-FORTY-CHARACTERS", nullptr);
    struct Case {
        const char* key;
        const char* value;
        bool pfbKept, pfmKept;
    } cases[] = {
        {"PFB_Dir", "Q:\\NOWHERE", false, true},
        {"PFB_Dir", "C:\\A-DIRECTORY-NAME-LONGER-THAN-FORTY-CHARACTERS", false, true},
        {"PFM_Dir", "C:\\A-DIRECTORY-NAME-LONGER-THAN-FORTY-CHARACTERS", false, false},
        {"PFM_Dir", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SetTyx("Setup", "PFB_Dir", dest_.c_str());
        SetTyx("Setup", "PFM_Dir", (dest_ + "\\PFM").c_str());
        SetTyx("Setup", c.key, c.value);
        ReadValidFontDirs();
        EXPECT_EQ(TyxRun.ValidPfbDir, c.pfbKept ? dest_ : "");
        EXPECT_EQ(TyxRun.ValidPfmDir, c.pfmKept ? dest_ + "\\PFM" : "");
    }
}

// The requested road without a running type manager: only the multi-axis fonts, recorded
// in TYX.INI for a type manager started later; the older fonts stay.
TEST_F(NoTyx, RequestedRoadWithoutTypeManager)
{
    SetTyx("VVFonts", "OrvexSansXVV", "C:\\OLD\\SANSXVV.VVV,C:\\OLD\\SANSXVV.PFB");
    Watcher watcher;
    EXPECT_EQ(RunBothPasses(watcher, 1), "1/1");
    EXPECT_EQ(messages_, Messages({}));
    ExpectFontsInWindows(false);
    EXPECT_EQ(ReadAll(dest_ + "\\PFM\\QC______.PFM"), "<missing>");
    EXPECT_EQ(Tyx("Fonts", "Sigla"), "<none>");
    EXPECT_EQ(Tyx("VVFonts", "OrvexSerVV"),
              windows_ + "\\PFM\\QD______.VVV," + windows_ + "\\QD______.PFB");
    EXPECT_EQ(Tyx("VVFonts", "OrvexSansXVV"), "C:\\OLD\\SANSXVV.VVV,C:\\OLD\\SANSXVV.PFB");
    EXPECT_EQ(Boot("SYSTEM.DRV"), "system.drv");
    EXPECT_EQ(RestartCalls, 0);
}

// Failures: a delivery that fails stops the step with its message (none after a cancel);
// a network node whose system directory lacks an up-to-date library gets
// IDS_NETWORK_NODE_OUTDATED and no restart.
TEST_F(NoTyx, Failures)
{
    struct Case {
        const char* name;
        int failSection;
        int cancel;
        const char* results;
        std::vector<UINT> messages;
    } cases[] = {
        {"library and driver", SECTION_TYXDLLANDDRV, 0, "0/-1", {IDS_TYX_DRIVERS_FAILED}},
        {"base fonts", SECTION_TYX30FONTS, 0, "0/-1", {IDS_FONTS_FAILED}},
        {"template", SECTION_TYXCNFFILE, 0, "0/-1", {IDS_TYX_CONFIG_FAILED}},
        {"library and driver, cancelled", SECTION_TYXDLLANDDRV, 1, "0/-1", {}},
        {"base fonts, cancelled", SECTION_TYX30FONTS, 1, "0/-1", {IDS_FONTS_FAILED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        FailSection = c.failSection;
        CancelOnFail = c.cancel;
        Watcher watcher;
        EXPECT_EQ(RunBothPasses(watcher), c.results);
        EXPECT_EQ(messages_, Messages(c.messages));
        PayloadClose(&InstallRun.Payload);
    }

    // A TYX.INI that cannot be replaced (another program holds it open): the template is
    // not merged, and the step says so.
    SetUp();
    SetTyx("Settings", "Private", "off");
    HANDLE held = CreateFileA(tyxIni_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        Watcher watcher;
        EXPECT_EQ(RunBothPasses(watcher), "0/-1");
        EXPECT_EQ(messages_, Messages({IDS_TYX_CONFIG_FAILED}));
    }
    CloseHandle(held);
    EXPECT_EQ(Tyx("Settings", "Private"), "off");
    PayloadClose(&InstallRun.Payload);

    // Network node: the system directory holds an older library than the delivered one.
    SetUp();
    Globals.NetworkNodeInstall = 1;
    WriteAll(sys_ + "\\TYX32.DLL", "older");
    WriteAll(sys_ + "\\TYXSYS.DRV", "driver");
    for (const char* name : {"\\TYX32.DLL", "\\TYXSYS.DRV"}) {
        PortHandle h = PortOpenReadWrite((sys_ + name).c_str());
        PortSetDosTime(h, (uint16_t)((1995 - 1980) << 9 | 1 << 5 | 1), 0);
        PortClose(h);
    }
    Watcher watcher;
    EXPECT_EQ(RunBothPasses(watcher), "1/1");
    EXPECT_EQ(messages_, Messages({IDS_NETWORK_NODE_OUTDATED}));
    EXPECT_EQ(TyxRun.TyxFilesPlaced, 0);
    EXPECT_EQ(RestartCalls, 0);
    EXPECT_EQ(ReadAll(sys_ + "\\TYX32.DLL"), "older");
}

// The restart offer: IDS_TYX_RESTART first, then IDS_TYX_APPLICATION_ACTIVE for each refusal
// until Windows accepts. Unattended (no box shown), one refusal ends the tries: nobody is
// there to close the application, and asking again would loop for ever.
TEST_F(NoTyx, RestartUntilAccepted)
{
    struct Case {
        int16_t unattended;
        int calls;
        std::vector<std::string> boxes;
    } cases[] = {
        {0, 3, Messages({IDS_TYX_RESTART, IDS_TYX_APPLICATION_ACTIVE, IDS_TYX_APPLICATION_ACTIVE})},
        {1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unattended);
        RestartCalls = 0;
        RestartRefusals = 2;
        Globals.Unattended = c.unattended;
        Watcher watcher;
        RestartForTyx();
        Globals.Unattended = 0;
        EXPECT_EQ(RestartCalls, c.calls);
        EXPECT_EQ(watcher.Take(), c.boxes);
    }
}

// An older multi-axis font counts only when its entry names the font's own file.
TEST_F(NoTyx, OlderMultiAxisFontsRecognised)
{
    struct Case {
        const char* key;
        const char* value;
        int expected;
    } cases[] = {
        {"OrvexSansXVV", "C:\\PSFONTS\\PFM\\SANSXVV.VVV,C:\\PSFONTS\\SANSXVV.PFB", 1},
        {"OrvexSansXVV", "sansxvv,x", 1},
        {"OrvexSerifVV", "D:\\F\\SerifVV.VVV", 1},
        {"OrvexSansXVV", "C:\\PSFONTS\\OTHER.VVV,C:\\PSFONTS\\SANSXVV.PFB", 0},
        {"OrvexSerifVV", "C:\\PSFONTS\\SANSXVV.VVV", 0},
        {"OrvexSansVV", "C:\\PSFONTS\\SANSXVV.VVV", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PortDeleteFile(tyxIni_.c_str());
        SetTyx("VVFonts", c.key, c.value);
        EXPECT_EQ(HasOldVVFonts(), c.expected);
    }
}

TEST_F(NoTyx, EnumeratorLooksAtBit0100Only)
{
    PCFONTENUMERATOR(0, 0, "sigla", 0x0200, 0, 0);
    EXPECT_EQ(TyxRun.TyxFonts[0].enumerated, 0);
    EXPECT_EQ(PCFONTENUMERATOR(0, 0, "sigla", 0x0301, 0, 0), 1);
    EXPECT_EQ(TyxRun.TyxFonts[0].enumerated, 1);
    EXPECT_EQ(TyxRun.TyxFonts[1].enumerated + TyxRun.TyxFonts[2].enumerated +
                  TyxRun.TyxFonts[3].enumerated,
              0);
}

// A running type manager: its version decides the road, fonts are registered with it,
// one it lists already is neither copied nor recorded again.
TEST_F(RunningTyx, PrivateInstallationRoads)
{
    struct Case {
        const char* version;
        const char* results;
        bool libraryDelivered;
        const char* iconSetting;
    } cases[] = {
        {"3.01", "1/1", true, "on"}, {"3.00", "1/1", true, "on"}, {"4.00", "1/1", false, "<none>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SetUp();
        SetEnvironmentVariableA("QUORVIN_TYX_VERSION", c.version);
        TyxRun.TyxWasRunning = 1;
        // Sigla is installed in the type manager already.
        TyxFontRecord sigla = TyxRun.TyxFonts[0];
        TyxAddFont(3, &sigla, FONT_TYPE1, "C:\\PSFONTS\\PFM\\QA______.PFM",
                   "C:\\PSFONTS\\QA______.PFB");
        Watcher watcher;
        EXPECT_EQ(RunBothPasses(watcher), c.results);
        EXPECT_EQ(TyxRun.TyxRunning, 1);
        EXPECT_EQ(messages_, Messages(c.libraryDelivered ? std::vector<UINT>{IDS_TYX_RESTART}
                                                         : std::vector<UINT>{}));
        EXPECT_EQ(Exists(sys_ + "\\TYX32.NDL"), c.libraryDelivered);
        EXPECT_EQ(Boot("SYSTEM.DRV"), "system.drv");  // not a fresh installation
        EXPECT_EQ(Tyx("Settings", "TyxIcon"), c.iconSetting);
        EXPECT_EQ(RunningFonts(), "Sigla Ornatica OrvexSansVV OrvexSerifVV ");
        EXPECT_EQ(Tyx("Fonts", "Sigla"), "<none>");
        EXPECT_FALSE(Exists(windows_ + "\\QA______.PFB"));  // deleted, not copied
        EXPECT_FALSE(Exists(dest_ + "\\QA______.PFB"));
        EXPECT_EQ(Tyx("Fonts", "Ornatica"),
                  windows_ + "\\PFM\\QB______.PFM," + windows_ + "\\QB______.PFB");
        EXPECT_EQ(ReadAll(windows_ + "\\QB______.PFB"), Payload("QB______.PFB"));
        PayloadClose(&InstallRun.Payload);
    }
}

// The requested road with a running type manager: the older multi-axis fonts are removed
// from it, their files deleted and their entries dropped; the new ones registered.
TEST_F(RunningTyx, RequestedRoadReplacesOlderFonts)
{
    CreateDirectoryA((root_ + "\\OLD").c_str(), nullptr);
    std::string oldVvv = root_ + "\\OLD\\SANSXVV.VVV", oldPfb = root_ + "\\OLD\\SANSXVV.PFB";
    std::string otherVvv = root_ + "\\OLD\\KEEP.VVV";
    WriteAll(oldVvv, "old");
    WriteAll(oldPfb, "old");
    SetFileAttributesA(oldPfb.c_str(), FILE_ATTRIBUTE_READONLY);
    WriteAll(otherVvv, "not an older font's file");
    SetTyx("VVFonts", "OrvexSansXVV", (oldVvv + "," + oldPfb).c_str());
    SetTyx("VVFonts", "OrvexSerifVV", otherVvv.c_str());
    TyxFontRecord old = {"OrvexSanXVV", "OrvexSansXVV", FONT_VV, "", "", "", 0, 0, 0};
    TyxAddFont(3, &old, FONT_VV, oldVvv.c_str(), oldPfb.c_str());
    ASSERT_EQ(RunningFonts(), "OrvexSansXVV ");
    TyxRun.TyxRunning = 1;  // as the options step found it

    Watcher watcher;
    EXPECT_EQ(RunBothPasses(watcher, 1), "1/1");
    EXPECT_EQ(messages_, Messages({}));
    EXPECT_EQ(RunningFonts(), "OrvexSansVV OrvexSerifVV ");
    EXPECT_FALSE(Exists(oldVvv));
    EXPECT_FALSE(Exists(oldPfb));
    EXPECT_EQ(Tyx("VVFonts", "OrvexSansXVV"), "<none>");
    EXPECT_TRUE(Exists(otherVvv));  // an entry that names another file is left alone
    EXPECT_EQ(Tyx("VVFonts", "OrvexSerifVV"), otherVvv);
    EXPECT_EQ(Tyx("VVFonts", "OrvexSanVV"),
              windows_ + "\\PFM\\QC______.VVV," + windows_ + "\\QC______.PFB");
    EXPECT_EQ(std::vector<int>(SectionsInstalled),
              (std::vector<int>{SECTION_TYXNEWVVVFILES, SECTION_TYXNEWQCQDFONTS}));
    EXPECT_EQ(RestartCalls, 0);
}

}  // namespace

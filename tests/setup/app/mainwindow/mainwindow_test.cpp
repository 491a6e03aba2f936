// The main window's pieces under Wine: the type manager's installer command, its start
// error texts, the font directories, and the window's handling of the installer's report.
#include "langlib/strings.h"
#include "setup/app/main_window.h"
#include "setup/shell/setup_state.h"
#include "setup/typemgr/tyx_detect.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct CommandCase {
    const char* source;
    const char* program;
    int mode;
    int language;
    const char* windowsLanguage;
    int admin;
    const char* expected;
};

TEST(MainWindow, InstallerCommand)
{
    const CommandCase cases[] = {
        // The language the Windows settings select adds nothing.
        {"c:\\disk\\", "INSTALL.EXE -f", 1, 1, "enu", 0, "\"c:\\disk\\INSTALL.EXE\" -f"},
        {"c:\\disk\\", "INSTALL.EXE -f", 1, 2, "frc", 0, "\"c:\\disk\\INSTALL.EXE\" -f"},
        // Another language follows after a blank, /a comes last.
        {"c:\\disk\\", "INSTALL.EXE -f", 1, 2, "enu", 0, "\"c:\\disk\\INSTALL.EXE\" -f -lFRA"},
        {"c:\\disk\\", "INSTALL.EXE -f", 1, 3, "enu", 1, "\"c:\\disk\\INSTALL.EXE\" -f -lDEU /a"},
        // Only mode 1 passes the language.
        {"c:\\disk\\", "INSTALL.EXE -f", 0, 2, "enu", 1, "\"c:\\disk\\INSTALL.EXE\" -f /a"},
        // A missing backslash is added; an empty path is the root; blanks stay inside the quotes.
        {"c:\\my disk", "INSTALL.EXE -f", 1, 1, "enu", 0, "\"c:\\my disk\\INSTALL.EXE\" -f"},
        {"", "INSTALL.EXE -f", 1, 1, "enu", 0, "\"\\INSTALL.EXE\" -f"},
        {"c:\\disk\\", "INSTALL.EXE", 1, 1, "enu", 0, "\"c:\\disk\\INSTALL.EXE\""},
    };
    for (const CommandCase& c : cases) {
        Globals.LanguageNumber = (int16_t)c.language;
        Globals.AdminInstall = (int16_t)c.admin;
        WriteProfileStringA("intl", "sLanguage", c.windowsLanguage);
        char command[512];
        ASSERT_EQ(BuildTyxInstallerCommand(c.source, c.program, c.mode, command, sizeof command), 1)
            << c.expected;
        EXPECT_STREQ(command, c.expected);
    }
    // What does not fit is refused, not cut.
    char small[20];
    EXPECT_EQ(BuildTyxInstallerCommand("c:\\disk\\", "INSTALL.EXE -f", 1, small, sizeof small), 0);
    WriteProfileStringA("intl", "sLanguage", nullptr);
    Globals.AdminInstall = 0;
}

TEST(MainWindow, StartErrorTexts)
{
    const UINT cases[][2] = {{0, IDS_START_ERROR_FIRST},
                             {2, IDS_START_ERROR_FIRST + 2},
                             {18, IDS_START_ERROR_FIRST + 18},
                             {19, IDS_START_ERROR_LAST},
                             {25, IDS_START_ERROR_LAST}};
    for (const auto& c : cases)
        EXPECT_EQ(TyxStartErrorString(c[0]), c[1]) << c[0];
}

TEST(MainWindow, FontDirectories)
{
    GetWindowsDirectoryA(Globals.WindowsDirectory, 259);
    std::string ini = std::string(Globals.WindowsDirectory) + "\\TYX.INI";
    DeleteFileA(ini.c_str());
    ASSERT_EQ(ReadFontDirectories(), 1);
    EXPECT_STREQ(Globals.PfmDirectory, "c:\\psfonts\\pfm");
    EXPECT_STREQ(Globals.PfbDirectory, "c:\\psfonts");
    WritePrivateProfileStringA("Setup", "PFM_Dir", "d:\\fonts\\pfm", ini.c_str());
    WritePrivateProfileStringA("Setup", "PFB_Dir", "", ini.c_str());  // empty: the default
    ReadFontDirectories();
    EXPECT_STREQ(Globals.PfmDirectory, "d:\\fonts\\pfm");
    EXPECT_STREQ(Globals.PfbDirectory, "c:\\psfonts");
    DeleteFileA(ini.c_str());
}

// A main window without its payload and timer, enough for the commands and the poll.
class MainWindowProc : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_NE(RegisterSetupClasses(GetModuleHandleA(nullptr)), 0); }
    void SetUp() override
    {
        window = CreateWindowA(MAIN_WINDOW_CLASS, "test", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        record = Globals.CurrentSetupRecord;
        ASSERT_NE(record, nullptr);
        MainRun.tyxDoneReceived = MainRun.tyxDoneResult = 0;
        MainRun.continueCount = 2;
        MainRun.installBusy = 0;
        Globals.InstallSucceeded = 1;
    }
    void TearDown() override
    {
        DestroyWindow(window);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            ;
    }
    // The messages the window posted to itself, as "destroy" and "command N".
    std::string Posted()
    {
        std::string out;
        MSG m;
        while (PeekMessageA(&m, window, 0, 0, PM_REMOVE)) {
            if (m.message == WM_DESTROY)
                out += "destroy ";
            else if (m.message == WM_COMMAND)
                out += "command " + std::to_string(m.wParam) + " ";
        }
        return out;
    }
    HWND window = nullptr;
    SetupRecord* record = nullptr;
};

TEST_F(MainWindowProc, DoneMessageIsKept)
{
    ASSERT_NE(Globals.TyxDoneMessage, 0u);
    SendMessageA(window, Globals.TyxDoneMessage, 3, 0);
    EXPECT_EQ(MainRun.tyxDoneReceived, 1);
    EXPECT_EQ(MainRun.tyxDoneResult, 3);
}

TEST_F(MainWindowProc, PollActsOnTheReport)
{
    struct Case {
        int16_t tyxState, received, result;
        bool installerWindow;
        int16_t continueCount;
        const char* posted;
        int16_t stateAfter, succeeded;
    } cases[] = {
        {1, 1, 0, false, 2, "command 2 ", 2, 1},  // success: continue
        {1, 1, 3, false, 2, "destroy ", 1, 0},    // failure: the installation ends
        {1, 0, 0, false, 2, "", 1, 1},            // gone without a report: keep waiting
        {1, 1, 0, true, 2, "", 1, 1},             // still running
        {0, 1, 0, false, 2, "", 0, 1},            // not started
        {1, 1, 0, false, 1, "", 1, 1},            // options step still open: no poll
    };
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TYX:Installer";
    RegisterClassA(&wc);
    for (const Case& c : cases) {
        record->TyxState = c.tyxState;
        MainRun.tyxDoneReceived = c.received;
        MainRun.tyxDoneResult = c.result;
        MainRun.continueCount = c.continueCount;
        Globals.InstallSucceeded = 1;
        HWND installer = c.installerWindow ? CreateWindowA("TYX:Installer", "", 0, 0, 0, 1, 1,
                                                           nullptr, nullptr, wc.hInstance, nullptr)
                                           : nullptr;
        SendMessageA(window, WM_TIMER, TIMER_POLL, 0);
        EXPECT_EQ(Posted(), c.posted) << c.tyxState << c.received << c.result << c.installerWindow;
        EXPECT_EQ(record->TyxState, c.stateAfter);
        EXPECT_EQ(Globals.InstallSucceeded, c.succeeded);
        if (installer)
            DestroyWindow(installer);
    }
}

TEST_F(MainWindowProc, ResumeAfterBothDoneEndsAtOnce)
{
    // A viewer installation interrupted by the restart is not repeated, nor a failure.
    record->ViewerSelected = record->TyxSelected = 1;
    record->ViewerState = 1;
    record->TyxState = 2;
    Globals.PfmDirectory[0] = '\0';
    GetWindowsDirectoryA(Globals.WindowsDirectory, 259);
    SendMessageA(window, WM_COMMAND, COMMAND_CONTINUE, 0);
    EXPECT_EQ(Posted(), "destroy ");
    EXPECT_EQ(MainRun.continueCount, 0);
    EXPECT_EQ(Globals.InstallSucceeded, 1);
    EXPECT_STREQ(Globals.PfmDirectory, "c:\\psfonts\\pfm");  // read again
}

TEST_F(MainWindowProc, DestroyReleasesTheRecord)
{
    SendMessageA(window, WM_DESTROY, 0, 0);
    EXPECT_EQ(Globals.CurrentSetupRecord, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(window, 0), 0);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The options step of the French library: it ends itself, selects the viewer only,
// records the current directory as the source, and detects no type manager here.
TEST_F(MainWindowProc, OptionsStepFixesTheChoices)
{
    const char* path = getenv("OQINLIB");
    if (!path)
        GTEST_SKIP() << "OQINLIB not set";
    Globals.LanguageLibrary = LoadLibraryA(path);
    ASSERT_NE(Globals.LanguageLibrary, nullptr) << path;
    Globals.SetupInstance = GetModuleHandleA(nullptr);
    SetCurrentDirectoryA("C:\\windows\\");
    record->TyxSelected = 1;
    Globals.TyxRequested = 1;
    EXPECT_EQ(ShowOptionsDialog(window), 1);
    EXPECT_EQ(record->ViewerSelected, 1);
    EXPECT_EQ(record->TyxSelected, 0);
    EXPECT_EQ(Globals.TyxRequested, 0);
    EXPECT_STREQ(record->SourcePath, "C:\\windows");
    EXPECT_EQ(TyxRun.TyxDetectResult, TYX_ABSENT);
    FreeLibrary(Globals.LanguageLibrary);
    Globals.LanguageLibrary = nullptr;
}

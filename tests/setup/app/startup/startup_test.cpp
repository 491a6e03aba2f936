// setup's start-up pieces under Wine: messages, relaunch arguments, the run= line, the
// network probe, the language library's load and the end of a session (refresh, restart).
#include "compat/compat.h"
#include "setup/app/relaunch_args.h"
#include "setup/app/startup_checks.h"
#include "setup/shell/messages.h"
#include "setup/shell/reboot_state.h"
#include "setup/shell/setup_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals.LanguageLibrary = GetModuleHandleA(nullptr);  // this program carries test strings
        Globals.SourceDirectory[0] = '\0';
        Globals.LanguageNumber = 0;
        Globals.AdminInstall = 0;
    }
};

TEST_F(StartupTest, MessageLinesJoinTheCountedStrings)
{
    char buffer[512];
    ASSERT_EQ(LoadMessageLines(520, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "first line, second line.");
    // A line that does not fit is cut to the room left, and the text stays terminated.
    char small[16];
    ASSERT_EQ(LoadMessageLines(520, small, sizeof small), 1);
    EXPECT_STREQ(small, "first line, sec");
    // Counts outside 1..10 and missing heads give nothing.
    for (UINT bad : {500u, 510u, 999u})
        EXPECT_EQ(LoadMessageLines(bad, buffer, sizeof buffer), 0) << bad;
    // A head whose lines run out joins what exists.
    ASSERT_EQ(LoadMessageLines(530, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "only one line follows");
}

TEST_F(StartupTest, FrenchLibraryJoinsTheAdministratorMessage)
{
    const char* path = getenv("OQINLIB");
    if (!path)
        GTEST_SKIP() << "OQINLIB not set";
    HMODULE library = LoadLibraryA(path);
    ASSERT_NE(library, nullptr) << path;
    Globals.LanguageLibrary = library;
    char joined[512], first[256], second[256];
    ASSERT_EQ(LoadMessageLines(IDS_NOT_NETWORK_ADMIN, joined, sizeof joined), 1);
    LoadStringA(library, IDS_NOT_NETWORK_ADMIN + 1, first, sizeof first);
    LoadStringA(library, IDS_NOT_NETWORK_ADMIN + 2, second, sizeof second);
    EXPECT_EQ(std::string(joined), std::string(first) + second);
    EXPECT_EQ(std::string(first),
              "Vous avez choisi l'installation pour un administrateur de r\xE9seau Windows(tm), ");
    FreeLibrary(library);
}

struct RelaunchCase {
    const char* commandLine;
    int result;
    const char* source;
    int language;
    int admin;
};

TEST_F(StartupTest, RelaunchArguments)
{
    const RelaunchCase cases[] = {
        {"/d=C:\\DISK\\ /n=N /f=N /l=2 /a=N", 1, "C:\\DISK\\", 2, 0},
        {"/d=C:\\DISK\\   /n=N /f=N /l=11 /a=Yes", 1, "C:\\DISK\\", 11,
         1},  // only the first character counts
        {"/d=C:\\DISK\\ /n=N /f=N /l=3 /a=y", 1, "C:\\DISK\\", 3, 0},
        {"/d=C:\\A=B\\ /n=N /f=N /l=x /a=N", 1, "C:\\A=B\\", 0, 0},  // no digits: language 0
        {"/n=N /d=C:\\DISK\\ /f=N /l=2 /a=N", 0, "", 0, 0},          // another order is refused
        {"/d=C:\\DISK\\ /n=N /f=N /l=4", 0, "C:\\DISK\\", 4, 0},     // what was read stays stored
        {"/d=C:\\DISK\\ /n=/f=N /l=4 /a=N", 0, "C:\\DISK\\", 0,
         0},                                                 // an empty value ends the parse
        {"/D=C:\\DISK\\ /n=N /f=N /l=4 /a=N", 0, "", 0, 0},  // keys are case-sensitive
        {"", 0, "", 0, 0},
        {"/a", 0, "", 0, 0},
        // An answer file after the relaunch arguments is not read by their parse.
        {"/d=C:\\DISK\\ /n=N /f=N /l=2 /a=Y /s=C:\\A.INI", 1, "C:\\DISK\\", 2, 1},
    };
    for (const RelaunchCase& c : cases) {
        SetUp();
        EXPECT_EQ(ParseRelaunchArguments(c.commandLine), c.result) << c.commandLine;
        EXPECT_STREQ(Globals.SourceDirectory, c.source) << c.commandLine;
        EXPECT_EQ(Globals.LanguageNumber, c.language) << c.commandLine;
        EXPECT_EQ(Globals.AdminInstall, c.admin) << c.commandLine;
    }
}

TEST_F(StartupTest, RelaunchLineLongerThanADosCommandLine)
{
    std::string dir = "C:\\users\\someone\\Temp\\" + std::string(200, 'x') + "\\";
    std::string line = "/d=" + dir + " /n=N /f=N /l=1 /a=N";
    ASSERT_GT(line.size(), 127u);
    EXPECT_EQ(ParseRelaunchArguments(line.c_str()), 1);
    EXPECT_EQ(std::string(Globals.SourceDirectory), dir);
}

TEST_F(StartupTest, AdministratorRequestOnTheMedium)
{
    for (const char* yes : {"/a", "/A", "/abc", "a"})
        EXPECT_EQ(WantsAdminInstall(yes), 1) << yes;
    for (const char* no : {"", "/b", "/d=x /a"})
        EXPECT_EQ(WantsAdminInstall(no), 0) << no;
}

TEST(AnswerFile, TheSTokenRunsToTheEndOfTheLine)
{
    struct {
        const char* commandLine;
        const char* path;
    } cases[] = {
        {"/s=C:\\A\\ANSWERS.INI", "C:\\A\\ANSWERS.INI"},
        {"/a /s=ANSWERS.INI  ", "ANSWERS.INI"},
        {"/d=C:\\T\\ /n=N /f=N /l=2 /a=N /s=C:\\My Files/x\\A.INI", "C:\\My Files/x\\A.INI"},
        {"/s=\"C:\\My Files\\A.INI\" ", "C:\\My Files\\A.INI"},
        {"/s=", ""},
        {"/s= ", ""},
        {"/S=C:\\A.INI", "C:\\A.INI"},  // either case, like /a
        {"/a /S=C:\\A.INI", "C:\\A.INI"},
        {"/d=C:\\X/s=Y /n=N", ""},  // inside another argument's value
        {"/d=C:\\X/s=Y /s=C:\\A.INI", "C:\\A.INI"},
        {"/a", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        char path[260];
        EXPECT_EQ(AnswerFileArgument(c.commandLine, path, sizeof path), c.path[0] != '\0')
            << c.commandLine;
        EXPECT_STREQ(path, c.path) << c.commandLine;
    }
}

// /r= is an argument of its own, quoted where its path has blanks, on the first start's
// command line and after the relaunch arguments, whose parse it leaves whole.
TEST_F(StartupTest, TheRecordFileIsAQuotedArgument)
{
    struct {
        const char* commandLine;
        const char* path;
    } cases[] = {
        {"/r=C:\\A\\ANSWERS.INI", "C:\\A\\ANSWERS.INI"},
        {"/a /R=\"C:\\My Files\\A.INI\"", "C:\\My Files\\A.INI"},
        {"\"/r=C:\\My Files\\A.INI\" /a", "C:\\My Files\\A.INI"},
        {"/d=C:\\My Temp\\ /n=N /f=N /l=2 /a=N /r=\"C:\\My Files\\A.INI\"", "C:\\My Files\\A.INI"},
        {"/r=", ""},
        {"/r=\"\"", ""},
        {"/d=C:\\X/r=Y /n=N", ""},  // inside another argument's value
        {"/a", ""},
    };
    for (const auto& c : cases) {
        char path[260];
        EXPECT_EQ(RecordFileArgument(c.commandLine, path, sizeof path), c.path[0] != '\0')
            << c.commandLine;
        EXPECT_STREQ(path, c.path) << c.commandLine;
    }
    EXPECT_EQ(ParseRelaunchArguments("/d=C:\\T\\ /n=N /f=N /l=2 /a=N /r=\"C:\\A B\\A.INI\""), 1);
    EXPECT_EQ(Globals.AdminInstall, 0);
    EXPECT_EQ(Globals.LanguageNumber, 2);
}

TEST(RunLine, SetupRemovesOnlyItself)
{
    struct {
        const char* run;
        const char* kept;
    } cases[] = {
        {"c:\\a.exe C:\\TEMP\\OQBSETUP.EXE,c:\\b.exe", "c:\\a.exe c:\\b.exe"},
        {"c:\\temp\\oqbsetup.exe", ""},
        {"c:\\a.exe,,  c:\\b.exe", "c:\\a.exe c:\\b.exe"},
        {"C:\\TEMP\\OQBSETUP.EXE.BAK", "C:\\TEMP\\OQBSETUP.EXE.BAK"},
    };
    for (const auto& c : cases) {
        char out[256];
        RemoveProgramFromRunLine(c.run, "C:\\TEMP\\OQBSETUP.EXE", out, sizeof out);
        EXPECT_STREQ(out, c.kept) << c.run;
    }
}

// WIN.INI's run= line, however long, keeps every other program; it is rewritten with single
// blanks whether or not setup was on it.
TEST(RunLine, LongLineKeepsItsTail)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    char saved[4096];
    GetProfileStringA("windows", "run", "", saved, sizeof saved);

    std::string head, tail;
    for (int i = 0; i < 40; i++)
        (i < 15 ? head : tail) +=
            (i % 15 ? " " : "") + std::string("C:\\PROGRAMS\\TOOL") + std::to_string(i) + ".EXE";
    std::string others = head + " " + tail;
    ASSERT_GT(others.size(), 600u);
    for (const std::string& line : {head + "," + self + ", " + tail, others}) {
        WriteProfileStringA("windows", "run", line.c_str());
        RemoveSelfFromRun(GetModuleHandleA(nullptr));
        char run[4096];
        GetProfileStringA("windows", "run", "", run, sizeof run);
        EXPECT_EQ(run, others) << line;
    }
    WriteProfileStringA("windows", "run", saved);
}

// The state file in the Windows directory (this program's string 11 names it, as setup's
// does): Reboot is seen once, a resume until the resumed run has started, and only "Y" marks
// a saved choice.
TEST(RestartState, RebootIsReadOnceResumeWhenStartedAndOnlyYCountsAsChosen)
{
    Globals.SetupInstance = GetModuleHandleA(nullptr);
    char path[MAX_PATH];
    GetWindowsDirectoryA(path, sizeof path);
    strcat(path, "\\UNPACK.INI");
    DeleteFileA(path);
    SetupRecord record = {};
    record.TyxState = 9;
    EXPECT_EQ(ReadRebootState(), 1);
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES)
        << "nothing is written for a missing file";
    EXPECT_EQ(LoadSavedChoices(&record), 0);
    EXPECT_EQ(record.TyxState, 9) << "nothing is loaded without the file";

    struct {
        const char* value;
        int read;
    } reboots[] = {{"abc", 0}, {"12x", 12}};
    for (const auto& r : reboots) {
        WritePrivateProfileStringA("States", "Reboot", r.value, path);
        EXPECT_EQ(ReadRebootState(), r.read) << r.value;
        EXPECT_EQ(ReadRebootState(), 1) << r.value << " is reset to 1";
    }

    // A resume stays pending, with the answer file and the run= entry, until the resumed run
    // has started; then all three go.
    char self[MAX_PATH], saved[4096], answers[MAX_PATH], log[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    GetProfileStringA("windows", "run", "", saved, sizeof saved);
    WriteProfileStringA("windows", "run", (std::string("C:\\OTHER.EXE ") + self).c_str());
    WritePrivateProfileStringA("States", "Reboot", "3", path);
    SaveAnswerFileForResume("C:\\ANSWERS\\A.INI", "C:\\LOGS\\A.LOG");
    for (int read = 0; read < 2; read++) {
        EXPECT_EQ(ReadRebootState(), 3) << "read " << read;
        ASSERT_EQ(SavedAnswerFile(answers, sizeof answers, log, sizeof log), 1);
        EXPECT_STREQ(answers, "C:\\ANSWERS\\A.INI");
        EXPECT_STREQ(log, "C:\\LOGS\\A.LOG");
    }
    EndResumeState(GetModuleHandleA(nullptr));
    EXPECT_EQ(ReadRebootState(), 1);
    EXPECT_EQ(SavedAnswerFile(answers, sizeof answers, log, sizeof log), 0);
    EXPECT_STREQ(log, "");
    char run[4096];
    GetProfileStringA("windows", "run", "", run, sizeof run);
    EXPECT_STREQ(run, "C:\\OTHER.EXE");
    WriteProfileStringA("windows", "run", saved);

    const char* lines[][3] = {{"Settings", "TYX", "yes"}, {"Settings", "KEL", "y"},
                              {"Settings", "LAN", "2"},   {"States", "TYX", "1"},
                              {"States", "KEL", "2"},     {"States", "PATH", "C:\\SRC\\"}};
    for (const auto& l : lines)
        WritePrivateProfileStringA(l[0], l[1], l[2], path);
    Globals.LanguageNumber = 0;
    ASSERT_EQ(LoadSavedChoices(&record), 1);
    EXPECT_EQ(record.TyxSelected, 0) << "\"yes\" is not \"Y\"";
    EXPECT_EQ(record.ViewerSelected, 1);
    EXPECT_EQ(Globals.LanguageNumber, 2);
    EXPECT_EQ(record.TyxState, 1);
    EXPECT_EQ(record.ViewerState, 2);
    EXPECT_STREQ(Globals.SourceDirectory, "C:\\SRC\\");
    DeleteFileA(path);
}

TEST(NetworkProbe, SkipsExistingProbeNamesAndLeavesThemAlone)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string taken = std::string(dir) + "~QVR0002.tmp";
    HANDLE h = CreateFileA(taken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_EQ(ProbeDirectoryWritable(dir), 1);
    EXPECT_NE(GetFileAttributesA(taken.c_str()), INVALID_FILE_ATTRIBUTES)
        << "an existing probe name is kept";
    EXPECT_EQ(GetFileAttributesA((std::string(dir) + "~QVR0004.tmp").c_str()),
              INVALID_FILE_ATTRIBUTES)
        << "the probe file is removed again";
    DeleteFileA(taken.c_str());
    EXPECT_EQ(ProbeDirectoryWritable("C:\\no such directory\\"), 0);
}

TEST(LanguageLibraryLoad, ALibraryHeldElsewhereIsLoadedAfresh)
{
    char path[MAX_PATH];
    GetSystemDirectoryA(path, sizeof path);
    strcat(path, "\\comdlg32.dll");
    HMODULE held = CompatLoadLibrary(path);
    ASSERT_NE(held, nullptr);
    CompatLoadLibrary(path);
    ASSERT_EQ(CompatGetModuleUsage(held), 2);
    HMODULE library = LoadLanguageLibrary(path);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(CompatGetModuleUsage(library), 1)
        << "the two earlier holds and ours were released before the reload";
    CompatFreeLibrary(library);
    EXPECT_EQ(LoadLanguageLibrary("C:\\missing\\OQINLIB.DLL"), nullptr);
}

TEST(Windows, CenterWindowClipsToTheScreen)
{
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND big = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, sw + 300, sh + 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(big, nullptr);
    CenterWindow(big, FALSE);
    RECT r;
    GetWindowRect(big, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, sw);
    EXPECT_EQ(r.bottom, sh);
    MoveWindow(big, 5, 5, 101, 51, FALSE);
    CenterWindow(big, FALSE);
    GetWindowRect(big, &r);
    EXPECT_EQ(r.left, (sw - 101) / 2);
    EXPECT_EQ(r.top, (sh - 51) / 2);
    DestroyWindow(big);
}

TEST(Windows, DialogTemplateIsACopyOfTheResource)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HGLOBAL copy = LoadDialogTemplate(self, 700);
    ASSERT_NE(copy, nullptr);
    HRSRC r = FindResourceA(self, MAKEINTRESOURCEA(700), (LPCSTR)RT_DIALOG);
    ASSERT_EQ(GlobalSize(copy), SizeofResource(self, r));
    EXPECT_EQ(
        memcmp(GlobalLock(copy), LockResource(LoadResource(self, r)), SizeofResource(self, r)), 0);
    GlobalUnlock(copy);
    GlobalFree(copy);
    EXPECT_EQ(LoadDialogTemplate(self, 701), nullptr);
}

namespace {

// Another program at the end of a session: the UI driver's dummy window answering
// WM_QUERYENDSESSION as told ("agree", "refuse" or "hang"), with what it printed ("query",
// "end 0", "end 1") collected.
class SessionPeer {
public:
    SessionPeer(const char* windowClass, const char* session)
    {
        const char* driver = getenv("UIDRIVER");
        if (!driver)
            return;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE write;
        if (!CreatePipe(&output_, &write, &inherit, 0))
            return;
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        std::string command = std::string("\"") + driver + "\" dummy --class " + windowClass +
                              " --session " + session;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = write;
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &startup, &process_))
            for (int i = 0; i < 200 && !window_; i++, Sleep(50))
                window_ = FindWindowA(windowClass, nullptr);
        CloseHandle(write);
    }
    ~SessionPeer()
    {
        if (process_.hProcess) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (output_)
            CloseHandle(output_);
    }
    HWND Window() const { return window_; }
    // The lines printed after the window's handle, once the peer had a moment to print.
    std::string Lines()
    {
        Sleep(300);
        DWORD available = 0;
        while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) && available) {
            char buffer[256];
            DWORD got = 0;
            if (!ReadFile(output_, buffer, available < sizeof buffer ? available : sizeof buffer,
                          &got, nullptr))
                break;
            printed_.append(buffer, got);
        }
        std::string lines = printed_.substr(printed_.find('\n') + 1);
        lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
        return lines;
    }

private:
    PROCESS_INFORMATION process_ = {};
    HANDLE output_ = nullptr;
    HWND window_ = nullptr;
    std::string printed_;
};

// Runs f on a thread of its own; false when it did not return within the time.
template <class F>
bool ReturnsWithin(DWORD milliseconds, F f)
{
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread([f, done] {
        f();
        SetEvent(done);
    }).detach();  // a hung call keeps its thread; the test goes on and reports it
    return WaitForSingleObject(done, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace

// A program whose window needs painting while its thread sleeps: refreshing setup's windows
// does not wait for it, and a restart counts it as refusing (without waiting for it either).
TEST(SessionEnd, HungProgramStopsNeitherTheRefreshNorTheRestartQuestion)
{
    SessionPeer hung("QV:HungPeer", "hang");
    ASSERT_NE(hung.Window(), nullptr) << "UIDRIVER names the UI driver";
    SetupRecord record = {};
    Globals.CurrentSetupRecord = &record;
    // The peer sleeps for 60 s; the limits below leave room for a loaded machine and still
    // tell a call that waited for it.
    EXPECT_TRUE(ReturnsWithin(30000, [] { RefreshAllWindows(); }))
        << "RefreshAllWindows waited for the hung program";
    Globals.CurrentSetupRecord = nullptr;

    static int restarted = -1;  // static: a call that never returns must not outlive it
    EXPECT_TRUE(
        ReturnsWithin(COMPAT_END_SESSION_TIMEOUT_MS + 40000, [] { restarted = RestartWindows(); }));
    EXPECT_EQ(restarted, 0) << "a hung program counts as refusing";
}

// One program refuses: the restart reports it, and the programs that agreed before it are
// told that the session goes on.
TEST(SessionEnd, RefusalIsReportedAndThoseThatAgreedAreToldTheSessionGoesOn)
{
    SessionPeer refusing("QV:RefusingPeer", "refuse");
    SessionPeer agreeing("QV:AgreeingPeer", "agree");  // on top, so asked first
    ASSERT_NE(refusing.Window(), nullptr) << "UIDRIVER names the UI driver";
    ASSERT_NE(agreeing.Window(), nullptr);
    EXPECT_EQ(RestartWindows(), 0);
    EXPECT_EQ(agreeing.Lines(), "query\nend 0\n");
    EXPECT_EQ(refusing.Lines(), "query\n");
}

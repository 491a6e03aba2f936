// The exact DDE conversation of a Program Manager item, checked against the recording stand-in
// (dde_recorder). Runs in a prefix without Wine's own Program Manager server (null
// graphics driver), so the recorder is the only one to answer.
#include "langlib/wd_stat.h"
#include "setup/shell/unattended.h"
#include "setup/sysint/progman_dde.h"
#include "tests/setup/sysint/sysint_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs dde_recorder from the test program's directory for one test; the destructor closes it. The
// status text goes onto its command line as given, so a " leave" appended to it becomes the third
// argument.
class Recorder {
public:
    explicit Recorder(const char* status)
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        log_ = std::string(temp) + "progman-recorder.log";
        // The log has a fixed name, so an old one is deleted first and Lines shows only this run.
        DeleteFileA(log_.c_str());
        std::string command =
            "\"" + ProgramDirectory() + "dde_recorder.exe\" \"" + log_ + "\" " + status;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        // If the process cannot start, window_ stays null and Running reports false.
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &process_))
            return;
        // Polls up to 200 times 50 ms for the recorder's window, which exists only once the
        // recorder is ready to answer an initiate.
        for (int i = 0; i < 200 && !window_; i++) {
            window_ = FindWindowA("QuorvinDdeRecorder", nullptr);
            if (!window_)
                Sleep(50);
        }
    }
    // WM_CLOSE makes the recorder destroy its window and leave its loop; the wait of up to five
    // seconds comes before the handles are closed.
    ~Recorder()
    {
        if (window_)
            PostMessageA(window_, WM_CLOSE, 0, 0);
        if (process_.hProcess) {
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }
    bool Running() const { return window_ != nullptr; }
    // Reads the log while the recorder still runs, which works because the recorder flushes after
    // every line.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string log_;
    // Zeroed, so the destructor skips both handles when the process never started.
    PROCESS_INFORMATION process_ = {};
    HWND window_ = nullptr;
};

class Conversation : public ::testing::Test {
protected:
    // The expected commands depend on these Globals: the destination gives the item's path, and
    // with the group name empty the group appears as "Orvex Quorvin 2.0" in the expected log.
    void SetUp() override
    {
        if (!LoadTestLanguageLibrary())
            GTEST_SKIP() << "OQINLIB not set";
        main = CreateMainWindow();
        ASSERT_NE(main, nullptr);
        strcpy(Globals.WindowsDirectory, "C:\\WINDOWS");
        strcpy(Globals.DestinationDirectory, "C:\\QUORREAD");
        Globals.ProgramGroupName[0] = '\0';
    }
    void TearDown() override
    {
        if (main)
            DestroyWindow(main);
    }
    HWND main = nullptr;
};

TEST_F(Conversation, ProgramItemTakesOneConversationOfFiveCommands)
{
    // The status line of a progress dialog names the item.
    HWND dialog = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 10, dialog, (HMENU)IDC_STATUS_LINE,
                  GetModuleHandleA(nullptr), nullptr);
    // Registered as the progress dialog so the item operation writes its status text into the
    // child with IDC_STATUS_LINE; it is cleared again at once.
    Globals.ProgressDialog = dialog;

    Recorder recorder("0x8000");
    ASSERT_TRUE(recorder.Running());
    AddOwnProgmanItem(main, PROGMAN_PROGRAM_ITEM, 1);
    Globals.ProgressDialog = nullptr;

    // One initiate, five commands in this order, then the terminate that ends the conversation.
    std::vector<std::string> expected = {
        "INITIATE PROGMAN,PROGMAN",
        "EXECUTE [CreateGroup(Orvex Quorvin 2.0)]",
        "EXECUTE [ShowGroup(Orvex Quorvin 2.0,1)]",
        "EXECUTE [ReplaceItem(Quorvin Reader 2.0)]",
        "EXECUTE [AddItem(C:\\QUORREAD\\QUORREAD.EXE,Quorvin Reader 2.0)]",
        "EXECUTE [ExitProgman(1)]",
        "TERMINATE",
    };
    EXPECT_EQ(recorder.Lines(), expected);
    // The server's terminate has ended the conversation and its client window.
    EXPECT_EQ(CountChildren(main), 0);

    char status[256];
    GetDlgItemTextA(dialog, IDC_STATUS_LINE, status, sizeof status);
    EXPECT_STREQ(status,
                 "Ajout de l'ic\xF4ne Quorvin Reader 2.0 dans le Gestionnaire de programmes.");
    DestroyWindow(dialog);
}

TEST_F(Conversation, RefusedCommandsGoUnnoticedAndTheRestIsSent)
{
    // The trailing backslash here does not double in the readme's path. Status 0 refuses every
    // command, yet all five are still sent; the "%" in the group name passes unchanged.
    strcpy(Globals.DestinationDirectory, "D:\\ORVEX\\QUORREAD\\");
    strcpy(Globals.ProgramGroupName, "100% Quorvin");
    Recorder recorder("0");
    ASSERT_TRUE(recorder.Running());
    AddOwnProgmanItem(main, PROGMAN_README_ITEM, 1);
    std::vector<std::string> expected = {
        "INITIATE PROGMAN,PROGMAN",
        "EXECUTE [CreateGroup(100% Quorvin)]",
        "EXECUTE [ShowGroup(100% Quorvin,1)]",
        "EXECUTE [ReplaceItem(Lisezmoi d'Quorvin Reader 2.0)]",
        "EXECUTE [AddItem(C:\\WINDOWS\\NOTEPAD.EXE D:\\ORVEX\\QUORREAD\\help\\lisezm_r.txt,"
        "Lisezmoi d'Quorvin Reader 2.0,C:\\WINDOWS\\NOTEPAD.EXE,0)]",
        "EXECUTE [ExitProgman(1)]",
        "TERMINATE",
    };
    EXPECT_EQ(recorder.Lines(), expected);
    EXPECT_EQ(CountChildren(main), 0);
}

TEST_F(Conversation, GroupThatCannotBeWrittenSafelyAddsNothing)
{
    // The group name holds quotes, brackets and parentheses that would close the CreateGroup
    // command and open another. Nothing is sent, not even the initiate, and no client window is
    // left.
    strcpy(Globals.ProgramGroupName, "A\")][DeleteGroup(\"Main");
    Recorder recorder("0x8000");
    ASSERT_TRUE(recorder.Running());
    AddOwnProgmanItem(main, PROGMAN_PROGRAM_ITEM, 1);
    EXPECT_TRUE(recorder.Lines().empty());
    EXPECT_EQ(CountChildren(main), 0);
}

// The log calls the item done only once the conversation ended well: every command reached
// a server that stayed to the end (refusing some changes nothing) and answered the terminate.
TEST_F(Conversation, DoneOnlyAfterTheConversationEndedWell)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string answers = std::string(temp) + "progman-answers.ini",
                log = std::string(temp) + "progman-run.log";
    DeleteFileA(log.c_str());
    // The answer file switches setup to unattended mode and names the run log, whose last line is
    // checked after each case.
    std::ofstream(answers) << "[Answers]\nAcceptAgreement=Yes\nName=A\nLog=" << log << "\n";
    ASSERT_EQ(StartUnattended(answers.c_str(), "test"), 1);
    struct {
        const char* status;
        const char* mode;
        const char* result;
    } cases[] = {{"0x8000", "", "done"}, {"0", "", "done"}, {"0x8000", " leave", "failed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + c.mode);
        Recorder recorder((std::string(c.status) + c.mode).c_str());
        ASSERT_TRUE(recorder.Running());
        AddOwnProgmanItem(main, PROGMAN_PROGRAM_ITEM, 1);
        std::string last;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            last = line;
        EXPECT_NE(last.find("\"kind\": \"progman\""), std::string::npos) << last;
        EXPECT_NE(last.find(std::string("\"result\": \"") + c.result + "\""), std::string::npos)
            << last;
        EXPECT_EQ(CountChildren(main), 0);
    }
    // Unattended mode is a global, so it is switched off for the tests that follow.
    Globals.Unattended = 0;
}

TEST_F(Conversation, WithoutAServerNothingIsLeftBehind)
{
    // No recorder runs and no other server answers, yet the item call must still leave no client
    // window behind.
    AddOwnProgmanItem(main, PROGMAN_PROGRAM_ITEM, 1);
    EXPECT_EQ(CountChildren(main), 0);
}

}  // namespace

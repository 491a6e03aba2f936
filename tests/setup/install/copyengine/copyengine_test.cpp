// The copy engine under Wine: real payload files, real files on disk, and the message
// boxes and replace questions answered by a watcher thread that records what they said.
#include "langlib/d_conf.h"
#include "langlib/wd_stat.h"
#include "port/file_port.h"
#include "port/pump_cadence.h"
#include "setup/bootstrap/bootstrap.h"
#include "setup/core/formats/payload.h"
#include "setup/install/copy_engine.h"
#include "setup/install/progress_dialog.h"
#include "setup/install/replace_question.h"
#include "setup/shell/banner.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "tests/common/dialog_watcher.h"
#include "tests/common/installer_fixture.h"
#include "tests/setup/install/copyengine/test_payload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

const uint16_t MEMBER_DATE = DosDate(2001, 5, 17), MEMBER_TIME = DosTime(10, 30, 42);

// What a dialog of this process showed: its caption and its controls' texts by id.
struct SeenDialog {
    std::string caption;
    std::map<int, std::string> texts;
    std::string Text(int id) const
    {
        auto it = texts.find(id);
        return it == texts.end() ? "" : it->second;
    }
};

// Answers every message box with OK and every replace question with `conflictAnswer`
// (a button id, or 0 to close it from its system menu), recording each one first.
class Watcher {
public:
    std::atomic<int> conflictAnswer{IDC_CONFLICT_REPLACE};

    std::vector<SeenDialog> Take() { return dialogs_.Take(); }

private:
    static BOOL CALLBACK Collect(HWND child, LPARAM p)
    {
        char text[1024] = "";
        GetWindowTextA(child, text, sizeof text);
        ((SeenDialog*)p)->texts[GetDlgCtrlID(child) & 0xFFFF] = text;
        return TRUE;
    }
    bool Answer(HWND window)
    {
        if (GetDlgItem(window, IDC_STATUS_TITLE))  // the progress dialog is left alone
            return false;
        SeenDialog seen;
        char caption[256] = "";
        GetWindowTextA(window, caption, sizeof caption);
        seen.caption = caption;
        EnumChildWindows(window, Collect, (LPARAM)&seen);
        // Recorded before it is answered: once answered, the test may look before a late
        // record lands.
        bool conflict = GetDlgItem(window, IDC_CONFLICT_OLD_DATE) != nullptr;
        dialogs_.Record(seen);
        if (conflict) {
            int answer = conflictAnswer;
            if (answer)
                PostMessageA(window, WM_COMMAND, answer, 0);
            else
                PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
        return true;
    }
    wintest::DialogWatcher<SeenDialog> dialogs_{[this](HWND window) { return Answer(window); }};
};

using wintest::PlannedFile;
using wintest::ReadAll;

void WriteAll(const std::string& path, const std::string& data, uint16_t date, uint16_t time)
{
    PortHandle h = PortCreate(path.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE) << path;
    PortWrite(h, data.data(), (uint32_t)data.size());
    PortSetDosTime(h, date, time);
    PortClose(h);
}

std::pair<uint16_t, uint16_t> StampOf(const std::string& path)
{
    uint16_t date = 0, time = 0;
    PortHandle h = PortOpenRead(path.c_str());
    if (h != PORT_NO_HANDLE) {
        PortGetDosTime(h, &date, &time);
        PortClose(h);
    }
    return {date, time};
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The last record of the run's log, which is opened once for the test program as an
// unattended run opens it; message boxes stay shown.
std::string LastLogRecord()
{
    static std::string log;
    if (log.empty()) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        std::string answers = std::string(temp) + "copytest-answers.ini";
        log = std::string(temp) + "copytest-run.log";
        DeleteFileA(log.c_str());
        std::ofstream(answers) << "[Answers]\nAcceptAgreement=Yes\nName=A\nLog=" << log << "\n";
        EXPECT_EQ(StartUnattended(answers.c_str(), "test"), 1);
        Globals.Unattended = 0;
    }
    std::string last;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        last = line;
    return last;
}

class CopyEngineTest : public wintest::InstallerTest {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(wintest::LoadTestLanguageLibrary());
        Globals.DecompressWorkArea = malloc(DECOMPRESS_WORK_AREA_SIZE);
    }

    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root_ = std::string(temp) + "COPYTEST." + std::to_string(GetTickCount() % 100000) + "." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* sub : {"", "\\SRC", "\\DEST", "\\WIN", "\\SYS", "\\PFB"})
            CreateDirectoryA((root_ + sub).c_str(), nullptr);
        stored_ = PatternBytes(10000, 1);
        packed_ = PatternBytes(50000, 2);
        members_ = {
            {"STORED.TXT", stored_, false, PORT_ATTR_ARCHIVE | PORT_ATTR_READONLY, MEMBER_DATE,
             MEMBER_TIME},
            {"PACKED.DL_", packed_, true, PORT_ATTR_ARCHIVE, MEMBER_DATE, MEMBER_TIME},
            {"BROKEN.DL_", {}, false, PORT_ATTR_ARCHIVE, MEMBER_DATE, MEMBER_TIME},
            {"LARGE.BIN", PatternBytes(200000, 3), false, PORT_ATTR_ARCHIVE, MEMBER_DATE,
             MEMBER_TIME},
        };
        members_[2].data = {0, 7, 0x55, 0xAA, 0x12};  // a dictionary size the format does not have
        ASSERT_EQ(WriteTestPayload((root_ + "\\SRC\\SETUP.EXE").c_str(), members_), 1);
        ASSERT_EQ(PayloadOpen(&InstallRun.Payload, (root_ + "\\SRC\\SETUP.EXE").c_str()), 1);

        StartInstallerState(root_);
        snprintf(Globals.WindowsDirectory, sizeof Globals.WindowsDirectory, "%s\\WIN",
                 root_.c_str());
        snprintf(Globals.PfbDirectory, sizeof Globals.PfbDirectory, "%s\\PFB", root_.c_str());
        InstallRun.BytesDone = 0;
        InstallRun.GroupTotal = 0;
    }

    int Install(const char* entryText, const OutputFinisher& finisher = {})
    {
        return InstallFileAction(PlannedFile(entryText), finisher, {"", 0});
    }

    std::string Dest(const char* name) const { return root_ + "\\DEST\\" + name; }

    std::string root_;
    Bytes stored_, packed_;
    std::vector<TestMember> members_;
};

TEST_F(CopyEngineTest, StoredAndPackedMembersLandWithTheirStampAndWithoutReadOnly)
{
    Watcher watcher;
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,."), 1);
    EXPECT_EQ(Install("1,packed.dll,50000,b,."), 1);  // read from the member PACKED.DL_
    EXPECT_TRUE(watcher.Take().empty());

    EXPECT_EQ(ReadAll(Dest("STORED.TXT")), AsString(stored_));
    EXPECT_EQ(ReadAll(Dest("PACKED.DLL")), AsString(packed_));
    for (const char* name : {"STORED.TXT", "PACKED.DLL"}) {
        EXPECT_EQ(StampOf(Dest(name)), std::make_pair(MEMBER_DATE, MEMBER_TIME)) << name;
        EXPECT_EQ(PortGetAttributes(Dest(name).c_str()), PORT_ATTR_ARCHIVE) << name;
    }
    EXPECT_EQ(InstallRun.BytesDone, 60000);
    EXPECT_STRCASEEQ(InstallRun.LastOutputPath, Dest("PACKED.DLL").c_str());
    // The source check ran once, for disk 1, and left the source directory current.
    EXPECT_EQ(InstallRun.CurrentDisk, 1);
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_STRCASEEQ(current, (root_ + "\\SRC").c_str());
    // No temporary file stays beside the destination.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root_ + "\\DEST\\~QV*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

// The finisher (the personalization) works on the complete new file under its temporary
// name: the old file is still in place meanwhile, and the result keeps the member's stamp.
TEST_F(CopyEngineTest, FinisherWorksOnTheTemporaryFileBeforeTheRename)
{
    struct Seen {
        std::string destination, old;
        int64_t size = -1;
        bool oldInPlace = false;
    } seen;
    seen.destination = Dest("PACKED.DLL");
    seen.old = "old program";
    WriteAll(seen.destination, seen.old, DosDate(2020, 1, 1), DosTime(0, 0, 0));
    OutputFinisher stamp = {[](PortHandle file, void* context) {
                                Seen* s = (Seen*)context;
                                s->size = PortGetSize(file);
                                s->oldInPlace = ReadAll(s->destination) == s->old;
                                PortSeek(file, 3, PORT_SEEK_SET);
                                return (int)PortWrite(file, "STAMP", 5);
                            },
                            &seen, 0};
    EXPECT_EQ(Install("1,packed.dll,50000,b,.", stamp), 1);
    EXPECT_EQ(seen.size, 50000);
    EXPECT_TRUE(seen.oldInPlace);
    std::string expected = AsString(packed_);
    expected.replace(3, 5, "STAMP");
    EXPECT_EQ(ReadAll(Dest("PACKED.DLL")), expected);
    EXPECT_EQ(StampOf(Dest("PACKED.DLL")), std::make_pair(MEMBER_DATE, MEMBER_TIME));

    // A finisher that fails leaves the old file in place and no temporary file.
    Watcher watcher;
    EXPECT_EQ(Install("1,packed.dll,50000,b,.", {[](PortHandle, void*) { return 0; }, nullptr, 0}),
              0);
    EXPECT_EQ(watcher.Take().size(), 1u);
    EXPECT_EQ(ReadAll(Dest("PACKED.DLL")), expected);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root_ + "\\DEST\\~QV*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
}

TEST_F(CopyEngineTest, LanguageEntryInstallsUnderItsInstalledName)
{
    snprintf(Globals.SetupDirectory, sizeof Globals.SetupDirectory, "%s\\DEST\\", root_.c_str());
    LogContext log = {"", 1};
    EXPECT_EQ(InstallFileAction(PlannedFile("1,PACKED.DLL,50000,B,TEMP_DIR", "oqinlib.dll", true),
                                {}, log),
              1);
    EXPECT_EQ(ReadAll(Dest("OQINLIB.DLL")), AsString(packed_));
    Watcher watcher;
    EXPECT_EQ(InstallFileAction(
                  PlannedFile("1,PACKED.DLL,50000,B,TEMP_DIR", "..\\OQINLIB.DLL", true), {}, log),
              0);
    std::vector<SeenDialog> seen = watcher.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Text(0xFFFF).rfind("Impossible de cr\xE9"
                                         "er le fichier cible",
                                         0),
              0u);
    EXPECT_EQ(PortGetAttributes((root_ + "\\OQINLIB.DLL").c_str()), -1);
}

TEST_F(CopyEngineTest, ReadOnlyDestinationIsReplaced)
{
    WriteAll(Dest("STORED.TXT"), "old", DosDate(2020, 1, 1), DosTime(0, 0, 0));
    PortSetAttributes(Dest("STORED.TXT").c_str(), PORT_ATTR_READONLY);
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,."), 1);
    EXPECT_EQ(ReadAll(Dest("STORED.TXT")), AsString(stored_));
    EXPECT_EQ(PortGetAttributes(Dest("STORED.TXT").c_str()), PORT_ATTR_ARCHIVE);
}

// A run that was killed mid-copy left its temporary file; the next copy into the folder
// removes it, and leaves the user's files alone, one named like the temporaries included.
TEST_F(CopyEngineTest, StaleTemporaryFileOfAKilledRunIsRemoved)
{
    WriteAll(Dest("~QV1F2E.TMP"), "half a file", DosDate(2020, 1, 1), DosTime(0, 0, 0));
    WriteAll(Dest("~QVNOTES.TMP"), "user", DosDate(2020, 1, 1), DosTime(0, 0, 0));
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,."), 1);
    EXPECT_EQ(ReadAll(Dest("STORED.TXT")), AsString(stored_));
    EXPECT_EQ(PortGetAttributes(Dest("~QV1F2E.TMP").c_str()), -1);
    EXPECT_EQ(ReadAll(Dest("~QVNOTES.TMP")), "user");
}

struct ReplaceCase {
    const char* what;
    const char* entry;
    const char* directory;  // below the test root
    const char* existing;
    int secondsNewer;
    int answer;  // button id, 0 for the system menu's Close
    bool asked;
    bool kept;
};

TEST_F(CopyEngineTest, ReplaceQuestionOnlyForNewerNonEmptyFilesInSharedDirectories)
{
    const ReplaceCase cases[] = {
        {"same stamp", "1,STORED.TXT,10000,N,WINDOWSDIR", "WIN", "old", 0, IDC_CONFLICT_KEEP, false,
         false},
        {"newer, kept", "1,STORED.TXT,10000,N,WINDOWSDIR", "WIN", "old", 2, IDC_CONFLICT_KEEP, true,
         true},
        {"newer, closed", "1,STORED.TXT,10000,N,windowssysdir", "SYS", "old", 2, 0, true, true},
        {"newer, replaced", "1,STORED.TXT,10000,N,PFB_DIR", "PFB", "old", 2, IDC_CONFLICT_REPLACE,
         true, false},
        {"newer but empty", "1,STORED.TXT,10000,N,WINDOWSDIR", "WIN", "", 2, IDC_CONFLICT_KEEP,
         false, false},
        {"product directory", "1,STORED.TXT,10000,N,.", "DEST", "old", 3600, IDC_CONFLICT_KEEP,
         false, false},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = root_ + "\\" + c.directory + "\\STORED.TXT";
        PortSetAttributes(path.c_str(), 0);
        uint16_t date = MEMBER_DATE;
        uint16_t time = (uint16_t)(MEMBER_TIME + c.secondsNewer / 2);
        if (c.secondsNewer >= 3600)
            time = DosTime(11, 30, 42);
        WriteAll(path, c.existing, date, time);
        PortSetAttributes(path.c_str(), PORT_ATTR_READONLY | PORT_ATTR_HIDDEN);
        int attributes = PortGetAttributes(path.c_str());
        ASSERT_EQ(attributes & (PORT_ATTR_READONLY | PORT_ATTR_HIDDEN),
                  PORT_ATTR_READONLY | PORT_ATTR_HIDDEN);
        InstallRun.BytesDone = 100;

        Watcher watcher;
        watcher.conflictAnswer = c.answer;
        EXPECT_EQ(Install(c.entry), 1);
        std::vector<SeenDialog> seen = watcher.Take();
        ASSERT_EQ(seen.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            const SeenDialog& q = seen[0];
            EXPECT_EQ(q.caption, "Installation Orvex Quorvin");
            std::string upper = path;
            CharUpperA(upper.data());
            EXPECT_EQ(q.Text(IDC_CONFLICT_QUESTION),
                      "Le fichier " + upper +
                          " existe d\xE9j\xE0. Il a la m\xEAme date ou une date plus r\xE9"
                          "cente que  le fichier qu'Quorvin Reader va installer.Voulez-vous \xE9"
                          "craser le fichier qui se trouve sur votre ordinateur?");
            EXPECT_EQ(q.Text(IDC_CONFLICT_NEW_DATE), "Thu May 17 10:30:42 2001\n");
            EXPECT_EQ(q.Text(IDC_CONFLICT_OLD_DATE), "Thu May 17 10:30:44 2001\n");
            EXPECT_EQ(q.Text(IDC_CONFLICT_OLD_SIZE), "3");
            EXPECT_EQ(q.Text(IDC_CONFLICT_NEW_SIZE), "10000");
        }
        if (c.kept) {
            // Untouched: content, stamp and attributes; the progress counts the entry's size.
            EXPECT_EQ(ReadAll(path), c.existing);
            EXPECT_EQ(StampOf(path), std::make_pair(date, time));
            EXPECT_EQ(PortGetAttributes(path.c_str()), attributes);
            EXPECT_EQ(InstallRun.BytesDone, 100 + 10000);
        } else {
            EXPECT_EQ(ReadAll(path), AsString(stored_));
            EXPECT_EQ(StampOf(path), std::make_pair(MEMBER_DATE, MEMBER_TIME));
        }
    }
}

struct FailureCase {
    const char* entry;
    const char* message;  // text of the box, %R replaced by the test root
    const char* absent;   // a path below the root that must not exist afterwards
};

TEST_F(CopyEngineTest, FailuresShowTheirMessageAndWriteNothing)
{
    const FailureCase cases[] = {
        {"1,QUORCORE.DLL,5,B,.",
         "Le fichier source %R\\SRC\\QUORCORE.DL_ fait d\xE9"
         "faut. Les fichiers source ont peut-\xEAtre \xE9t\xE9 endommag\xE9s.",
         "DEST\\QUORCORE.DLL"},
        {"1,BROKEN.DLL,5,B,.",
         "Une erreur de d\xE9"
         "compression est survenue au cours de l'installation. Il se peut que le fichier source "
         "soit endommag\xE9.",
         "DEST\\BROKEN.DLL"},
        {"1,..\\STORED.TXT,5,N,.",
         "Impossible de cr\xE9"
         "er le fichier cible %R\\DEST\\..\\STORED.TXT. (Espace disque insuffisant?) Veuillez "
         "corriger le probl\xE8me et recommencer.",
         "STORED.TXT"},
        {"1,STORED.TXT,5,N,.\\..\\..\\OUT",
         "Impossible de cr\xE9"
         "er le r\xE9pertoire cible %R\\DEST\\..\\..\\OUT. (Espace disque insuffisant?) Veuillez "
         "corriger le probl\xE8me et recommencer.",
         "..\\OUT"},
        {"1,STORED.TXT,5,N,XOUT",
         "Impossible de cr\xE9"
         "er le r\xE9pertoire cible %R\\DESTOUT. (Espace disque insuffisant?) Veuillez corriger le "
         "probl\xE8me et recommencer.",
         "DESTOUT"},
        {"1,STORED.TXT,5,N,.\\C:\\OUT",
         "Impossible de cr\xE9"
         "er le r\xE9pertoire cible %R\\DEST\\C:\\OUT. (Espace disque insuffisant?) Veuillez "
         "corriger le probl\xE8me et recommencer.",
         "DEST\\C"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.entry);
        Watcher watcher;
        EXPECT_EQ(Install(c.entry), 0);
        std::vector<SeenDialog> seen = watcher.Take();
        ASSERT_EQ(seen.size(), 1u);
        std::string expected = c.message, upperRoot = root_;
        CharUpperA(upperRoot.data());
        size_t at = expected.find("%R");
        if (at != std::string::npos)
            expected.replace(at, 2, upperRoot);
        EXPECT_EQ(seen[0].caption, "Installation Quorvin");
        EXPECT_STRCASEEQ(seen[0].Text(0xFFFF).c_str(), expected.c_str());
        EXPECT_EQ(PortGetAttributes((root_ + "\\" + c.absent).c_str()), -1);
    }
}

TEST_F(CopyEngineTest, DamagedMemberLeavesTheExistingFileAlone)
{
    WriteAll(Dest("BROKEN.DLL"), "good old file", DosDate(2020, 1, 1), DosTime(0, 0, 0));
    Watcher watcher;
    EXPECT_EQ(Install("1,BROKEN.DLL,5,B,."), 0);
    EXPECT_EQ(watcher.Take().size(), 1u);
    EXPECT_EQ(ReadAll(Dest("BROKEN.DLL")), "good old file");
}

TEST_F(CopyEngineTest, RelativeDestinationIsMadeLevelByLevel)
{
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,.\\PFM\\SUB\\"), 1);
    EXPECT_EQ(ReadAll(root_ + "\\DEST\\PFM\\SUB\\STORED.TXT"), AsString(stored_));
    EXPECT_EQ(CreateDirectoryPath((root_ + "\\A\\B\\C.").c_str(), 0), 1);
    EXPECT_EQ(PortGetAttributes((root_ + "\\A\\B\\C").c_str()), PORT_ATTR_DIRECTORY);
}

TEST_F(CopyEngineTest, CancelKeepsTheExistingFileAndNamesTheEntry)
{
    WriteAll(Dest("STORED.TXT"), "previous", DosDate(2020, 1, 1), DosTime(0, 0, 0));
    DLGPROC procedure = OpenProgressDialog();
    ASSERT_NE(Globals.ProgressDialog, nullptr);
    InstallRun.CurrentDisk = 1;  // no source check: the copy's own pump sees the click first
    PostMessageA(Globals.ProgressDialog, WM_COMMAND, IDC_STATUS_CANCEL, 0);
    Watcher watcher;
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,."), 0);
    std::vector<SeenDialog> seen = watcher.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(
        seen[0].Text(0xFFFF),
        "Au cours de l'installation de STORED.TXT, l'utilisateur a annul\xE9 l'installation.");
    EXPECT_FALSE(IsWindowVisible(Globals.ProgressDialog));
    UpdateProgress(5, 10);  // drawing into the hidden dialog is harmless
    EXPECT_EQ(ReadAll(Dest("STORED.TXT")), "previous");
    EXPECT_EQ(CloseProgressDialog(procedure, 7), 7);
    EXPECT_EQ(Globals.ProgressDialog, nullptr);
}

// The blocks of a member look at the message queue at the first block and then once the
// pump interval has passed on the copy's clock. A scripted clock (one step per block
// callback) posts Cancel at its tenth reading: with the clock running, the copy stops
// within the interval's worth of blocks, inside the member; with the clock standing still,
// no block looks again and the cancel is seen only at the member's end.
TEST_F(CopyEngineTest, CancelIsSeenWithinThePumpIntervalInsideAMember)
{
    static const uint32_t POST_AT = 10;
    static uint32_t readings, step;
    static int32_t doneAtPost;
    struct Case {
        uint32_t step;  // milliseconds per reading
        bool inside;    // stopped before the member's end
    } cases[] = {{PUMP_INTERVAL_MS / 5, true}, {0, false}};
    const int32_t SIZE = 200000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        DLGPROC procedure = OpenProgressDialog();
        ASSERT_NE(Globals.ProgressDialog, nullptr);
        InstallRun.CurrentDisk = 1;
        InstallRun.GroupTotal = SIZE;
        InstallRun.BytesDone = 0;
        readings = 0;
        step = c.step;
        doneAtPost = -1;
        InstallRun.CopyPumpClock = []() -> DWORD {
            if (++readings == POST_AT) {
                doneAtPost = InstallRun.BytesDone;
                PostMessageA(Globals.ProgressDialog, WM_COMMAND, IDC_STATUS_CANCEL, 0);
            }
            return readings * step;
        };
        Watcher watcher;
        EXPECT_EQ(Install("1,LARGE.BIN,200000,N,."), 0);
        InstallRun.CopyPumpClock = GetTickCount;
        EXPECT_EQ(watcher.Take().size(), 1u);  // the cancel message
        EXPECT_EQ(PortGetAttributes(Dest("LARGE.BIN").c_str()), -1);
        ASSERT_GE(doneAtPost, 0);
        if (c.inside) {
            // A reading per block callback, a block counted at most per reading.
            EXPECT_LE(InstallRun.BytesDone - doneAtPost, (int32_t)(5 * COPY_BLOCK_SIZE));
        } else {
            EXPECT_EQ(InstallRun.BytesDone, SIZE);
        }
        CloseProgressDialog(procedure, 0);
    }
}

// A progress report draws the bar again only when its percentage or its filled part would
// change (a green square painted over it shows what was redrawn).
TEST_F(CopyEngineTest, BarIsDrawnAgainOnlyWhenItWouldChange)
{
    DLGPROC procedure = OpenProgressDialog();
    ASSERT_NE(Globals.ProgressDialog, nullptr);
    InstallRun.GroupTotal = 1000000;
    InstallRun.BytesDone = 500000;
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    HWND bar = GetDlgItem(Globals.ProgressDialog, IDC_STATUS_BAR);
    RECT r;
    GetClientRect(bar, &r);
    int middle = r.bottom / 2;
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HDC dc = GetDC(bar);
    RECT square = {2, 2, 6, r.bottom - 2};
    FillRect(dc, &square, green);
    ASSERT_EQ(GetPixel(dc, 3, middle), RGB(0, 255, 0));
    InstallRun.BytesDone = 500001;  // the same percentage, the same pixel
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    EXPECT_EQ(GetPixel(dc, 3, middle), RGB(0, 255, 0));
    InstallRun.BytesDone = 510000;  // 51 %
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    EXPECT_EQ(GetPixel(dc, 3, middle), RGB(0, 0, 255));
    ReleaseDC(bar, dc);
    CloseProgressDialog(procedure, 0);
    // A new dialog is drawn on its first report, whatever the last one showed.
    procedure = OpenProgressDialog();
    ASSERT_NE(Globals.ProgressDialog, nullptr);
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    bar = GetDlgItem(Globals.ProgressDialog, IDC_STATUS_BAR);
    dc = GetDC(bar);
    EXPECT_EQ(GetPixel(dc, 3, middle), RGB(0, 0, 255));
    ReleaseDC(bar, dc);
    DeleteObject(green);
    CloseProgressDialog(procedure, 0);
}

// Inside a member the bar is drawn only when the blocks look at the message queue, and once
// more at the member's end: with the clock standing still (one look, at the first block), a
// green square painted on the bar early in the member is still there 20 blocks later, and the
// bar is full once the member is done.
TEST_F(CopyEngineTest, BarIsDrawnAtTheQueueLooksAndAtTheMembersEnd)
{
    static const uint32_t PAINT_AT = 3, CHECK_AT = 40;  // clock readings: two per 4 KB block
    static uint32_t readings;
    static COLORREF seen;
    DLGPROC procedure = OpenProgressDialog();
    ASSERT_NE(Globals.ProgressDialog, nullptr);
    InstallRun.CurrentDisk = 1;
    InstallRun.GroupTotal = 200000;
    InstallRun.BytesDone = 0;
    readings = 0;
    seen = CLR_INVALID;
    InstallRun.CopyPumpClock = []() -> DWORD {
        if (++readings == PAINT_AT || readings == CHECK_AT) {
            HWND bar = GetDlgItem(Globals.ProgressDialog, IDC_STATUS_BAR);
            RECT r;
            GetClientRect(bar, &r);
            HDC dc = GetDC(bar);
            if (readings == PAINT_AT) {
                HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
                RECT square = {2, 2, 6, r.bottom - 2};
                FillRect(dc, &square, green);
                DeleteObject(green);
            } else {
                seen = GetPixel(dc, 3, r.bottom / 2);
            }
            ReleaseDC(bar, dc);
        }
        return 0;
    };
    EXPECT_EQ(Install("1,LARGE.BIN,200000,N,."), 1);
    InstallRun.CopyPumpClock = GetTickCount;
    EXPECT_EQ(seen, RGB(0, 255, 0));
    HWND bar = GetDlgItem(Globals.ProgressDialog, IDC_STATUS_BAR);
    RECT r;
    GetClientRect(bar, &r);
    HDC dc = GetDC(bar);
    EXPECT_EQ(GetPixel(dc, 3, r.bottom / 2), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, r.right - 3, r.bottom / 2), RGB(0, 0, 255));
    ReleaseDC(bar, dc);
    CloseProgressDialog(procedure, 0);
}

TEST_F(CopyEngineTest, BarIsBlueUpToTheFillEdgeAndWhiteAfterIt)
{
    DLGPROC procedure = OpenProgressDialog();
    ASSERT_NE(Globals.ProgressDialog, nullptr);
    SetStatusTitle("Fichiers programme Quorvin");
    SetStatusLine("Installation du fichier STORED.TXT.");
    char text[64];
    GetDlgItemTextA(Globals.ProgressDialog, IDC_STATUS_LINE, text, sizeof text);
    EXPECT_STREQ(text, "Installation du fichier STORED.TXT.");
    InstallRun.GroupTotal = 1000000;
    InstallRun.BytesDone = 500000;
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    HWND bar = GetDlgItem(Globals.ProgressDialog, IDC_STATUS_BAR);
    RECT r;
    GetClientRect(bar, &r);
    HDC dc = GetDC(bar);
    int middle = r.bottom / 2, half = r.right / 2;
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));                       // frame
    EXPECT_EQ(GetPixel(dc, 3, middle), RGB(0, 0, 255));                // filled
    EXPECT_EQ(GetPixel(dc, r.right - 3, middle), RGB(255, 255, 255));  // empty
    EXPECT_EQ(GetPixel(dc, half - 1, 1), RGB(0, 0, 0));    // the fill ends in the middle,
    EXPECT_EQ(GetPixel(dc, half - 3, 1), RGB(0, 0, 255));  // outlined by the pen
    EXPECT_EQ(GetPixel(dc, half + 2, 1), RGB(255, 255, 255));
    ReleaseDC(bar, dc);
    CloseProgressDialog(procedure, 0);
}

// Needs a directory on a nearly full disk (full_disk.sh maps a 64 KB tmpfs as drive Q:).
TEST_F(CopyEngineTest, FullDiskShowsBothMessagesAndLaterFilesAreSkipped)
{
    const char* small = getenv("COPYTEST_SMALL_DISK");
    if (!small)
        GTEST_SKIP() << "COPYTEST_SMALL_DISK names no directory on a small disk";
    snprintf(Globals.DestinationDirectory, sizeof Globals.DestinationDirectory, "%s", small);
    InstallRun.GroupTotal = 210000;
    Watcher watcher;
    EXPECT_EQ(Install("1,LARGE.BIN,200000,N,."), 0);
    std::vector<SeenDialog> seen = watcher.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Text(0xFFFF).rfind("Au cours de la d\xE9"
                                         "compression, une erreur d'E/S de DOS (",
                                         0),
              0u);
    EXPECT_NE(seen[0].Text(0xFFFF).find("LARGE.BIN ou sa lecture."), std::string::npos);
    EXPECT_EQ(seen[1].Text(0xFFFF), "Une erreur d'E/S de fichier est survenue pendant la tentative "
                                    "d'installation du fichier LARGE.BIN.");
    EXPECT_EQ(InstallRun.InstallCopy.writeFailed, 1);
    // Nothing half written stays, so the disk has its room back; yet every later file of
    // the run is skipped, even one that would fit.
    EXPECT_EQ(PortGetAttributes((std::string(small) + "\\LARGE.BIN").c_str()), -1);
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,."), 0);
    seen = watcher.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Text(0xFFFF), "Une erreur d'E/S de fichier est survenue pendant la tentative "
                                    "d'installation du fichier STORED.TXT.");
    EXPECT_EQ(PortGetAttributes((std::string(small) + "\\STORED.TXT").c_str()), -1);
    InstallRun.InstallCopy.writeFailed = 0;
}

TEST_F(CopyEngineTest, NetworkNodeInstallsNothingIntoTheSystemDirectory)
{
    Globals.NetworkNodeInstall = 1;
    std::string path = root_ + "\\SYS\\STORED.TXT";
    {
        Watcher watcher;
        EXPECT_EQ(Install("1,STORED.TXT,10000,N,WINDOWSSYSDIR"), 0);
        std::vector<SeenDialog> seen = watcher.Take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Text(0xFFFF).rfind("Des composants que l'administrateur", 0), 0u);
        EXPECT_EQ(PortGetAttributes(path.c_str()), -1);
    }
    WriteAll(path, "up to date", MEMBER_DATE, MEMBER_TIME);
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,WINDOWSSYSDIR"), 1);
    EXPECT_EQ(ReadAll(path), "up to date");
    EXPECT_EQ(Install("1,STORED.TXT,10000,N,."), 1);  // other directories as usual
}

TEST_F(CopyEngineTest, UnreachableSourceFailsAfterItsMessage)
{
    snprintf(Globals.SourceDirectory, sizeof Globals.SourceDirectory, "%s\\GONE\\", root_.c_str());
    LastLogRecord();
    Watcher watcher;
    EXPECT_EQ(Install("2,STORED.TXT,10000,N,."), 0);
    // The log says where the installation stopped.
    std::string record = LastLogRecord();
    EXPECT_NE(record.find("\"kind\": \"file\", \"member\": \"STORED.TXT\""), std::string::npos)
        << record;
    EXPECT_NE(record.find("\"result\": \"failed\""), std::string::npos) << record;
    std::vector<SeenDialog> seen = watcher.Take();
    ASSERT_GE(seen.size(), 1u);
    EXPECT_EQ(
        seen[0].Text(0xFFFF),
        "L'unit\xE9 n'est pas pr\xEAte ou le chemin d'acc\xE8s est incorrect sur l'unit\xE9 pr\xE9"
        "cis\xE9"
        "e.");
    EXPECT_EQ(InstallRun.CurrentDisk, -1);
    EXPECT_EQ(PortGetAttributes(Dest("STORED.TXT").c_str()), -1);

    // Another unreachable source and a member the payload lacks as well: after the first
    // failed check the member is named below the source path that check has just set, and
    // a second check ends the attempts.
    snprintf(Globals.SourceDirectory, sizeof Globals.SourceDirectory, "%s\\MOVED\\", root_.c_str());
    EXPECT_EQ(Install("3,QUORCORE.DLL,5,B,."), 0);
    seen = watcher.Take();
    ASSERT_EQ(seen.size(), 3u);
    std::string gone = root_ + "\\MOVED\\";
    CharLowerA(gone.data());
    EXPECT_EQ(seen[1].Text(0xFFFF),
              "Impossible de trouver le fichier source " + gone + "QUORCORE.DL_.");
    EXPECT_EQ(seen[2].Text(0xFFFF), seen[0].Text(0xFFFF));
}

TEST_F(CopyEngineTest, BootstrapExtractionIsQuietAndKeepsStoredAttributes)
{
    void* shared = Globals.DecompressWorkArea;
    Globals.DecompressWorkArea = nullptr;  // the bootstrap brings its own work area
    std::string dir = root_ + "\\DEST";
    EXPECT_EQ(ExtractForBootstrap(&InstallRun.Payload, "OQINLIB.DLL", dir.c_str(),
                                  "1,PACKED.DLL,50000,B,TEMP_DIR", Globals.SourceDirectory),
              1);
    EXPECT_EQ(ReadAll(Dest("OQINLIB.DLL")), AsString(packed_));
    EXPECT_STRCASEEQ(BootstrapLastExtracted(), Dest("OQINLIB.DLL").c_str());
    EXPECT_EQ(ExtractForBootstrap(&InstallRun.Payload, "RO.TXT", dir.c_str(), "1,STORED.TXT,1,N,.",
                                  Globals.SourceDirectory),
              1);
    EXPECT_EQ(PortGetAttributes(Dest("RO.TXT").c_str()), PORT_ATTR_ARCHIVE | PORT_ATTR_READONLY);
    EXPECT_EQ(Globals.DecompressWorkArea, nullptr);
    // Names that would leave the directory, and destinations other than the four it
    // knows, fail without a message.
    Watcher watcher;
    EXPECT_EQ(ExtractForBootstrap(&InstallRun.Payload, "..\\EVIL.DLL", dir.c_str(),
                                  "1,PACKED.DLL,1,B,.", Globals.SourceDirectory),
              0);
    EXPECT_EQ(ExtractForBootstrap(&InstallRun.Payload, "X.DLL", dir.c_str(),
                                  "1,PACKED.DLL,1,B,PFB_DIR", Globals.SourceDirectory),
              0);
    EXPECT_EQ(ExtractForBootstrap(&InstallRun.Payload, "X.DLL", dir.c_str(), "1,BROKEN.DLL,1,B,.",
                                  Globals.SourceDirectory),
              0);
    EXPECT_EQ(PortGetAttributes((root_ + "\\EVIL.DLL").c_str()), -1);
    EXPECT_TRUE(watcher.Take().empty());
    Globals.DecompressWorkArea = shared;
}

TEST(ProgressArithmetic, PercentageAndFillEdge)
{
    struct Case {
        int32_t done, total;
        int32_t percent;
        int edge;
    } cases[] = {
        {5000, 10000, 50, 100},         // half: the middle of a 0..200 bar
        {15000, 10000, 100, 200},       // more than the total: full, not more
        {7, 0, 0, 0},                   // no total: empty
        {30000000, 60000000, 50, 100},  // done * 100 does not fit 32 bits
        {25, 50, 50, 100},              // a total below 100 still fills its part
        {0, 1127646, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercentage(c.done, c.total), c.percent) << c.done << "/" << c.total;
        EXPECT_EQ(ProgressFillEdge(c.done, c.total, 0, 200), c.edge) << c.done << "/" << c.total;
    }
}

TEST(DateText, LocalTimeUnderTheInstallerRule)
{
    struct Case {
        const char* tz;
        uint16_t date, time;
        const char* text;
    } cases[] = {
        {"", DosDate(2001, 5, 17), DosTime(10, 30, 42),
         "Thu May 17 10:30:42 2001\n"},  // summer time
        {"", DosDate(1999, 1, 5), DosTime(23, 59, 58), "Tue Jan  5 23:59:58 1999\n"},
        {"CET-1CEST", DosDate(2026, 12, 12), DosTime(0, 0, 0), "Sat Dec 12 00:00:00 2026\n"},
    };
    for (const Case& c : cases) {
        _putenv_s("TZ", c.tz);
        char text[32];
        FormatDateText(DosTimeToSeconds(c.date, c.time), text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.tz;
    }
    _putenv_s("TZ", "");
    char text[32];
    FormatDateText(0, text, sizeof text);  // 1970-01-01 00:00 UTC is the evening before in PST
    EXPECT_STREQ(text, "Wed Dec 31 16:00:00 1969\n");
}

TEST(DateText, TranslationsFromTheLanguageLibrary)
{
    HMODULE saved = Globals.LanguageLibrary;
    Globals.LanguageLibrary = GetModuleHandleA(nullptr);  // this program carries the test strings
    char text[] = "Thu May 17 10:30:42 2001\n";
    LocalizeDateText(text);
    EXPECT_STREQ(text, "Je  Mai 17 10:30:42 2001\n");  // a short translation is padded
    char other[] = "Sun Jun  3 10:30:42 2001\n";
    LocalizeDateText(other);
    EXPECT_STREQ(other, "Sun Jun  3 10:30:42 2001\n");
    Globals.LanguageLibrary = saved;
}

}  // namespace

// The destination dialog and the personalization under Wine, against the French language
// library and real files (among them the viewer stand-in's own program file). The rules
// beneath them (destination rules, marker stamping) have their native tests in tests/setup/core.
#include "langlib/d_vtinst.h"
#include "setup/core/formats/marker_stamp.h"
#include "setup/install/destination_dialog.h"
#include "setup/install/personalization.h"
#include "setup/install/section_installer.h"
#include "setup/shell/banner.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "tests/common/installer_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using wintest::ReadAll;
using wintest::WriteAll;

// Each search restarts one character after the last hit, so overlapping hits count too:
// Count("aaa", "aa") is 2.
size_t Count(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        n++;
    return n;
}

// The files built here and the viewer program carry each marker after a "(", and a stamped field
// appears as "(" followed by 40 padded characters, so the searches and expectations use the same
// prefix.
const std::string kName = std::string("(") + NAME_MARKER;
const std::string kOrganisation = std::string("(") + ORGANISATION_MARKER;

// Pads to the 40-character width a stamped field takes; text must be at most 40 characters.
// Padded("Marie Dupont") is those 12 characters and 28 spaces.
std::string Padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

class InstallDialogsTest : public ::testing::Test {
protected:
    // The library is loaded once for the whole suite, and a failure to load it stops the suite
    // before any test reads its strings or dialogs.
    static void SetUpTestSuite() { ASSERT_NO_FATAL_FAILURE(wintest::LoadTestLanguageLibrary()); }

    // Each test gets its own directory under the temporary path, named after the test, so scripts
    // and files from one test never reach another. SetupDirectory ends in a backslash;
    // DestinationDirectory does not.
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root_ = std::string(temp) + "DLGTEST." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A directory left by an earlier run is reused with its files still in it.
        CreateDirectoryA(root_.c_str(), nullptr);
        snprintf(Globals.SetupDirectory, sizeof Globals.SetupDirectory, "%s\\", root_.c_str());
        snprintf(Globals.DestinationDirectory, sizeof Globals.DestinationDirectory, "%s",
                 root_.c_str());
        Globals.LanguageNumber = 1;  // English
        // The personalization needs this work area and does nothing without it; TearDown frees it,
        // and a test that frees it early sets it to null so TearDown's free does nothing.
        Globals.DecompressWorkArea = malloc(DECOMPRESS_WORK_AREA_SIZE);
    }

    void TearDown() override
    {
        free(Globals.DecompressWorkArea);
        Globals.DecompressWorkArea = nullptr;
    }

    // The script goes into the directory SetupDirectory names, where the code under test reads it.
    void Script(const std::string& text) { WriteAll(root_ + "\\UNPACK.INI", text); }

    std::string root_;
};

// The drive and directory come from the script, or the directory from string 134; the
// rules that join them have their native test.
TEST_F(InstallDialogsTest, DefaultDestinationFromScriptOrLibrary)
{
    // Three cases: drive and directory both from the script; a drive written with a colon and the
    // directory from the library; an empty section, which falls back to drive C and the library's
    // directory.
    struct Case {
        const char* options;
        const char* expected;
    } cases[] = {
        {"DefAppDiskDrive=C\nDefAppDir=\\QUORREAD\n", "C:\\QUORREAD"},
        {"DefAppDiskDrive=E:\n", "E:\\ORVEX\\QUORREAD"},  // string 134
        {"", "C:\\ORVEX\\QUORREAD"},
    };
    for (const Case& c : cases) {
        Script(std::string("[InstallOptions]\n") + c.options);
        char text[260];
        DefaultDestinationText(text, sizeof text);
        EXPECT_STREQ(text, c.expected) << c.options;
    }
}

// The counts come from the script beside setup, for the language chosen by number; the
// counting rules have their native test.
TEST_F(InstallDialogsTest, SectionSizesReadTheScriptForTheChosenLanguage)
{
    Script("[ViewerPgm]\n"
           "1=1,A.DLL,1024,N,.\n"
           "Language-1-1=English,V.DLL,1,E.DLL,410512,B,.\n"
           "Language-1-2=French,V.DLL,1,F.DLL,5000,B,.\n"
           "[SampleArt]\n1=1,S.QDF,10240,B,.\\SAMPLES\n");
    // The expected figures fit a size divided by 1024, rounded down, plus one: A.DLL's 1024 bytes
    // give 2, E.DLL's 410512 give 401 and S.QDF's 10240 give 11.
    ComputeSectionSizes();
    EXPECT_EQ(InstallRun.SectionKilobytes[SIZE_SLOT_VIEWER], 2 + 401);
    EXPECT_EQ(InstallRun.SectionKilobytes[SIZE_SLOT_SAMPLE_ART], 11);
    Globals.ComponentSelection = COMPONENT_VIEWER | COMPONENT_SAMPLE_ART;
    // With both sections selected, the requirement is the sum of their two figures.
    EXPECT_EQ(RequiredKilobytes(), 403 + 11);

    Globals.LanguageNumber = 2;  // French: its entry instead of the English one
    ComputeSectionSizes();
    // Only the language file changes: F.DLL's 5000 bytes give 5 in place of E.DLL's 401, and A.DLL
    // keeps its 2.
    EXPECT_EQ(InstallRun.SectionKilobytes[SIZE_SLOT_VIEWER], 2 + 5);

    // A number outside 1 to 11 counts the English files, which the installation then installs.
    for (int16_t outside : {0, 12, -1}) {
        Globals.LanguageNumber = outside;
        ComputeSectionSizes();
        EXPECT_EQ(InstallRun.SectionKilobytes[SIZE_SLOT_VIEWER], 2 + 401) << outside;
    }
}

// The dialog as it opens (made modeless here, so its fields can be read in-process).
TEST_F(InstallDialogsTest, DialogOpensWithDefaultsAndSpaceFigures)
{
    // The drive written in the script, the two network flags, then what the dialog must show: the
    // destination, whether a free-space figure appears, and its caption.
    struct Case {
        const char* drive;
        int16_t admin, node;
        const char* destination;
        bool freeShown;
        const char* caption;
    } cases[] = {
        {"c", 0, 0, "c:\\QUORREAD", true, "Installation Quorvin"},  // lower case names drive C too
        {"R", 1, 0, "R:\\QUORREAD", false,
         "Installation Quorvin admin. de r\xE9seau"},  // no drive R
        {"C:", 0, 1, "C:\\QUORREAD", true, "Installation Quorvin noeud de r\xE9seau"},
    };
    for (const Case& c : cases) {
        Script(std::string("[InstallOptions]\nDefAppDiskDrive=") + c.drive +
               "\nDefAppDir=\\QUORREAD\n[ViewerPgm]\n1=1,A.EXE,10240,B,.\n[SampleArt]\n1=1,S.QDF,"
               "99999,N,.\n");
        Globals.AdminNetworkInstall = c.admin;
        Globals.NetworkNodeInstall = c.node;
        // All four components are selected before opening; the check after it shows that opening
        // the dialog keeps only the viewer and help.
        Globals.ComponentSelection =
            COMPONENT_VIEWER | COMPONENT_SAMPLE_ART | COMPONENT_SEARCH | COMPONENT_HELP;
        // The template is loaded into a global block of its own, which stays locked while the
        // dialog lives and is unlocked and freed only after DestroyWindow.
        HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, DLG_DESTINATION);
        ASSERT_NE(copy, nullptr);
        HWND dialog = CreateDialogIndirectParamA(
            Globals.SetupInstance, (LPCDLGTEMPLATEA)GlobalLock(copy), nullptr, DLGVTINSTALL, 0);
        ASSERT_NE(dialog, nullptr);
        char text[260];
        GetDlgItemTextA(dialog, IDC_DEST_REQUIRED_KB, text, sizeof text);
        // 11 is A.EXE's 10240 bytes counted the same way as in the section test.
        EXPECT_STREQ(text, "11")
            << c.drive;  // the viewer only: sample art deselected, no help file
        EXPECT_EQ(Globals.ComponentSelection, COMPONENT_VIEWER | COMPONENT_HELP);
        GetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, text, sizeof text);
        EXPECT_STREQ(text, c.destination);
        GetDlgItemTextA(dialog, IDC_DEST_PRODUCT, text, sizeof text);
        EXPECT_STREQ(text, "Quorvin Reader 2.0");
        GetWindowTextA(dialog, text, sizeof text);
        EXPECT_STREQ(text, c.caption);
        GetDlgItemTextA(dialog, IDC_DEST_FREE_KB, text, sizeof text);
        // An empty field reads as no figure, which is what a drive missing from the prefix gives.
        EXPECT_EQ(ReadKilobytes(text) > 0, c.freeShown) << c.drive << " shows [" << text << "]";
        if (!c.freeShown) {
            EXPECT_STREQ(text, "");
            // Typing a drive that can be queried shows its space; one that cannot keeps the figure.
            SetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, "Z:\\X");
            GetDlgItemTextA(dialog, IDC_DEST_FREE_KB, text, sizeof text);
            EXPECT_GT(ReadKilobytes(text), 0);
            EXPECT_EQ(InstallRun.FreeSpaceDrive, 'Z');
            SetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, "S:\\X");
            // Drive S cannot be queried, so the drive last queried stays recorded and its figure
            // stays.
            EXPECT_EQ(InstallRun.FreeSpaceDrive, 'Z');
        }
        DestroyWindow(dialog);
        GlobalUnlock(copy);
        GlobalFree(copy);
    }
    // Globals outlive the test, so the network flags are cleared for the tests after it.
    Globals.AdminNetworkInstall = Globals.NetworkNodeInstall = 0;
}

TEST_F(InstallDialogsTest, RelativePathsAreCompletedFromTheDrivesCurrentDirectory)
{
    // This sets the current directory that drive C keeps, which both the drive-relative "C:QUOR"
    // and the plain "QUOR" are completed from.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\windows"));
    char path[260] = "C:QUOR";
    MakeAbsolutePath(path);
    // The comparison ignores case, since the directory name may come back in another case than it
    // was set.
    EXPECT_STRCASEEQ(path, "C:\\windows\\QUOR");
    strcpy(path, "QUOR");
    MakeAbsolutePath(path);
    EXPECT_STRCASEEQ(path, "C:\\windows\\QUOR");
    strcpy(path, "D:\\X");
    MakeAbsolutePath(path);
    EXPECT_STREQ(path, "D:\\X");
    SetCurrentDirectoryA("C:\\");
}

TEST_F(InstallDialogsTest, FreeSpaceOfExistingDrivesOnly)
{
    // Starts at -1 so the first check shows the call wrote a positive figure. The call returns 1
    // for a drive it could query, in either letter case, and 0 for a missing drive or a character
    // that is no drive letter.
    int64_t kilobytes = -1;
    EXPECT_EQ(DriveFreeKilobytes('C', &kilobytes), 1);
    EXPECT_GT(kilobytes, 0);
    EXPECT_EQ(DriveFreeKilobytes('c', &kilobytes), 1);
    EXPECT_EQ(DriveFreeKilobytes('R', &kilobytes), 0);  // no such drive in the prefix
    EXPECT_EQ(DriveFreeKilobytes('1', &kilobytes), 0);
}

// The directory search also matches generated short aliases; a deletion removes only the
// files whose own names the pattern names.
TEST_F(InstallDialogsTest, DeletionRemovesOnlyTheNamedFiles)
{
    std::string directory = root_ + "\\DEL";
    CreateDirectoryA(directory.c_str(), nullptr);
    for (const char* name : {"quorx.tmp", "quorview.tmpl", "x.bak", "x.bak2", "README"})
        WriteAll(directory + "\\" + name, name);
    auto present = [&](const char* name) {
        return GetFileAttributesA((directory + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    // The patterns use the directory in upper case while the files are in lower case, so every
    // match must ignore case.
    std::string upper = directory;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);

    // quorview.tmpl has a short alias ending in .TMP that the search also finds, yet only
    // quorx.tmp goes. The 1 returned is no count: at 221 three files go and the call still returns
    // 1.
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\QUOR*.TMP").c_str()), 1);
    EXPECT_FALSE(present("quorx.tmp"));
    EXPECT_TRUE(present("quorview.tmpl"));
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\*.BAK").c_str()), 1);
    EXPECT_FALSE(present("x.bak"));
    EXPECT_TRUE(present("x.bak2"));
    // Only the alias of quorview.tmpl matches now, so nothing is deleted and the call returns 0.
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\QUOR*.TMP").c_str()), 0);  // only the alias matches
    EXPECT_TRUE(present("quorview.tmpl"));
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\*.*").c_str()), 1);
    for (const char* name : {"quorview.tmpl", "x.bak2", "README"})
        EXPECT_FALSE(present(name)) << name;
}

TEST_F(InstallDialogsTest, StampPersonalizationFindsTheInstalledFile)
{
    CreateDirectoryA((root_ + "\\SUB").c_str(), nullptr);
    // A small file with both markers one after the other, after an "MZ" start.
    std::string content = "MZ" + kName + kOrganisation;
    WriteAll(root_ + "\\QUORREAD.EXE", content);
    WriteAll(root_ + "\\SUB\\QUORSRCH.DLL", content);

    PersonalizationFields record = {};
    strcpy(record.UserName, "Marie Dupont");
    // Padded("") and Padded(" ") are both 40 spaces, so the expected file holds the same bytes
    // whether the space was written or dropped.
    strcpy(record.Organisation, " ");
    // The directory is taken relative to DestinationDirectory, which is root_. 2 is returned when
    // both markers were found and stamped, 0 when nothing was done.
    EXPECT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 2);
    EXPECT_EQ(ReadAll(root_ + "\\QUORREAD.EXE"), "MZ(" + Padded("Marie Dupont") + "(" + Padded(""));
    EXPECT_EQ(StampPersonalization(".\\SUB", "QUORSRCH.DLL", &record), 2);
    EXPECT_EQ(ReadAll(root_ + "\\SUB\\QUORSRCH.DLL"),
              "MZ(" + Padded("Marie Dupont") + "(" + Padded(""));

    // A record whose texts fill every byte still gives 28 characters per field.
    memset(record.UserName, 'N', sizeof record.UserName);
    // Both arrays are filled to the end with no terminating zero; each field is still written as
    // its first 28 characters, padded to 40.
    memset(record.Organisation, 'O', sizeof record.Organisation);
    WriteAll(root_ + "\\QUORREAD.EXE", content);
    EXPECT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 2);
    EXPECT_EQ(ReadAll(root_ + "\\QUORREAD.EXE"),
              "MZ(" + Padded(std::string(28, 'N')) + "(" + Padded(std::string(28, 'O')));

    // No file, or no work area: nothing happens.
    EXPECT_EQ(StampPersonalization(".", "MISSING.EXE", &record), 0);
    WriteAll(root_ + "\\QUORREAD.EXE", content);
    // Without the work area the call returns 0 and the file keeps its marker text; setting null
    // keeps TearDown's free harmless.
    free(Globals.DecompressWorkArea);
    Globals.DecompressWorkArea = nullptr;
    EXPECT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 0);
    EXPECT_EQ(ReadAll(root_ + "\\QUORREAD.EXE"), content);
}

TEST_F(InstallDialogsTest, ViewerProgramCarriesOneFieldOfEachKind)
{
    const char* viewer = getenv("QUORVIN_VIEWER");
    ASSERT_NE(viewer, nullptr) << "QUORVIN_VIEWER names the viewer stand-in";
    std::string program = ReadAll(viewer);
    // A file this small would be a wrong or empty path, not the viewer program.
    ASSERT_GT(program.size(), 1000u) << viewer;
    // The viewer must hold each marker exactly once, so stamping fills one field of each kind.
    EXPECT_EQ(Count(program, kName), 1u);
    EXPECT_EQ(Count(program, kOrganisation), 1u);

    ASSERT_TRUE(CopyFileA(viewer, (root_ + "\\QUOREXCH.EXE").c_str(), FALSE));
    PersonalizationFields record = {"Jean Martin", "Orvex France"};
    EXPECT_EQ(StampPersonalization(".", "QUOREXCH.EXE", &record), 2);
    std::string stamped = ReadAll(root_ + "\\QUOREXCH.EXE");
    // Stamping overwrites the fields in place: the size is unchanged and the name marker is gone.
    EXPECT_EQ(stamped.size(), program.size());
    EXPECT_EQ(Count(stamped, NAME_MARKER), 0u);
    EXPECT_EQ(Count(stamped, "(" + Padded("Jean Martin")), 1u);
    EXPECT_EQ(Count(stamped, "(" + Padded("Orvex France")), 1u);
}

// The stamped viewer runs, shows the stamped texts and answers setup's broadcast.
TEST_F(InstallDialogsTest, StampedViewerShowsTheFieldsAndAnswersTheBroadcast)
{
    const char* viewer = getenv("QUORVIN_VIEWER");
    ASSERT_NE(viewer, nullptr);
    std::string program = root_ + "\\QUORREAD.EXE";
    ASSERT_TRUE(CopyFileA(viewer, program.c_str(), FALSE));
    PersonalizationFields record = {"Jean Martin", " "};
    ASSERT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 2);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    HWND window = nullptr;
    // Polls for the viewer's window for up to 200 times 50 ms, about ten seconds; the Sleep sits
    // in the loop's step so the first search comes at once.
    for (int i = 0; i < 200 && !window; i++, Sleep(50))
        window = FindWindowA("QuorvinClass", nullptr);
    ASSERT_NE(window, nullptr);
    char text[64] = "";
    GetDlgItemTextA(window, 101, text, sizeof text);
    EXPECT_STREQ(text, "Jean Martin");
    GetDlgItemTextA(window, 102, text, sizeof text);
    // The organisation was a single space, and the viewer shows it as an empty field.
    EXPECT_STREQ(text, "");

    // Static, because the window procedure below is a lambda without captures, which only then
    // converts to a window procedure pointer.
    static UINT response;
    static int answers;
    response = RegisterWindowMessageA("OrvexQuorvinResponseHello");
    answers = 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == response)
            answers++;
        return DefWindowProcA(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "InstallDialogsTestListener";
    RegisterClassA(&wc);
    HWND listener = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_NE(listener, nullptr);
    DWORD_PTR result;
    // The listener's handle goes in wParam as the address for the reply. No message loop runs in
    // this test, so the count of one can only come from a reply sent to the listener while this
    // call waits, which the waiting thread dispatches; the query itself also reaches the listener
    // but is not counted.
    SendMessageTimeoutA(HWND_BROADCAST, RegisterWindowMessageA("OrvexQuorvinQueryHello"),
                        (WPARAM)listener, 0, SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_EQ(answers, 1);

    DestroyWindow(listener);
    PostMessageA(window, WM_CLOSE, 0, 0);
    // WM_CLOSE must end the viewer within ten seconds, before both handles are closed.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

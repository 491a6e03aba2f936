// The system integration against Wine's own services: its Program Manager server (group
// folder and links), its registration editor, its profile functions, and the unloading of
// a library.
#include "setup/core/formats/ini_text.h"
#include "setup/shell/profile_replace.h"
#include "setup/sysint/progman_dde.h"
#include "setup/sysint/registration.h"
#include "tests/setup/sysint/sysint_fixture.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether any file matches a pattern with wildcards.
bool AnyMatch(const std::string& pattern)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// Waits until a Program Manager server answers (the desktop process that holds it starts
// with the first window of the session).
bool WaitForProgman(HWND main)
{
    if (!RegisterDdeClass(GetModuleHandleA(nullptr)))
        return false;
    for (int i = 0; i < 100; i++) {
        DdeConversation conversation;
        HWND client = ProgmanConnect(&conversation, main, "PROGMAN", "PROGMAN");
        HWND server = conversation.server;
        if (client && server) {
            ProgmanDisconnect(client, server);
            for (int j = 0; j < 50 && IsWindow(client); j++) {
                PumpMessages();
                Sleep(20);
            }
            if (IsWindow(client))  // no message may reach the conversation once it is gone
                DestroyWindow(client);
            return true;
        }
        if (client)
            DestroyWindow(client);
        Sleep(100);
    }
    return false;
}

std::string LinkTarget(const std::string& link)
{
    std::string target;
    CoInitialize(nullptr);  // once per thread is enough; later calls only count
    IShellLinkA* shellLink = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                (void**)&shellLink)))
        return target;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
        char path[MAX_PATH];
        if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(shellLink->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)))
            target = path;
        file->Release();
    }
    shellLink->Release();
    return target;
}

int CountLinks(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "\\*.lnk").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    do
        n++;
    while (FindNextFileA(h, &found));
    FindClose(h);
    return n;
}

class WineServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!LoadTestLanguageLibrary())
            GTEST_SKIP() << "OQINLIB not set";
        GetWindowsDirectoryA(Globals.WindowsDirectory, sizeof Globals.WindowsDirectory);
        CreateDirectoryA("C:\\QTEST", nullptr);
        CreateDirectoryA("C:\\Q TEST", nullptr);
        main = CreateMainWindow();
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override
    {
        if (main)
            DestroyWindow(main);
    }
    HWND main = nullptr;
};

TEST_F(WineServices, ProgramItemBecomesOneLinkInTheGroup)
{
    ASSERT_TRUE(WaitForProgman(main));
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    ASSERT_TRUE(CopyFileA(self, "C:\\Q TEST\\QUORREAD.EXE", FALSE));
    strcpy(Globals.DestinationDirectory, "C:\\Q TEST\\");
    strcpy(Globals.ProgramGroupName, "Quorvin, Test");

    // Twice, and the readme item between: Wine's server refuses an item with arguments,
    // which must not end the server or leave a client window behind.
    AddOwnProgmanItem(main, PROGMAN_PROGRAM_ITEM, 1);
    AddOwnProgmanItem(main, PROGMAN_README_ITEM, 1);
    AddOwnProgmanItem(main, PROGMAN_PROGRAM_ITEM, 1);
    EXPECT_EQ(CountChildren(main), 0);

    char programs[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, 0, programs), S_OK);
    std::string group = std::string(programs) + "\\Quorvin, Test";
    std::string link = group + "\\Quorvin Reader 2.0.lnk";
    ASSERT_TRUE(Exists(link)) << link;
    EXPECT_EQ(LinkTarget(link), "C:\\Q TEST\\QUORREAD.EXE");
    EXPECT_EQ(CountLinks(group), 1);

    for (HWND w; (w = FindWindowA("ExplorerWClass", nullptr)) != nullptr;) {
        SendMessageA(w, WM_CLOSE, 0, 0);
        Sleep(50);
    }
}

TEST_F(WineServices, RegistrationFileIsPatchedAndMerged)
{
    const char* reg = "REGEDIT\r\n"
                      "HKEY_CLASSES_ROOT\\.qdt = QuorvinTest.Document\r\n"
                      "HKEY_CLASSES_ROOT\\QuorvinTest.Document\\shell\\open\\command = "
                      "C:\\VIEWER\\VIEWER.EXE %1\r\n";
    for (const char* dir : {"C:\\QTEST", "C:\\Q TEST\\"}) {
        std::string d = dir;
        if (d.back() != '\\')
            d += '\\';
        std::ofstream(d + "QUORREAD.REG", std::ios::binary) << reg;
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "QuorvinTest.Document");

        EXPECT_EQ(MergeRegFile("QUORREAD.REG", dir), 0) << dir;
        std::string command = d + "QUORREAD.EXE %1";
        EXPECT_NE(ReadFile(d + "QUORREAD.REG").find("command = " + command + "\r\n"),
                  std::string::npos);
        EXPECT_FALSE(AnyMatch(d + "~QV*.TMP"));

        // The editor runs on its own; its result shows up a little later.
        char value[MAX_PATH] = "";
        for (int i = 0; i < 100; i++) {
            LONG size = sizeof value;
            if (RegQueryValueA(HKEY_CLASSES_ROOT, "QuorvinTest.Document\\shell\\open\\command",
                               value, &size) == ERROR_SUCCESS)
                break;
            Sleep(50);
        }
        EXPECT_EQ(std::string(value), command) << dir;
    }
    EXPECT_EQ(MergeRegFile("MISSING.REG", "C:\\QTEST"), 1);
    EXPECT_FALSE(AnyMatch("C:\\QTEST\\~QV*.TMP"));
}

TEST_F(WineServices, AssociationGoesIntoTheExtensionsSection)
{
    strcpy(Globals.DestinationDirectory, "C:\\QUORREAD\\");
    WriteProfileStringA("Extensions", "PDF", "old.exe ^.PDF");
    AssociateOwnDocument(1);
    char value[260];
    GetProfileStringA("Extensions", "PDF", "", value, sizeof value);
    EXPECT_STREQ(value, "C:\\QUORREAD\\QUORREAD.EXE ^.PDF");
}

TEST_F(WineServices, EveryInstanceOfTheWriterLibraryIsFreed)
{
    std::string path = ProgramDirectory() + "KRAVLIB.DLL";
    for (int i = 0; i < 3; i++)
        ASSERT_NE(LoadLibraryA(path.c_str()), nullptr);
    UnloadWriterLibrary();
    EXPECT_EQ(GetModuleHandleA("KRAVLIB"), nullptr);
    UnloadWriterLibrary();  // none loaded: returns at once
}

TEST_F(WineServices, TextEditSeesWhatTheProfileFunctionsWrote)
{
    std::string winIni = std::string(Globals.WindowsDirectory) + "\\win.ini";
    ASSERT_TRUE(WriteProfileStringA("Quorvin Test", "Font", "old"));
    EXPECT_EQ(IniAddMultiEntry(winIni.c_str(), "Quorvin Test", "Font", "new"), 1);
    EXPECT_NE(ReadFile(winIni).find("[Quorvin Test]\r\nFont=new\r\nFont=old\r\n"),
              std::string::npos);
    char value[64];
    GetProfileStringA("Quorvin Test", "Font", "", value, sizeof value);
    EXPECT_STREQ(value, "new");  // the first of the duplicate keys
}

// A write through a copy gives the file exactly what the profile function gives it in
// place, but as a new file: a second name of the old one (a hard link) keeps the old text,
// which a rewrite in place would have changed. A removal from a missing file makes none.
// Several writes in one go give what the profile function gives them one by one.
TEST_F(WineServices, ProfileWriteReplacesTheFileWhole)
{
    const std::string text = "; the user's\r\n[boot]\r\nshell=explorer.exe\r\n[mci]\r\n"
                             "cdaudio=mcicda.dll\r\n";
    struct Case {
        const char* name;
        bool exists;
        std::vector<ProfileWrite> writes;  // one: WriteProfileReplacing; more: in one go
    } cases[] = {
        {"set", true, {{"boot", "tyx.system.drv", "SYSTEM.DRV"}}},
        {"replace", true, {{"boot", "shell", "other.exe"}}},
        {"remove key", true, {{"mci", "cdaudio", nullptr}}},
        {"remove section", true, {{"mci", nullptr, nullptr}}},
        {"new file", false, {{"boot", "shell", "x.exe"}}},
        {"remove from no file", false, {{"boot", "shell", nullptr}}},
        {"several",
         true,
         {{"boot", "tyx.system.drv", "explorer.exe"},
          {"boot", "shell", "tyxsys.drv"},
          {"mci", nullptr, nullptr},
          {"Settings", "TmpDir", "C:\\TEMP"},
          {"boot", "tyx.system.drv", nullptr}}},
        {"several on no file", false, {{"boot", "shell", nullptr}, {"new", "a", "1"}}},
        {"several removals from no file",
         false,
         {{"boot", "shell", nullptr}, {"mci", nullptr, nullptr}}},
    };
    const std::string path = "C:\\QTEST\\USER.INI", plain = "C:\\QTEST\\PLAIN.INI",
                      link = "C:\\QTEST\\LINK.INI";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : {path, plain, link})
            DeleteFileA(f.c_str());
        if (c.exists) {
            std::ofstream(path, std::ios::binary) << text;
            std::ofstream(plain, std::ios::binary) << text;
            ASSERT_TRUE(CreateHardLinkA(link.c_str(), path.c_str(), nullptr));
        }
        bool expected = true;
        for (const ProfileWrite& w : c.writes)
            expected =
                WritePrivateProfileStringA(w.section, w.key, w.value, plain.c_str()) && expected;
        const ProfileWrite& first = c.writes[0];
        int written =
            c.writes.size() == 1
                ? WriteProfileReplacing(first.section, first.key, first.value, path.c_str())
                : WriteProfilesReplacing(c.writes.data(), (int)c.writes.size(), path.c_str());
        EXPECT_EQ(written != 0, expected);
        EXPECT_EQ(Exists(path), Exists(plain));
        EXPECT_EQ(ReadFile(path), ReadFile(plain));
        if (c.exists) {
            EXPECT_EQ(ReadFile(link), text);
        }
        EXPECT_FALSE(AnyMatch("C:\\QTEST\\~QV*.TMP"));
    }

    // Read back through the profile functions, which read the file before it was replaced.
    std::ofstream(path, std::ios::binary) << text;
    char value[64];
    GetPrivateProfileStringA("boot", "shell", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "explorer.exe");
    WriteProfileReplacing("boot", "shell", "later.exe", path.c_str());
    GetPrivateProfileStringA("boot", "shell", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "later.exe");

    // A hidden system file is replaced by one that is hidden and system too.
    const DWORD hiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), hiddenSystem));
    ASSERT_EQ(GetFileAttributesA(path.c_str()) & hiddenSystem, hiddenSystem);
    EXPECT_TRUE(WriteProfileReplacing("boot", "shell", "hidden.exe", path.c_str()));
    GetPrivateProfileStringA("boot", "shell", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "hidden.exe");
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & hiddenSystem, hiddenSystem);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A section the system keeps in the registry is written there, as before.
    std::string winIni = std::string(Globals.WindowsDirectory) + "\\WIN.INI";
    EXPECT_TRUE(WriteProfileReplacing("Extensions", "QVT", "mapped.exe ^.QVT", winIni.c_str()));
    GetProfileStringA("Extensions", "QVT", "", value, sizeof value);
    EXPECT_STREQ(value, "mapped.exe ^.QVT");

    // No folder for the copy: nothing is written, nothing is made.
    EXPECT_EQ(WriteProfileReplacing("boot", "shell", "x", "C:\\QTEST\\NONE\\USER.INI"), 0);
    EXPECT_FALSE(Exists("C:\\QTEST\\NONE"));

    // A file that cannot be replaced (another program holds it open) keeps its text: none
    // of the writes is made, and the copy is gone.
    std::ofstream(path, std::ios::binary) << text;
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProfileWrite chain[] = {{"boot", "tyx.system.drv", "SYSTEM.DRV"},
                                  {"boot", "SYSTEM.DRV", "tyxsys.drv"}};
    EXPECT_EQ(WriteProfilesReplacing(chain, 2, path.c_str()), 0);
    CloseHandle(held);
    EXPECT_EQ(ReadFile(path), text);
    EXPECT_FALSE(AnyMatch("C:\\QTEST\\~QV*.TMP"));
}

}  // namespace

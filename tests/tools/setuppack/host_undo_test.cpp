// setuppack uninstall on the host: Wine's registry files edited as text (values read, set
// back and removed in place, keys removed only when nothing is left in them, keys that Wine
// writes no block for taken as there), and the command on a scratch prefix: a link that
// stands where an installed file was is kept, never followed; a text that is no record is
// refused.
#include "tools/setuppack/host_registry.h"
#include "tools/setuppack/host_undo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <map>
#include <string>
#include <vector>

#include "tests/common/tool_test.h"
#include "tools/common/switches.h"

using namespace tooltest;

static std::string g_setuppack;

namespace {

const char kSystem[] =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
    "[Software\\\\Classes\\\\.pdf] 1797196453\n#time=1dd8b46e7232dda\n@=\"pdffile\"\n"
    "\"Content Type\"=\"application/pdf\"\n\n"
    "[Software\\\\Classes\\\\Quorvin.Document\\\\shell\\\\open\\\\command] 1797196453\n"
    "#time=1dd8b46e7235c60\n@=\"\\\"C:\\\\ORVEX\\\\Q.EXE\\\" %1\"\n\n"
    "[Software\\\\Classes\\\\caf\\xe9] 1797196453\n#time=1\n\"Nom\"=\"caf\\x00e9\"\n\n"
    "[Software\\\\Classes\\\\Env] 1797196453\n#time=1\n\"Path\"=str(2):\"%SystemRoot%\"\n";

}  // namespace

TEST(HostRegistryText, ReadsValuesAndKeys)
{
    const std::string text = kSystem;
    struct Case {
        const char* key;
        const char* name;
        bool found;
        const char* value;
    } cases[] = {
        {"Software\\Classes\\.pdf", "", true, "pdffile"},
        {"SOFTWARE\\classes\\.PDF", "content type", true, "application/pdf"},
        {"Software\\Classes\\.pdf", "Missing", false, ""},
        {"Software\\Classes\\Quorvin.Document\\shell\\open\\command", "", true,
         "\"C:\\ORVEX\\Q.EXE\" %1"},
        {"Software\\Classes\\Env", "Path", true, "%SystemRoot%"},
        {"Software\\Classes\\Nothing", "", false, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(RegTextValue(text, c.key, c.name, &value), c.found) << c.key << " " << c.name;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.key;
        }
    }
    std::string accented;
    EXPECT_TRUE(RegTextValue(text, "Software\\Classes\\caf\xe9", "Nom", &accented));
    EXPECT_EQ(accented, "caf\xe9");
    EXPECT_TRUE(RegTextKeyThere(text, "Software\\Classes\\Quorvin.Document\\shell"));
    EXPECT_FALSE(RegTextFindKey(text, "Software\\Classes\\Quorvin.Document\\shell", nullptr,
                                nullptr));
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Classes\\Quorvin"));
}

TEST(HostRegistryText, SetsBackAndRemoves)
{
    struct Case {
        const char* what;
        const char* key;
        const char* name;
        const char* value;
        bool removes;
        const char* before;  // the lines the edit replaces
        const char* after;
    } cases[] = {
        {"set back in place", "Software\\Classes\\.pdf", "", "pdffile2", false, "@=\"pdffile\"\n",
         "@=\"pdffile2\"\n"},
        {"removed", "Software\\Classes\\.pdf", "Content Type", "", true,
         "\"Content Type\"=\"application/pdf\"\n", ""},
        {"added in name order", "Software\\Classes\\.pdf", "Alpha", "a\\\"b", false,
         "\"Content Type\"", "\"Alpha\"=\"a\\\\\\\"b\"\n\"Content Type\""},
        {"expandable stays so", "Software\\Classes\\Env", "Path", "%WINDIR%", false,
         "\"Path\"=str(2):\"%SystemRoot%\"\n", "\"Path\"=str(2):\"%WINDIR%\"\n"},
    };
    for (const Case& c : cases) {
        std::string text = kSystem, expected = kSystem;
        expected.replace(expected.find(c.before), std::string(c.before).size(), c.after);
        EXPECT_TRUE(RegTextSetValue(&text, c.key, c.name, c.value, c.removes)) << c.what;
        EXPECT_EQ(text, expected) << c.what;
    }
    std::string text = kSystem;
    EXPECT_FALSE(RegTextSetValue(&text, "Software\\Classes\\Gone", "", "x", false));
    EXPECT_EQ(text, kSystem);
}

// What the fuzzer found: a value longer than 1,023 characters, a last line without its
// line break, a name a hand-edited file holds twice, a NUL in a value's text.
TEST(HostRegistryText, LongValuesUnendedLinesAndTwiceGivenNames)
{
    const std::string key = "Software\\Q", head = "[Software\\\\Q] 1797196453\n";
    struct Case {
        std::string text, name, value;
    } cases[] = {
        {head + "\"Long\"=\"" + std::string(1500, 'L') + "\"\n", "Long", std::string(1200, 'V')},
        {head + "\"A\"=\"a\"", "B", "b"},
        {head + "\"Twice\"=\"1\"\n\"twice\"=\"2\"\n", "Twice", "3"},
        {head + "\"Raw\"=dword:1" + std::string(1, '\0') + "junk\n", "Raw", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value, again;
        if (RegTextValue(c.text, key, c.name, &value)) {  // written back, it reads the same
            std::string back = c.text;
            ASSERT_TRUE(RegTextSetValue(&back, key, c.name, value, false));
            EXPECT_TRUE(RegTextValue(back, key, c.name, &again) && again == value) << back;
        }
        std::string text = c.text;
        ASSERT_TRUE(RegTextSetValue(&text, key, c.name, c.value, false));
        EXPECT_TRUE(RegTextValue(text, key, c.name, &value) && value == c.value) << text;
        ASSERT_TRUE(RegTextSetValue(&text, key, c.name, "", true));
        EXPECT_FALSE(RegTextValue(text, key, c.name, &value)) << text;
    }
}

// Values that are not strings (a person's dword, binary data Wine wraps over lines, an
// expandable string, a list of strings) read with their type, and given back with it over
// the string an installation wrote: the file's text as it was (a wrapped value on one line,
// which reads the same). A type that does not fit its text is written as a string, so a
// crafted record cannot put lines into the file. The same in a plain tree's registration file.
TEST(HostRegistryText, ValuesOfOtherTypesComeBackWithTheirType)
{
    const std::string key = "Software\\Q", head = "[Software\\\\Q] 1797196453\n#time=1\n";
    struct Case {
        const char* line;  // the value as Wine writes it
        const char* type;
        const char* value;
        bool oneLine;
    } cases[] = {
        {"\"V\"=dword:00000010\n", "dword", "00000010", true},
        {"\"V\"=hex:01,02,\\\n  03,04\n", "hex", "01,02,03,04", false},
        {"\"V\"=str(2):\"%SystemRoot%\\\\x\"\n", "str(2)", "%SystemRoot%\\x", true},
        {"\"V\"=hex(7):61,00,00,00\n", "hex(7)", "61,00,00,00", true},
        {"\"V\"=\"dword:00000010\"\n", "", "dword:00000010", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string before = head + c.line + "\"W\"=\"w\"\n";
        std::string value, type;
        ASSERT_TRUE(RegTextValue(before, key, "V", &value, &type));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(value, c.value);
        std::string text = head + "\"V\"=\"installed\"\n\"W\"=\"w\"\n";  // as imported
        ASSERT_TRUE(RegTextSetValue(&text, key, "V", value, false, type));
        std::string again, againType;
        EXPECT_TRUE(RegTextValue(text, key, "V", &again, &againType) && again == value &&
                    againType == type)
            << text;
        if (c.oneLine) {
            EXPECT_EQ(text, before);
        }
        // A plain tree's registration file: the installation's entry taken out, the value's
        // own entry is what it holds.
        const std::string reg4 = std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Q]\r\n\"V\"=") +
                                 (type.empty() ? Reg4String(value) : type + ":" + value) + "\r\n\r\n";
        std::string file = reg4 + "[HKEY_CURRENT_USER\\Q]\r\n\"V\"=\"installed\"\r\n\r\n";
        Reg4SetValue(&file, "HKEY_CURRENT_USER\\Q", "V", value, false, type);
        EXPECT_EQ(file, reg4);
        file = "REGEDIT4\r\n\r\n";
        Reg4SetValue(&file, "HKEY_CURRENT_USER\\Q", "V", value, false, type);
        EXPECT_TRUE(Reg4Value(file, "HKEY_CURRENT_USER\\Q", "V", &again, &againType) &&
                    again == value && againType == type)
            << file;
    }
    std::string text = head, value;
    ASSERT_TRUE(RegTextSetValue(&text, key, "V", "1\n[Software\\Evil]", false, "dword"));
    EXPECT_TRUE(RegTextValue(text, key, "V", &value) && value == "1\n[Software\\Evil]") << text;
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Evil")) << text;
}

TEST(HostRegistryText, RemovesOnlyEmptyKeys)
{
    std::string text = kSystem;
    const std::string command = "Software\\Classes\\Quorvin.Document\\shell\\open\\command";
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_NOT_EMPTY);  // its value is there
    ASSERT_TRUE(RegTextSetValue(&text, command, "", "", true));
    EXPECT_EQ(RegTextRemoveKey(&text, "Software\\Classes\\Quorvin.Document"), KEY_ABSENT);
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_REMOVED);
    std::string expected = kSystem;
    size_t start = expected.find("[Software\\\\Classes\\\\Quorvin");
    expected.erase(start, expected.find("[Software\\\\Classes\\\\caf") - start);
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(RegTextKeyThere(text, "Software\\Classes\\Quorvin.Document\\shell"));
    EXPECT_EQ(RegTextRemoveKey(&text, command), KEY_ABSENT);

    // A key that came after the last block goes with the blank line before it: the file ends
    // with its last value's line again, as Wine wrote it.
    std::string last =
        std::string(kSystem) + "\n[Software\\\\Classes\\\\Zed] 1797196453\n#time=1\n@=\"z\"\n";
    ASSERT_TRUE(RegTextSetValue(&last, "Software\\Classes\\Zed", "", "", true));
    EXPECT_EQ(RegTextRemoveKey(&last, "Software\\Classes\\Zed"), KEY_REMOVED);
    EXPECT_EQ(last, kSystem);
}

// The registration file of a plain tree (REGEDIT4, a block a value, the last entry of a
// value winning): an installation's entries taken out again leave the text that was there
// before, byte for byte, and an earlier entry of the same value is what it then holds.
TEST(HostRegistryText, RegistrationFileOfAPlainTree)
{
    const std::string before = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.qdf]\r\n@=\"Old\"\r\n\r\n";
    const std::string installed =
        before + "[HKEY_CLASSES_ROOT\\.qdf]\r\n@=\"New \\\"1\\\"\"\r\n\r\n"
                 "[HKEY_CLASSES_ROOT\\Q.Doc\\shell]\r\n\"Name\"=\"x\"\r\n\r\n"
                 "[HKEY_CLASSES_ROOT\\Q.Doc\\shell]\r\n\"Gone\"=-\r\n\r\n";
    std::string value;
    EXPECT_TRUE(Reg4Value(installed, "hkey_classes_root\\.QDF", "", &value));
    EXPECT_EQ(value, "New \"1\"");
    EXPECT_FALSE(Reg4Value(installed, "HKEY_CLASSES_ROOT\\Q.Doc\\shell", "Gone", &value));
    EXPECT_TRUE(Reg4KeyThere(installed, "HKEY_CLASSES_ROOT\\Q.Doc"));
    EXPECT_FALSE(Reg4KeyThere(installed, "HKEY_CLASSES_ROOT\\Q"));

    std::string text = installed;
    EXPECT_EQ(Reg4RemoveKey(&text, "HKEY_CLASSES_ROOT\\Q.Doc"), KEY_NOT_EMPTY);
    EXPECT_EQ(Reg4RemoveKey(&text, "HKEY_CLASSES_ROOT\\Q.Doc\\shell"), KEY_NOT_EMPTY);
    Reg4SetValue(&text, "HKEY_CLASSES_ROOT\\Q.Doc\\shell", "Name", "", true);
    Reg4SetValue(&text, "HKEY_CLASSES_ROOT\\Q.Doc\\shell", "Gone", "", true);
    EXPECT_EQ(Reg4RemoveKey(&text, "HKEY_CLASSES_ROOT\\Q.Doc\\shell"), KEY_ABSENT);
    EXPECT_EQ(Reg4RemoveKey(&text, "HKEY_CLASSES_ROOT\\Q.Doc"), KEY_ABSENT);
    Reg4SetValue(&text, "HKEY_CLASSES_ROOT\\.qdf", "", "Old", false);
    EXPECT_EQ(text, before);
    EXPECT_TRUE(Reg4HasEntries(text));

    // A value whose earlier entry is not the one to set back gets a block of its own; a
    // value removed takes its key's emptied block along.
    Reg4SetValue(&text, "HKEY_CLASSES_ROOT\\.qdf", "", "Older\\one", false);
    EXPECT_EQ(text, "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.qdf]\r\n@=\"Older\\\\one\"\r\n\r\n");
    Reg4SetValue(&text, "HKEY_CLASSES_ROOT\\.qdf", "", "", true);
    EXPECT_EQ(text, "REGEDIT4\r\n\r\n");
    EXPECT_FALSE(Reg4HasEntries(text));
}

// An installation into a scratch prefix (no Wine on the PATH), then a person's changes: an
// installed file replaced by a link to a file outside, and the undo.
TEST(HostUninstall, KeepsALinkAndRefusesWhatIsNoRecord)
{
    fs::path dir = ScratchDir("host_undo_test"), product = dir / "product";
    fs::path app = dir / "drive_c" / "APP", outside = dir / "outside.txt";
    fs::create_directories(product / "files");
    fs::create_directories(dir / "drive_c" / "windows");
    fs::create_directories(dir / "bin");
    Save(product / "UNPACK.INI",
         std::string("[InstallOptions]\r\nProduct=T1\r\nMarket=ROM\r\nRebootIsAllowed=No\r\n"
                     "DefAppDiskDrive=C:\r\nDefAppDir=\\APP\r\nGroupName=T\r\n\r\n"
                     "[ViewerPgm]\r\n1=1,A.DAT,5,N,.\r\n2=1,B.DAT,5,N,.\r\n"
                     "INI-1=APP.INI,S,k,v\r\nGroupTotalBytes=10\r\n"));
    Save(product / "files" / "A.DAT", std::string("hello"));
    Save(product / "files" / "B.DAT", std::string("world"));
    Save(outside, std::string("not the installation's"));
    const std::string path = "PATH=" + (dir / "bin").string() + " ";
    std::string out;
    int code = RunCommand(path + g_setuppack + " install --script '" +
                              (product / "UNPACK.INI").string() + "' --files '" +
                              (product / "files").string() + "' --wine-prefix '" + dir.string() +
                              "'",
                          dir / "install.txt", &out);
    // The script has no Program Manager titles nor type manager files: those fail (exit 2),
    // the files and the setting are there.
    ASSERT_EQ(code, 2) << out;
    for (const fs::path& p : {app / "INSTALL.LOG", app / "B.DAT", dir / "drive_c" / "windows" / "APP.INI"})
        ASSERT_TRUE(fs::exists(p)) << p;
    fs::remove(app / "A.DAT");
    fs::create_symlink(outside, app / "A.DAT");

    const std::string uninstall = path + g_setuppack + " uninstall 'C:\\APP\\INSTALL.LOG' --wine-prefix '" +
                                  dir.string() + "'";
    code = RunCommand(uninstall, dir / "uninstall.txt", &out);
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("kept"), std::string::npos) << out;
    Bytes kept = Load(outside);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not the installation's");
    EXPECT_TRUE(fs::is_symlink(app / "A.DAT"));
    EXPECT_FALSE(fs::exists(app / "B.DAT"));
    EXPECT_FALSE(fs::exists(dir / "drive_c" / "windows" / "APP.INI"));
    EXPECT_FALSE(fs::exists(app / "INSTALL.LOG"));

    Save(app / "INSTALL.LOG", std::string("{\"kind\": \"file\"}\n"));
    code = RunCommand(uninstall, dir / "refused.txt", &out);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("it is not an installation record"), std::string::npos) << out;
    fs::remove_all(dir);
}

// On a fresh prefix the installation makes what setup makes: the INI file a repeatable line
// names (opened with create, even when the line then finds no section) and the fonts'
// metrics folder; the record knows they are new, and the uninstall takes them away. A
// named pipe where an installed file, an INI file or the record stands never holds either
// command up: each is refused by name, the dry run too.
TEST(HostUninstall, WhatTheInstallationMadeGoesAndNamedPipesAreRefused)
{
    fs::path dir = ScratchDir("host_undo_made"), product = dir / "product";
    fs::path windows = dir / "drive_c" / "windows", app = dir / "drive_c" / "APP";
    fs::create_directories(product / "files");
    fs::create_directories(windows);
    fs::create_directories(dir / "bin");
    Save(product / "UNPACK.INI",
         std::string("[InstallOptions]\r\nProduct=T1\r\nMarket=ROM\r\nRebootIsAllowed=No\r\n"
                     "DefAppDiskDrive=C:\r\nDefAppDir=\\APP\r\nGroupName=T\r\n\r\n"
                     "[ViewerPgm]\r\n1=1,A.DAT,5,N,.\r\nMUL-1=QUORTEST.INI,S,k,v\r\n"
                     "INI-1=APP.INI,S,k,v\r\nGroupTotalBytes=5\r\n"
                     "[TyxDllAndDrv]\r\n1=1,TYX32.NDL,5,N,.\r\n2=1,TYXSYS.DRV,5,N,.\r\n"));
    for (const char* f : {"A.DAT", "TYX32.NDL", "TYXSYS.DRV"})
        Save(product / "files" / f, std::string("hello"));
    const std::string path = "timeout 20 env PATH=" + (dir / "bin").string() + " ";
    const std::string install = path + g_setuppack + " install --script '" +
                                (product / "UNPACK.INI").string() + "' --files '" +
                                (product / "files").string() + "' --wine-prefix '" +
                                dir.string() + "'";
    std::string out;
    RunCommand(install, dir / "install.txt", &out);  // no language library: items fail
    EXPECT_TRUE(fs::is_directory(windows / "PFM")) << out;
    ASSERT_TRUE(fs::is_regular_file(windows / "QUORTEST.INI")) << out;
    EXPECT_EQ(fs::file_size(windows / "QUORTEST.INI"), 0u);

    fs::remove(app / "A.DAT");
    ASSERT_EQ(mkfifo((app / "A.DAT").c_str(), 0600), 0);
    const std::string uninstall = path + g_setuppack + " uninstall 'C:\\APP\\INSTALL.LOG' " +
                                  "--wine-prefix '" + dir.string() + "'";
    EXPECT_EQ(RunCommand(uninstall + " --dry-run", dir / "dry.txt", &out), 0) << out;
    EXPECT_NE(out.find("keep C:\\APP\\A.DAT: changed since installation"), std::string::npos)
        << out;
    EXPECT_EQ(RunCommand(uninstall, dir / "uninstall.txt", &out), 0) << out;
    EXPECT_FALSE(fs::exists(windows / "PFM")) << out;
    EXPECT_FALSE(fs::exists(windows / "QUORTEST.INI")) << out;

    // A pipe as the INI file a setting goes into, and as the record itself.
    fs::remove(app / "A.DAT");  // the pipe the uninstall kept
    ASSERT_EQ(mkfifo((windows / "APP.INI").c_str(), 0600), 0);
    EXPECT_EQ(RunCommand(install, dir / "again.txt", &out), 2) << out;
    EXPECT_NE(out.find("APP.INI: its copy as it was cannot be kept (not a regular file"),
              std::string::npos)
        << out;
    fs::remove(app / "INSTALL.LOG");
    ASSERT_EQ(mkfifo((app / "INSTALL.LOG").c_str(), 0600), 0);
    EXPECT_EQ(RunCommand(uninstall + " --dry-run", dir / "record.txt", &out), 1) << out;
    EXPECT_NE(out.find("not a regular file"), std::string::npos) << out;
    fs::remove_all(dir);
}

namespace {

std::vector<std::string> Tree(const fs::path& d)
{
    std::vector<std::string> names;
    if (!fs::exists(d))
        return names;
    for (const auto& e : fs::recursive_directory_iterator(d))
        names.push_back(fs::relative(e.path(), d).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const fs::path& p)
{
    Bytes b = Load(p);
    return std::string(b.begin(), b.end());
}

const char kRootReg[] = "REGEDIT\r\nHKEY_CLASSES_ROOT\\.qdf = Quorvin.Document\r\n"
                        "HKEY_CLASSES_ROOT\\Quorvin.Document\\shell\\open\\command = "
                        "C:\\APP\\QUOR.EXE %1\r\n";

// An installation into a plain folder tree, recorded as setuppack install records it: a
// program, a registration file merged, an INI setting, a group with an item.
void InstallIntoRoot(const fs::path& root)
{
    HostSettings s;
    s.target.form = HOST_ROOT;
    s.target.dir = root.string();
    s.windowsDirectory = "C:\\WINDOWS";
    s.destination = "C:\\APP";
    s.reader.content = [](const std::string& member, uint16_t, std::string* out) {
        *out = member == "QUOR.RE_" ? kRootReg : "content of " + member;
        return true;
    };
    s.reader.attributes = [](const std::string&, uint16_t* a) {
        *a = 0x20;
        return true;
    };
    Plan plan;
    plan.product = "T1";
    plan.destination = "C:\\APP";
    auto file = [&](const char* member, const char* target) {
        PlanAction a;
        a.kind = PLAN_FILE;
        a.member = member;
        a.target = target;
        a.date = "1994-01-31 12:00:00";
        plan.actions.push_back(a);
    };
    file("QUOR.EX_", "C:\\APP\\QUOR.EXE");
    file("QUOR.RE_", "C:\\APP\\QUOR.REG");
    PlanAction merge;
    merge.kind = PLAN_REGISTRY;
    merge.file = "C:\\APP\\QUOR.REG";
    merge.entries = PlanRegistryEntries(kRootReg);
    plan.actions.push_back(merge);
    PlanAction ini;
    ini.kind = PLAN_INI;
    ini.file = "C:\\WINDOWS\\QUOR.INI";
    ini.iniSection = "Paths";
    ini.key = "Help";
    ini.value = "C:\\APP\\QUOR.HLP";
    plan.actions.push_back(ini);
    PlanAction line = ini;
    line.adds = true;
    line.iniSection = "Paths";  // the editor adds lines to a section that is there
    line.key = "Plugin";
    line.value = "QSEARCH.DLL";
    plan.actions.push_back(line);
    PlanAction progman;
    progman.kind = PLAN_PROGMAN;
    progman.group = "Quorvin";
    progman.commands = {"[CreateGroup(Quorvin)]", "[AddItem(C:\\APP\\QUOR.EXE,Reader)]"};
    plan.actions.push_back(progman);

    HostExecutor executor(s);
    HostRecorder recorder(s, &executor);
    std::string problem;
    ASSERT_TRUE(recorder.Begin(plan, &problem)) << problem;
    ASSERT_TRUE(CarryOutPlan(plan, recorder.executor()).completed) << executor.problem();
    ASSERT_TRUE(executor.Finish()) << executor.problem();
}

}  // namespace

// A plain folder tree is left as it was before the installation: the drive's folder, the
// registration file and the menu folder go when the installation made them and nothing
// else is left in them. A person's own file beside them stays, and so does a registration
// file of theirs, byte for byte, without the installation's entries. An edited menu entry
// is kept, and so is its group.
TEST(HostUninstall, APlainTreeHoldsWhatItHeldBefore)
{
    fs::path dir = ScratchDir("host_undo_root");
    const std::string userReg = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.qdf]\r\n@=\"Old.Document\"\r\n\r\n";
    struct Case {
        const char* what;
        std::map<std::string, std::string> before;  // files of the person's, by name
        bool editEntry;
    } cases[] = {
        {"a fresh root", {}, false},
        {"a root with a file of the user's", {{"notes.txt", "mine"}}, false},
        {"a root with a registration file of the user's", {{"registry.reg", userReg}}, false},
        {"an edited menu entry", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path root = dir / "root";
        fs::remove_all(root);
        fs::create_directories(root);
        for (const auto& f : c.before)
            Save(root / f.first, f.second);
        InstallIntoRoot(root);
        const fs::path entry = root / "menu" / "Quorvin" / "Reader.desktop";
        ASSERT_TRUE(fs::exists(entry));
        ASSERT_TRUE(fs::exists(root / "registry.reg"));
        if (c.editEntry)
            Save(entry, Text(entry) + "Comment=mine\n");
        std::string out;
        int code = RunCommand(g_setuppack + " uninstall 'C:\\APP\\INSTALL.LOG' --root '" +
                                  root.string() + "'",
                              dir / "uninstall.txt", &out);
        EXPECT_EQ(code, 0) << out;
        std::vector<std::string> expected;
        for (const auto& f : c.before)
            expected.push_back(f.first);
        if (c.editEntry) {
            expected = {"menu", "menu/Quorvin", "menu/Quorvin/Reader.desktop"};
            EXPECT_NE(out.find("Quorvin\\Reader: kept: changed since installation"),
                      std::string::npos)
                << out;
        }
        EXPECT_EQ(Tree(root), expected) << out;
        for (const auto& f : c.before)
            EXPECT_EQ(Text(root / f.first), f.second) << f.first;
    }
    fs::remove_all(dir);
}

// A registry value the installation wrote over a person's value of another type (a dword)
// comes back with that type, the line as Wine wrote it; and a key the installation added
// after the last block of system.reg goes without leaving a blank line at the file's end.
TEST(HostUninstall, RegistryValuesComeBackWithTheirTypeAndTheFilesEndAsTheyDid)
{
    fs::path dir = ScratchDir("host_undo_types"), prefix = dir / "prefix";
    fs::create_directories(prefix / "drive_c" / "APP");
    const std::string userHead =
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n#arch=win64\n"
        "\n[Software\\\\Q] 1797196453\n#time=1\n";
    const std::string userBefore = userHead + "\"V\"=dword:00000010\n";
    Save(prefix / "user.reg", userHead + "\"V\"=\"installed\"\n");
    Save(prefix / "system.reg",
         std::string(kSystem) + "\n[Software\\\\Classes\\\\Zed] 1797196453\n#time=1\n@=\"z\"\n");
    Save(prefix / "drive_c" / "APP" / "INSTALL.LOG",
         std::string("{\"kind\": \"record\", \"format\": 1, \"product\": \"T\", \"version\": \"\", "
                     "\"language\": 1, \"destination\": \"C:\\\\APP\", \"record\": "
                     "\"C:\\\\APP\\\\INSTALL.LOG\", \"result\": \"done\", \"changes\": []}\n"
                     "{\"pass\": 0, \"section\": \"S\", \"kind\": \"registry\", \"result\": "
                     "\"done\", \"changes\": [{\"item\": \"registry\", \"path\": "
                     "\"HKEY_CURRENT_USER\\\\Software\\\\Q\", \"key\": \"V\", \"before\": "
                     "{\"exists\": true, \"value\": \"00000010\", \"type\": \"dword\"}, "
                     "\"after\": {\"exists\": true, \"value\": \"installed\"}}, {\"item\": "
                     "\"key\", \"path\": \"HKEY_CLASSES_ROOT\\\\Zed\", \"before\": {\"exists\": "
                     "false}, \"after\": {\"exists\": true}}, {\"item\": \"registry\", \"path\": "
                     "\"HKEY_CLASSES_ROOT\\\\Zed\", \"key\": \"\", \"before\": {\"exists\": false, "
                     "\"value\": null}, \"after\": {\"exists\": true, \"value\": \"z\"}}]}\n"));
    std::string out;
    EXPECT_EQ(RunCommand(g_setuppack + " uninstall 'C:\\APP\\INSTALL.LOG' --wine-prefix '" +
                             prefix.string() + "'",
                         dir / "uninstall.txt", &out),
              0)
        << out;
    EXPECT_EQ(Text(prefix / "user.reg"), userBefore) << out;
    EXPECT_EQ(Text(prefix / "system.reg"), kSystem) << out;
    fs::remove_all(dir);
}

namespace {

// A product that replaces a person's file, sets a WIN.INI value the person had, adds a
// repeatable line to WIN.INI, makes an INI file of its own and merges registry entries, with enough files that its
// installation takes a while; installed into a plain tree with a person's files.
struct KillProduct {
    fs::path dir, product, root;

    explicit KillProduct(const fs::path& d) : dir(d), product(d / "product"), root(d / "root")
    {
        fs::create_directories(product / "files");
        std::string files;
        for (int i = 0; i < 24; i++) {
            const std::string name = "F" + std::to_string(i) + ".DAT";
            Save(product / "files" / name, "file " + std::to_string(i));
            files += std::to_string(i + 2) + "=1," + name + ",6,N,.\\D" + std::to_string(i % 4) +
                     "\r\n";
        }
        Save(product / "files" / "MINE.DAT", std::string("new data"));
        Save(product / "files" / "QUOR.REG", std::string(kRootReg));
        Save(product / "UNPACK.INI",
             "[InstallOptions]\r\nProduct=T1\r\nMarket=ROM\r\nRebootIsAllowed=No\r\n"
             "DefAppDiskDrive=C:\r\nDefAppDir=\\APP\r\nGroupName=T\r\n\r\n[ViewerPgm]\r\n"
             "Regedit=1,QUOR.REG," + std::to_string(sizeof kRootReg - 1) + ",A,.\r\n"
             "1=1,MINE.DAT,8,N,WINDOWSDIR\r\n" + files +
             "INI-1=WIN.INI,windows,Beep,no\r\nMUL-1=WIN.INI,Fonts,Font,Q.PFB\r\n"
             "INI-2=APP.INI,S,k,v\r\n"
             "GroupTotalBytes=400\r\n");
    }
    // The person's tree before: WIN.INI with a blank line, a file the product replaces, a
    // registration file of theirs.
    void Prepare() const
    {
        fs::remove_all(root);
        fs::create_directories(root / "c" / "WINDOWS");
        Save(root / "c" / "WINDOWS" / "WIN.INI",
             std::string("[windows]\r\nBeep=yes\r\n\r\n[Fonts]\r\nArial=ARIAL.TTF\r\n"));
        Save(root / "c" / "WINDOWS" / "MINE.DAT", std::string("the person's data"));
        Save(root / "registry.reg",
             std::string("REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\.txt]\r\n@=\"txtfile\"\r\n\r\n"));
        // The same dates every time, to compare the trees of two moments.
        const struct timespec times[2] = {{915246246, 0}, {915246246, 0}};
        for (const char* f : {"c/WINDOWS/WIN.INI", "c/WINDOWS/MINE.DAT", "registry.reg"})
            utimensat(AT_FDCWD, (root / f).c_str(), times, 0);
    }
    std::vector<std::string> Install() const
    {
        return {g_setuppack, "install", "--script", (product / "UNPACK.INI").string(), "--files",
                (product / "files").string(), "--root", root.string()};
    }
    std::vector<std::string> Uninstall() const
    {
        return {g_setuppack, "uninstall", "C:\\APP\\INSTALL.LOG", "--root", root.string()};
    }
};

// Every file of a tree with its bytes and its date (the registration file's too: the undo
// that gives its text back gives its date back); every folder.
std::string TreeState(const fs::path& d)
{
    std::string out;
    std::vector<std::string> names = Tree(d);
    for (const std::string& name : names) {
        const fs::path p = d / name;
        out += name;
        if (fs::is_regular_file(p)) {
            struct stat st;
            stat(p.c_str(), &st);
            out += " {" + Text(p) + "} " + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec);
        }
        out += "\n";
    }
    return out;
}

// Temporary files anywhere in the tree: the tools' and the INI editor's.
std::vector<std::string> Temporaries(const fs::path& d)
{
    std::vector<std::string> found;
    for (const std::string& name : Tree(d)) {
        const std::string leaf = fs::path(name).filename().string();
        if (leaf.rfind(".setuppack", 0) == 0 || leaf.rfind("~QV", 0) == 0)
            found.push_back(name);
    }
    return found;
}

struct Spawned {
    int exit = -1;    // its exit code, or -1 when a signal ended it
    std::string out;  // standard output and error
};

// The program started with a file-size limit (its signal ignored, so a write fails as on a
// full disk), and with a signal sent after delayUs microseconds unless it ends first.
Spawned Spawn(const std::vector<std::string>& args, const fs::path& log, long fileLimit = -1,
              int sig = 0, long delayUs = 0)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fileLimit >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {(rlim_t)fileLimit, (rlim_t)fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (sig) {
        usleep((useconds_t)delayUs);
        kill(pid, sig);
    }
    waitpid(pid, &status, 0);
    Spawned s;
    s.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    s.out = Text(log);
    return s;
}

// The uninstall, run again while it exits 2 (a few times at most): its last result.
Spawned UninstallUntilDone(const KillProduct& k)
{
    Spawned s;
    for (int round = 0; round < 4; round++) {
        s = Spawn(k.Uninstall(), k.dir / "uninstall.txt");
        if (s.exit != 2)
            break;
    }
    return s;
}

// Every file below a folder by name: its bytes and its change and modification times to
// the nanosecond, so that a run that only reads can be shown to have left all alone.
std::map<std::string, std::string> Snapshot(const fs::path& d)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        files[fs::relative(e.path(), d).string()] =
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
            std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + " " +
            (e.is_regular_file() ? Text(e.path()) : "");
    }
    return files;
}

void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = Text(file);
    ASSERT_NE(text.find(from), std::string::npos) << file << ": " << from;
    text.replace(text.find(from), from.size(), to);
    Save(file, text);
}

}  // namespace

// SIGKILL, SIGTERM and SIGINT at many moments of an installation, then the uninstall (run
// again while it exits 2): the tree is as it was, or the uninstall exits non-zero and says
// what it could not undo; never 0 with a difference. No temporary file stays.
TEST(HostUninstall, AnInstallationStoppedAtAnyMomentIsUndone)
{
    KillProduct k(ScratchDir("host_undo_kill"));
    k.Prepare();
    const std::string before = TreeState(k.root);
    auto start = std::chrono::steady_clock::now();
    Spawned whole = Spawn(k.Install(), k.dir / "install.txt");
    const long wholeUs = (long)std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    ASSERT_EQ(Text(k.root / "c" / "WINDOWS" / "MINE.DAT"), "new data") << whole.out;
    Spawned undone = UninstallUntilDone(k);
    ASSERT_EQ(undone.exit, 0) << undone.out;
    ASSERT_EQ(TreeState(k.root), before) << undone.out;

    const int signals[] = {SIGKILL, SIGTERM, SIGINT};
    const int kMoments = 20;
    int stoppedPartWay = 0;
    for (int sig : signals)
        for (int moment = 0; moment < kMoments; moment++) {
            const long delay = wholeUs * moment / kMoments;
            SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delay) + " us");
            k.Prepare();
            Spawned install = Spawn(k.Install(), k.dir / "install.txt", -1, sig, delay);
            stoppedPartWay += install.exit == -1 && fs::exists(k.root / "c" / "APP");
            if (fs::exists(k.root / "c" / "APP" / "INSTALL.LOG")) {
                Spawned u = UninstallUntilDone(k);
                if (u.exit == 0)
                    EXPECT_EQ(TreeState(k.root), before) << install.out << u.out;
                else
                    EXPECT_NE(u.out.find("setuppack:"), std::string::npos) << u.out;
            } else {
                EXPECT_EQ(TreeState(k.root), before) << install.out;
            }
            EXPECT_EQ(Temporaries(k.root), std::vector<std::string>()) << install.out;
        }
    EXPECT_GT(stoppedPartWay, 0) << "no moment fell inside the installation";
    fs::remove_all(k.dir);
}

// SIGKILL at many moments of an uninstall, then the uninstall again: the tree is as it was
// and no temporary file stays: the killed run's leftovers are removed by the names its
// header wrote ahead. A file of the same form that no run of the record named stays.
TEST(HostUninstall, AnUninstallKilledAtAnyMomentIsFinished)
{
    KillProduct k(ScratchDir("host_undo_killundo"));
    k.Prepare();
    const std::string before = TreeState(k.root);
    Spawn(k.Install(), k.dir / "install.txt");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Spawn(k.Uninstall(), k.dir / "uninstall.txt").exit, 0);
    const long wholeUs = (long)std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    const int kMoments = 20;
    for (int moment = 0; moment < kMoments; moment++) {
        const long delay = wholeUs * moment / kMoments;
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
        k.Prepare();
        Spawn(k.Install(), k.dir / "install.txt");
        const fs::path someoneElses = k.root / "c" / "WINDOWS" / ".setuppack-1-1.tmp";
        Save(someoneElses, std::string("not this record's"));
        Spawned u = Spawn(k.Uninstall(), k.dir / "uninstall.txt", -1, SIGKILL, delay);
        if (u.exit != 0) {  // killed before its end
            u = UninstallUntilDone(k);
            EXPECT_EQ(u.exit, 0) << u.out;
        }
        EXPECT_EQ(Text(someoneElses), "not this record's");
        fs::remove(someoneElses);
        EXPECT_EQ(TreeState(k.root), before) << u.out;
        EXPECT_EQ(Temporaries(k.root), std::vector<std::string>()) << u.out;
    }
    fs::remove_all(k.dir);
}

// A full disk (a file-size limit) at every line of the record: the installation stops
// before its next action and names the record, with exit 2 (1, nothing changed, when the
// header could not be written); the uninstall then gives the tree back.
TEST(HostUninstall, ARecordThatCannotBeWrittenStopsTheInstallation)
{
    KillProduct k(ScratchDir("host_undo_full"));
    k.Prepare();
    const std::string before = TreeState(k.root);
    const Spawned whole = Spawn(k.Install(), k.dir / "install.txt");
    ASSERT_EQ(whole.out.find("INSTALL.LOG"), std::string::npos) << whole.out;
    const std::string record = Text(k.root / "c" / "APP" / "INSTALL.LOG");
    std::vector<long> limits;
    for (size_t at = record.find('\n'); at != std::string::npos; at = record.find('\n', at + 1))
        limits.push_back((long)at - 20);  // inside each line
    ASSERT_GT(limits.size(), 20u);
    for (size_t n = 0; n < limits.size(); n++) {
        SCOPED_TRACE("the record cut in line " + std::to_string(n + 1));
        k.Prepare();
        Spawned install = Spawn(k.Install(), k.dir / "install.txt", limits[n]);
        EXPECT_EQ(install.exit, n == 0 ? 1 : 2) << install.out;
        EXPECT_NE(install.out.find("INSTALL.LOG"), std::string::npos) << install.out;
        if (n == 0) {
            EXPECT_EQ(TreeState(k.root), before) << install.out;
            continue;
        }
        Spawned u = UninstallUntilDone(k);
        EXPECT_EQ(u.exit, 0) << u.out;
        EXPECT_EQ(TreeState(k.root), before) << u.out;
    }
    fs::remove_all(k.dir);
}

// Two installations into one folder with a person's edits between them, then one
// uninstall: the edits survive (an INI file the installation made keeps the person's lines
// added to it), the registration file holds the person's entries again (neither
// installation started it afresh), and the copies of both runs are gone.
TEST(HostUninstall, TwoInstallationsKeepWhatAPersonDidBetweenThem)
{
    KillProduct k(ScratchDir("host_undo_two"));
    k.Prepare();
    const std::string registry = Text(k.root / "registry.reg");
    const Spawned first = Spawn(k.Install(), k.dir / "install.txt");
    Save(k.root / "c" / "APP" / "D1" / "F1.DAT", std::string("the person's edit"));
    const fs::path appIni = k.root / "c" / "WINDOWS" / "APP.INI";
    Save(appIni, Text(appIni) + "[Mine]\r\nx=1\r\n");
    Spawned second = Spawn(k.Install(), k.dir / "install.txt");
    ASSERT_EQ(second.exit, first.exit) << second.out;
    EXPECT_NE(Text(k.root / "registry.reg").find("txtfile"), std::string::npos);
    Spawned u = UninstallUntilDone(k);
    EXPECT_EQ(u.exit, 0) << u.out;
    EXPECT_EQ(Text(k.root / "c" / "APP" / "D1" / "F1.DAT"), "the person's edit") << u.out;
    EXPECT_EQ(Text(k.root / "registry.reg"), registry) << u.out;
    EXPECT_EQ(Text(k.root / "c" / "WINDOWS" / "MINE.DAT"), "the person's data");
    EXPECT_EQ(Text(appIni), "[Mine]\r\nx=1\r\n") << "an INI file it made went with a person's lines";
    EXPECT_FALSE(fs::exists(k.root / "c" / "APP" / "UNINSTAL")) << u.out;
    fs::remove_all(k.dir);
}

// A product installed into the drive's own folder (--destination 'C:\'): the uninstall
// removes the record before it tries the folder, which then goes too.
TEST(HostUninstall, AnInstallationIntoTheDrivesFolderIsUndoneWhole)
{
    KillProduct k(ScratchDir("host_undo_drive"));
    k.Prepare();
    fs::remove_all(k.root / "c");  // the drive's folder too: the installation makes it
    fs::remove(k.root / "registry.reg");
    fs::create_directories(k.root);
    std::vector<std::string> install = k.Install();
    install.push_back("--destination");
    install.push_back("C:\\");
    Spawned i = Spawn(install, k.dir / "install.txt");
    ASSERT_TRUE(fs::exists(k.root / "c" / "INSTALL.LOG")) << i.out;
    Spawned u = Spawn({g_setuppack, "uninstall", "C:\\INSTALL.LOG", "--root", k.root.string()},
                      k.dir / "uninstall.txt");
    EXPECT_EQ(u.exit, 0) << u.out;
    EXPECT_EQ(Tree(k.root), std::vector<std::string>()) << u.out;
    fs::remove_all(k.dir);
}

// An undo step whose removal fails (a read-only folder, for a user the permissions bind)
// is reported failed, never done: exit 2, the record stays, and the next run finishes.
TEST(HostUninstall, AStepThatFailsIsNotReportedDone)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "as root a read-only folder does not stop a removal";
    KillProduct k(ScratchDir("host_undo_readonly"));
    k.Prepare();
    const std::string before = TreeState(k.root);
    Spawn(k.Install(), k.dir / "install.txt");
    const fs::path folder = k.root / "c" / "APP" / "D2";
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    Spawned u = Spawn(k.Uninstall(), k.dir / "uninstall.txt");
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(u.exit, 2) << u.out;
    EXPECT_NE(u.out.find("F2.DAT: failed"), std::string::npos) << u.out;
    EXPECT_TRUE(fs::exists(k.root / "c" / "APP" / "INSTALL.LOG"));
    u = Spawn(k.Uninstall(), k.dir / "uninstall.txt");
    EXPECT_EQ(u.exit, 0) << u.out;
    EXPECT_EQ(TreeState(k.root), before) << u.out;
    fs::remove_all(k.dir);
}

// setuppack verify after each kind of damage to an installation in a plain tree: the state
// of the damaged item (and of none other), the exit code, and not a byte or date of the tree
// changed by the check.
TEST(HostVerify, SaysWhatIsNoLongerAsInstalled)
{
    fs::path dir = ScratchDir("host_verify");
    const fs::path root = dir / "root", app = root / "c" / "APP";
    const fs::path ini = root / "c" / "WINDOWS" / "QUOR.INI";
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::vector<std::string> notOk;  // "state: what", in the report's words
    } cases[] = {
        {"nothing changed", [] {}, {}},
        {"a file deleted", [&] { fs::remove(app / "QUOR.EXE"); }, {"missing: C:\\APP\\QUOR.EXE"}},
        {"a file damaged with its size and date",
         [&] {
             struct stat st;
             lstat((app / "QUOR.EXE").c_str(), &st);
             Replace(app / "QUOR.EXE", "content", "CONTENT");
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, (app / "QUOR.EXE").c_str(), times, 0);
         },
         {"changed: C:\\APP\\QUOR.EXE: content "}},
        {"a file truncated", [&] { fs::resize_file(app / "QUOR.EXE", 3); },
         {"changed: C:\\APP\\QUOR.EXE: size 3, "}},
        {"a setting removed", [&] { Replace(ini, "Help=C:\\APP\\QUOR.HLP\r\n", ""); },
         {"missing: C:\\WINDOWS\\QUOR.INI [Paths] Help"}},
        {"a setting changed by a person", [&] { Replace(ini, "QUOR.HLP", "MINE.HLP"); },
         {"changed: C:\\WINDOWS\\QUOR.INI [Paths] Help: C:\\APP\\MINE.HLP (installed: "
          "C:\\APP\\QUOR.HLP)"}},
        {"a repeatable line removed", [&] { Replace(ini, "Plugin=QSEARCH.DLL\r\n", ""); },
         {"missing: line C:\\WINDOWS\\QUOR.INI [Paths] Plugin=QSEARCH.DLL"}},
        {"a registry value removed", [&] { Replace(root / "registry.reg", "@=\"Quorvin.Document\"", ""); },
         {"missing: registry value HKEY_CLASSES_ROOT\\.qdf @"}},
        {"a shortcut removed", [&] { fs::remove(root / "menu" / "Quorvin" / "Reader.desktop"); },
         {"missing: item Reader of group Quorvin"}},
        {"the installation's folder removed", [&] { fs::remove_all(app); },
         {"missing: folder C:\\APP", "missing: C:\\APP\\QUOR.EXE", "missing: C:\\APP\\QUOR.REG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        fs::create_directories(root);
        InstallIntoRoot(root);
        const fs::path record = dir / "INSTALL.LOG";
        fs::copy_file(app / "INSTALL.LOG", record, fs::copy_options::overwrite_existing);
        c.damage();
        const auto before = Snapshot(root);
        std::string out;
        int code = RunCommand(g_setuppack + " verify '" + record.string() + "' --root '" +
                                  root.string() + "'",
                              dir / "verify.txt", &out);
        EXPECT_EQ(code, c.notOk.empty() ? 0 : 4) << out;
        EXPECT_EQ(Snapshot(root), before);
        std::vector<std::string> notOk;
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("ok: ", 0) != 0 && l.rfind("Verified ", 0) != 0)
                notOk.push_back(l);
        ASSERT_EQ(notOk.size(), c.notOk.size()) << out;
        for (size_t n = 0; n < notOk.size(); n++)
            EXPECT_EQ(notOk[n].substr(0, c.notOk[n].size()), c.notOk[n]) << out;
    }
    fs::remove_all(dir);
}

// The same check as JSON lines: the schema line, then an object an item with the keys the
// tools' readers take; a record that is no record is refused with exit 1.
TEST(HostVerify, WritesJsonLinesAndRefusesWhatIsNoRecord)
{
    fs::path dir = ScratchDir("host_verify_json"), root = dir / "root";
    fs::create_directories(root);
    InstallIntoRoot(root);
    Replace(root / "c" / "WINDOWS" / "QUOR.INI", "QUOR.HLP", "MINE.HLP");
    const std::string verify =
        g_setuppack + " verify 'C:\\APP\\INSTALL.LOG' --json --root '" + root.string() + "'";
    std::string out;
    EXPECT_EQ(RunCommand(verify, dir / "verify.txt", &out), 4) << out;
    EXPECT_EQ(out.rfind("{\"schema\": ", 0), 0u) << out;
    EXPECT_NE(out.find("{\"item\": \"ini\", \"path\": \"C:\\\\WINDOWS\\\\QUOR.INI\", \"section\": "
                       "\"Paths\", \"key\": \"Help\", \"state\": \"changed\", \"expected\": "
                       "\"C:\\\\APP\\\\QUOR.HLP\", \"found\": \"C:\\\\APP\\\\MINE.HLP\"}"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("{\"item\": \"file\", \"path\": \"C:\\\\APP\\\\QUOR.EXE\", \"state\": \"ok\"}"),
              std::string::npos)
        << out;
    Save(root / "c" / "APP" / "INSTALL.LOG", std::string("not a record\n"));
    EXPECT_EQ(RunCommand(verify, dir / "refused.txt", &out), 1) << out;
    EXPECT_NE(out.find("it is not an installation record"), std::string::npos) << out;
    fs::remove_all(dir);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--bin=", 6) == 0)
            g_setuppack = std::string(argv[i] + 6) + "/setuppack";
    ToolStart("host_undo_test");
    return RUN_ALL_TESTS();
}

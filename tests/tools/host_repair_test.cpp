// setuppack repair on the host: a product installed into a plain tree and into a scratch Wine
// prefix, damaged one way at a time; verify says what is not as installed, the repair puts
// back what the installation left and keeps what a person changed, verify then finds it as
// installed, and the uninstall still leaves the tree as it was before the installation. A
// repair is refused for another product or version, a dry run changes nothing, and a record
// cut by a kill in the middle of a repair is read, repaired and undone.
#include "setup/core/repair_plan.h"
#include "tools/setuppack/host_undo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/tool_test.h"
#include "tools/common/switches.h"

using namespace tooltest;

static std::string g_setuppack;

namespace {

std::string Text(const fs::path& p)
{
    Bytes b = Load(p);
    return std::string(b.begin(), b.end());
}

void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = Text(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    Save(file, text);
}

// Every file and folder of a tree; a file with its bytes, and with its modification and
// change times when dated (to show that a run changed nothing).
std::map<std::string, std::string> Snapshot(const fs::path& d, bool dated)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
        struct stat st;
        lstat(e.path().c_str(), &st);
        std::string& state = files[fs::relative(e.path(), d).string()];
        if (dated)
            state = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                    " " + std::to_string(st.st_ctim.tv_sec) + "." +
                    std::to_string(st.st_ctim.tv_nsec) + " ";
        if (e.is_regular_file())
            state += Text(e.path());
    }
    return files;
}

// The lines of a report that are not "ok: ", less its summary (which begins in capitals),
// the notes on standard error (where the registry entries went) and, in a prefix without
// Wine, the document association, which Wine keeps in the registry that it imports.
std::vector<std::string> NotOk(const std::string& out, bool prefix = false)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l.rfind("ok: ", 0) != 0 && !std::isupper((unsigned char)l[0]) &&
            l.find(": note: ") == std::string::npos &&
            !(prefix && l.find("WIN.INI [Extensions] PDF") != std::string::npos))
            lines.push_back(l);
    return lines;
}

std::string Folded(std::string text)
{
    for (char& c : text)
        c = (char)std::toupper((unsigned char)c);
    return text;
}

// Each of `want` starts a line of `lines`, in order, and there are no others; the case of
// the letters aside (a prefix's Windows folder is C:\windows).
void ExpectLines(const std::vector<std::string>& lines, const std::vector<std::string>& want,
                 const std::string& out)
{
    ASSERT_EQ(lines.size(), want.size()) << out;
    for (size_t n = 0; n < want.size(); n++)
        EXPECT_EQ(Folded(lines[n].substr(0, want[n].size())), Folded(want[n])) << out;
}

const char kReg[] = "REGEDIT\r\nHKEY_CLASSES_ROOT\\.qdf = Quorvin.Document\r\n"
                    "HKEY_CLASSES_ROOT\\Quorvin.Document\\shell\\open\\command = "
                    "C:\\APP\\QUOREXCH.EXE %1\r\n";

// The personalized program: its name and organisation fields, stamped at installation.
std::string Program()
{
    std::string name, organisation;
    for (int i = 0; i < 10; i++) {
        name += "USER";
        organisation += "CORP";
    }
    return "program (" + name + "(" + organisation + " end";
}

// A product of a personalized program, a help file in a folder of its own, a shared library
// in the Windows folder, a registration file merged (in a plain tree: a prefix imports with
// Wine only), an INI setting of its own file and a repeatable line in a file that is there;
// installed with setuppack install into a plain tree or a scratch prefix (no Wine on the
// PATH). Without a language library nor the type manager's files, the Program Manager items
// and the type manager's steps fail (install's exit 2); the rest is installed and recorded.
struct Product {
    fs::path dir, target;
    bool prefix;

    Product(const fs::path& d, bool inPrefix) : dir(d), target(d / "target"), prefix(inPrefix)
    {
        Write(dir / "product", "T1", "1.0");
        fs::create_directories(dir / "bin");
    }
    void Write(const fs::path& at, const std::string& name, const std::string& version) const
    {
        fs::create_directories(at / "files");
        const std::map<std::string, std::string> files = {{"QUOREXCH.EXE", Program()},
                                                          {"QUOR.HLP", "the help"},
                                                          {"SHARED.DLL", "shared code"},
                                                          {"QUOR.REG", kReg}};
        std::string entries;
        for (const auto& [file, text] : files)
            Save(at / "files" / file, text);
        auto size = [&](const char* f) { return std::to_string(files.at(f).size()); };
        Save(at / "UNPACK.INI",
             "[InstallOptions]\r\nProduct=" + name + "\r\nVersion=" + version +
                 "\r\nMarket=ROM\r\nRebootIsAllowed=No\r\nDefAppDiskDrive=C:\r\nDefAppDir=\\APP"
                 "\r\nGroupName=T\r\n\r\n[ViewerPgm]\r\n" +
                 (prefix ? "" : "Regedit=1,QUOR.REG," + size("QUOR.REG") + ",A,.\r\n") +
                 "1=1,QUOREXCH.EXE," + size("QUOREXCH.EXE") + ",N,.\r\n2=1,QUOR.HLP," +
                 size("QUOR.HLP") + ",N,.\\HELP\r\n3=1,SHARED.DLL," + size("SHARED.DLL") +
                 ",N,WINDOWSDIR\r\nINI-1=APP.INI,Paths,Help,C:\\APP\\HELP\\QUOR.HLP\r\n"
                 "MUL-1=SHARED.INI,Plugins,Plugin,QSEARCH.DLL\r\nGroupTotalBytes=200\r\n");
    }
    fs::path Drive() const { return target / (prefix ? "drive_c" : "c"); }
    fs::path Windows() const { return Drive() / (prefix ? "windows" : "WINDOWS"); }
    fs::path App() const { return Drive() / "APP"; }
    // The tree before the installation: a Windows folder with an INI file of a person's.
    void Prepare() const
    {
        fs::remove_all(target);
        fs::create_directories(Windows());
        Save(Windows() / "SHARED.INI", std::string("[Plugins]\r\nMine=MINE.DLL\r\n"));
    }
    std::string Command(const std::string& what, const std::string& rest) const
    {
        return "PATH=" + (dir / "bin").string() + " " + g_setuppack + " " + what + " " + rest +
               (prefix ? " --wine-prefix '" : " --root '") + target.string() + "'";
    }
    std::string Installer(const fs::path& at) const
    {
        return "--script '" + (at / "UNPACK.INI").string() + "' --files '" +
               (at / "files").string() + "'";
    }
    int Run(const std::string& what, const std::string& rest, std::string* out) const
    {
        return RunCommand(Command(what, rest), dir / (what + ".txt"), out);
    }
    // The installation; false when more than the items and the type manager failed.
    bool Install(std::string* out) const
    {
        return Run("install", Installer(dir / "product") + " --name Ada --organisation Orvex",
                   out) == 2 &&
               out->find("Installed 1") != std::string::npos;
    }
    int Repair(const std::string& extra, std::string* out) const
    {
        return Run("repair", Installer(dir / "product") + " 'C:\\APP\\INSTALL.LOG' " + extra, out);
    }
    int Verify(std::string* out) const { return Run("verify", "'C:\\APP\\INSTALL.LOG'", out); }
    int Uninstall(std::string* out) const
    {
        return Run("uninstall", "'C:\\APP\\INSTALL.LOG'", out);
    }
    // The copies the record kept of files it replaced.
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        if (fs::exists(App() / "UNINSTAL"))
            for (const auto& e : fs::directory_iterator(App() / "UNINSTAL"))
                copies.push_back(Text(e.path()));
        return copies;
    }
};

// A file's damage that keeps its size and its date.
void DamageInPlace(const fs::path& file, const std::string& from, const std::string& to)
{
    struct stat st;
    lstat(file.c_str(), &st);
    Replace(file, from, to);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
}

struct DamageCase {
    const char* what;
    bool inPrefix;  // a prefix holds no registry value without Wine
    std::function<void(const Product&)> damage;
    std::vector<std::string> found;     // verify's lines that are not ok, in its words
    std::vector<std::string> repaired;  // the repair's lines
    std::vector<std::string> after;     // verify's lines after the repair
    std::vector<std::string> left;      // what the uninstall leaves beside the tree before
    std::string copy;                   // a copy the repair kept of a damaged file
};

const DamageCase kDamage[] = {
    {"a file deleted", true, [](const Product& p) { fs::remove(p.App() / "QUOREXCH.EXE"); },
     {"missing: C:\\APP\\QUOREXCH.EXE"}, {"put back: missing: C:\\APP\\QUOREXCH.EXE"}, {}, {}, ""},
    {"a file damaged with its size and date", true,
     [](const Product& p) { DamageInPlace(p.App() / "QUOREXCH.EXE", "program", "PROGRAM"); },
     {"changed: C:\\APP\\QUOREXCH.EXE: content "},
     {"put back: changed: C:\\APP\\QUOREXCH.EXE: content "}, {}, {}, "PROGRAM (Ada"},
    {"a file truncated", true, [](const Product& p) { fs::resize_file(p.App() / "QUOREXCH.EXE", 3); },
     {"changed: C:\\APP\\QUOREXCH.EXE: size 3"}, {"put back: changed: C:\\APP\\QUOREXCH.EXE: size 3"},
     {}, {}, "pro"},
    {"an INI setting removed", true,
     [](const Product& p) { Replace(p.Windows() / "APP.INI", "Help=C:\\APP\\HELP\\QUOR.HLP\r\n", ""); },
     {"missing: C:\\WINDOWS\\APP.INI [Paths] Help"},
     {"put back: missing: C:\\WINDOWS\\APP.INI [Paths] Help"}, {}, {}, ""},
    {"a setting changed by a person", true,
     [](const Product& p) { Replace(p.Windows() / "APP.INI", "QUOR.HLP", "MINE.HLP"); },
     {"changed: C:\\WINDOWS\\APP.INI [Paths] Help: C:\\APP\\HELP\\MINE.HLP"},
     {"kept: changed: C:\\WINDOWS\\APP.INI [Paths] Help: C:\\APP\\HELP\\MINE.HLP (installed: "
      "C:\\APP\\HELP\\QUOR.HLP): changed since installation; kept as it is"},
     {"changed: C:\\WINDOWS\\APP.INI [Paths] Help: C:\\APP\\HELP\\MINE.HLP"},
     {"WINDOWS/APP.INI"}, ""},
    {"a repeatable line removed", true,
     [](const Product& p) { Replace(p.Windows() / "SHARED.INI", "Plugin=QSEARCH.DLL\r\n", ""); },
     {"missing: line C:\\WINDOWS\\SHARED.INI [Plugins] Plugin=QSEARCH.DLL"},
     {"put back: missing: line C:\\WINDOWS\\SHARED.INI [Plugins] Plugin=QSEARCH.DLL"}, {}, {}, ""},
    {"a registry value removed", false,
     [](const Product& p) { Replace(p.target / "registry.reg", "@=\"Quorvin.Document\"", ""); },
     {"missing: registry value HKEY_CLASSES_ROOT\\.qdf @"},
     {"put back: missing: registry value HKEY_CLASSES_ROOT\\.qdf @"}, {}, {}, ""},
    {"a folder removed", true, [](const Product& p) { fs::remove_all(p.App() / "HELP"); },
     {"missing: folder C:\\APP\\HELP", "missing: C:\\APP\\HELP\\QUOR.HLP"},
     {"put back: missing: folder C:\\APP\\HELP", "put back: missing: C:\\APP\\HELP\\QUOR.HLP"}, {},
     {}, ""},
    {"a shared file changed", true,
     [](const Product& p) { Save(p.Windows() / "SHARED.DLL", std::string("newer code")); },
     {"changed: C:\\WINDOWS\\SHARED.DLL: size 10"},
     {"kept: changed: C:\\WINDOWS\\SHARED.DLL: size 10"},
     {"changed: C:\\WINDOWS\\SHARED.DLL: size 10"}, {"WINDOWS/SHARED.DLL"},
     ""},
};

// The tree of the drive after the uninstall: the tree before and, beside it, `left`.
void ExpectTreeBefore(const Product& p, const std::map<std::string, std::string>& before,
                      std::vector<std::string> left, const std::string& out)
{
    std::map<std::string, std::string> now = Snapshot(p.Drive(), false);
    for (std::string& l : left) {
        if (p.prefix && l.rfind("WINDOWS", 0) == 0)
            l.replace(0, 7, "windows");
        EXPECT_EQ(now.erase(l), 1u) << l << "\n" << out;
    }
    EXPECT_EQ(now, before) << out;
    if (!p.prefix) {
        EXPECT_FALSE(fs::exists(p.target / "registry.reg")) << out;
    }
}

void RunDamageTable(bool prefix)
{
    const fs::path dir = ScratchDir(prefix ? "host_repair_prefix" : "host_repair_root");
    Product p(dir, prefix);
    for (const DamageCase& c : kDamage) {
        if (prefix && !c.inPrefix)
            continue;
        SCOPED_TRACE(c.what);
        p.Prepare();
        const std::map<std::string, std::string> before = Snapshot(p.Drive(), false);
        std::string out;
        ASSERT_TRUE(p.Install(&out)) << out;
        const std::string installed = Text(p.App() / "QUOREXCH.EXE");
        ASSERT_NE(installed.find("(Ada "), std::string::npos) << installed;
        c.damage(p);
        EXPECT_EQ(p.Verify(&out), 4) << out;
        ExpectLines(NotOk(out, prefix), c.found, out);
        EXPECT_EQ(p.Repair("", &out), 0) << out;
        ExpectLines(NotOk(out, prefix), c.repaired, out);
        // (In a prefix without Wine the association stays missing: 4.)
        EXPECT_EQ(p.Verify(&out), c.after.empty() && !prefix ? 0 : 4) << out;
        ExpectLines(NotOk(out, prefix), c.after, out);
        EXPECT_EQ(Text(p.App() / "QUOREXCH.EXE"), installed);
        if (!c.copy.empty()) {  // the damaged file, kept beside the record's copies
            const std::vector<std::string> copies = p.Copies();
            EXPECT_TRUE(std::any_of(copies.begin(), copies.end(), [&](const std::string& t) {
                return t.rfind(c.copy, 0) == 0;
            })) << c.copy;
        }
        EXPECT_EQ(p.Uninstall(&out), 0) << out;
        ExpectTreeBefore(p, before, c.left, out);
    }
    fs::remove_all(dir);
}

}  // namespace

// Each kind of damage in a plain tree: verify, repair, verify, uninstall.
TEST(HostRepair, PutsBackWhatWasDamagedInAPlainTree) { RunDamageTable(false); }

// The same in a Wine prefix's drive C: (without the registry, which Wine imports).
TEST(HostRepair, PutsBackWhatWasDamagedInAPrefix) { RunDamageTable(true); }

// The installer of another product or version is refused, naming both, and nothing changes;
// a dry run says what it would do and changes nothing, not even a date; with --json, the
// schema line comes first, then an item a line.
TEST(HostRepair, RefusesAnotherProductAndChangesNothingInADryRun)
{
    const fs::path dir = ScratchDir("host_repair_refused");
    Product p(dir, false);
    p.Prepare();
    std::string out;
    ASSERT_TRUE(p.Install(&out)) << out;
    fs::remove(p.App() / "QUOREXCH.EXE");
    Replace(p.Windows() / "APP.INI", "QUOR.HLP", "MINE.HLP");
    const auto before = Snapshot(p.target, true);
    struct Case {
        const char* name;
        const char* version;
        const char* reason;
    } others[] = {
        {"T2", "1.0", "the installer is of T2 1.0, the record of T1 1.0"},
        {"T1", "2.0", "the installer is of T1 2.0, the record of T1 1.0"},
    };
    for (const Case& c : others) {
        const fs::path other = dir / (std::string(c.name) + c.version);
        p.Write(other, c.name, c.version);
        EXPECT_EQ(p.Run("repair", p.Installer(other) + " 'C:\\APP\\INSTALL.LOG'", &out), 1) << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
        EXPECT_EQ(Snapshot(p.target, true), before) << c.name;
    }
    EXPECT_EQ(p.Repair("--dry-run", &out), 0) << out;
    EXPECT_NE(out.find("put back: missing: C:\\APP\\QUOREXCH.EXE"), std::string::npos) << out;
    EXPECT_NE(out.find("Would repair: 1 item to put back, 1 item kept"), std::string::npos) << out;
    EXPECT_EQ(Snapshot(p.target, true), before);

    EXPECT_EQ(p.Repair("--json", &out), 0) << out;
    EXPECT_EQ(out.rfind("{\"schema\": ", 0), 0u) << out;
    EXPECT_NE(out.find("{\"item\": \"file\", \"path\": \"C:\\\\APP\\\\QUOREXCH.EXE\", \"state\": "
                       "\"missing\", \"repair\": \"put back\"}\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"state\": \"changed\", \"expected\": \"C:\\\\APP\\\\HELP\\\\QUOR.HLP\", "
                       "\"found\": \"C:\\\\APP\\\\HELP\\\\MINE.HLP\", \"repair\": \"kept\", "
                       "\"reason\": \"changed since installation; kept as it is\"}"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(p.App() / "QUOREXCH.EXE"));
    fs::remove_all(dir);
}

// A repair stopped by a kill after its intent, before its confirmation and in the middle of
// its next line: verify still holds the file to the installation's state, a second repair
// finishes, and the uninstall leaves the tree as before.
TEST(HostRepair, ARecordCutByAKillIsVerifiedRepairedAndUndone)
{
    const fs::path dir = ScratchDir("host_repair_killed");
    Product p(dir, false);
    p.Prepare();
    const auto before = Snapshot(p.Drive(), false);
    std::string out;
    ASSERT_TRUE(p.Install(&out)) << out;
    fs::remove(p.App() / "QUOREXCH.EXE");
    ASSERT_EQ(p.Repair("", &out), 0) << out;
    // The repair's confirmation taken out, half a line in its place, the file gone again.
    std::string record = Text(p.App() / "INSTALL.LOG");
    ASSERT_EQ(record.back(), '\n');
    const size_t lastLine = record.rfind('\n', record.size() - 2) + 1;
    ASSERT_NE(record.find("\"run\": \"repair\""), std::string::npos) << record;
    ASSERT_EQ(record.compare(lastLine, 19, "{\"kind\": \"confirm\","), 0) << record;
    Save(p.App() / "INSTALL.LOG", record.substr(0, lastLine) + "{\"kind\": \"conf");
    fs::remove(p.App() / "QUOREXCH.EXE");

    EXPECT_EQ(p.Verify(&out), 4) << out;
    ExpectLines(NotOk(out), {"missing: C:\\APP\\QUOREXCH.EXE"}, out);
    EXPECT_EQ(p.Repair("", &out), 0) << out;
    ExpectLines(NotOk(out), {"put back: missing: C:\\APP\\QUOREXCH.EXE"}, out);
    EXPECT_EQ(p.Verify(&out), 0) << out;
    EXPECT_EQ(p.Uninstall(&out), 0) << out;
    ExpectTreeBefore(p, before, {}, out);
    fs::remove_all(dir);
}

namespace {

// An installation with Program Manager items, which setuppack install makes only from a
// language library: recorded as setuppack install records it, into a plain tree.
Plan MenuPlan()
{
    Plan plan;
    plan.product = "T1";
    plan.version = "1.0";
    plan.destination = "C:\\APP";
    PlanAction file;
    file.kind = PLAN_FILE;
    file.member = "QUOR.EX_";
    file.target = "C:\\APP\\QUOR.EXE";
    file.date = "1994-01-31 12:00:00";
    plan.actions.push_back(file);
    PlanAction progman;
    progman.kind = PLAN_PROGMAN;
    progman.group = "Quorvin";
    progman.commands = {"[CreateGroup(Quorvin)]", "[AddItem(C:\\APP\\QUOR.EXE,Reader)]",
                        "[AddItem(C:\\APP\\QUOR.EXE,Viewer)]"};
    plan.actions.push_back(progman);
    return plan;
}

HostSettings MenuSettings(const fs::path& root)
{
    HostSettings s;
    s.target.form = HOST_ROOT;
    s.target.dir = root.string();
    s.windowsDirectory = "C:\\WINDOWS";
    s.destination = "C:\\APP";
    s.reader.content = [](const std::string& member, uint16_t, std::string* out) {
        *out = "content of " + member;
        return true;
    };
    s.reader.attributes = [](const std::string&, uint16_t* a) {
        *a = 0x20;
        return true;
    };
    return s;
}

// The plan carried out and recorded as the run the settings name.
void CarryOut(const Plan& plan, const HostSettings& s)
{
    HostExecutor executor(s);
    HostRecorder recorder(s, &executor);
    std::string problem;
    ASSERT_TRUE(recorder.Begin(plan, &problem)) << problem;
    ASSERT_TRUE(CarryOutPlan(plan, recorder.executor()).completed) << executor.problem();
}

}  // namespace

// A shortcut removed comes back alone (its neighbour is not written again), through the
// planner the command and setup share, carried out as a repair run; one a person edited is
// kept. verify then finds the removed one as installed, and the uninstall takes the menu
// away, the person's shortcut and its group excepted.
TEST(HostRepair, PutsBackAShortcutAndKeepsAnEditedOne)
{
    const fs::path dir = ScratchDir("host_repair_menu"), root = dir / "root";
    fs::create_directories(root);
    const Plan plan = MenuPlan();
    HostSettings s = MenuSettings(root);
    CarryOut(plan, s);
    const fs::path group = root / "menu" / "Quorvin";
    fs::remove(group / "Reader.desktop");
    Save(group / "Viewer.desktop", Text(group / "Viewer.desktop") + "Comment=mine\n");
    const auto viewer = Snapshot(group, true)["Viewer.desktop"];

    InstallRecord record;
    std::string why;
    ASSERT_TRUE(ReadInstallRecord(Text(root / "c" / "APP" / "INSTALL.LOG"), &record, &why)) << why;
    HostMachineState state(s.target, s.windowsDirectory);
    RepairPlan repair;
    ASSERT_TRUE(PlanRepair(record, plan, &state, &repair, &why)) << why;
    ASSERT_EQ(repair.items.size(), 2u);
    EXPECT_EQ(RepairItemText(repair.items[0]), "put back: missing: item Reader of group Quorvin");
    EXPECT_EQ(RepairItemText(repair.items[1]).rfind("kept: changed: item Viewer of group Quorvin", 0),
              0u);
    ASSERT_EQ(repair.run.actions.size(), 1u);
    EXPECT_EQ(repair.run.actions[0].commands,
              (std::vector<std::string>{"[CreateGroup(Quorvin)]", "[AddItem(C:\\APP\\QUOR.EXE,Reader)]"}));

    s.run.kind = RECORD_RUN_REPAIR;
    s.run.by = "test";
    s.record = "C:\\APP\\INSTALL.LOG";
    CarryOut(repair.run, s);
    EXPECT_TRUE(fs::exists(group / "Reader.desktop"));
    EXPECT_EQ(Snapshot(group, true)["Viewer.desktop"], viewer);
    const std::string target = " 'C:\\APP\\INSTALL.LOG' --root '" + root.string() + "'";
    std::string out;
    EXPECT_EQ(RunCommand(g_setuppack + " verify" + target, dir / "verify.txt", &out), 4) << out;
    ExpectLines(NotOk(out), {"changed: item Viewer of group Quorvin"}, out);
    EXPECT_EQ(RunCommand(g_setuppack + " uninstall" + target, dir / "uninstall.txt", &out), 0)
        << out;
    std::map<std::string, std::string> left = Snapshot(root, false);
    EXPECT_EQ(left.count("menu/Quorvin/Viewer.desktop"), 1u) << out;
    EXPECT_EQ(left.count("menu/Quorvin/Reader.desktop"), 0u) << out;
    EXPECT_EQ(left.count("c/APP/QUOR.EXE"), 0u) << out;
    fs::remove_all(dir);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--bin=", 6) == 0)
            g_setuppack = std::string(argv[i] + 6) + "/setuppack";
    ToolStart("host_repair_test");
    return RUN_ALL_TESTS();
}

// The plan of an installation from a script and fake payload members: the script rules
// that decide it (placeholders, destinations, language entries, MUL lines, deletion
// patterns, components left out, a type manager already there) and its JSON form.
#include "port/file_port.h"
#include "port/file_port_memory.h"
#include "setup/core/resources/components.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/ini_text.h"
#include "setup/core/plan/install_rules.h"
#include "setup/core/plan/plan.h"
#include "setup/core/plan/plan_executor.h"
#include "setup/core/resources/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kScript[] = R"([InstallOptions]
Product=OQ2.0
Market=ROM
ViewerVersion=Baseline
Version=2.0
DefAppDiskDrive=D:
DefAppDir=\APP
GroupName=Test Group

[InstallPgm]
1=1,SETUP.EXE,100,N,.
Language-1-1=English,OQINLIB.DLL,1,ENGINLIB.DLL,100,B,TEMP_DIR
Language-1-2=French,OQINLIB.DLL,1,FRNINLIB.DLL,100,B,TEMP_DIR
GroupTotalBytes=100

[ViewerPgm]
DelFiles-1=WINDOWSDIR\QUOR*.TMP
DelFiles-2=.\old\*.bak
DelFiles-3=WINDOWSDIR\..\*.*
Regedit=1,QUORREAD.REG,60,A,.
1=1,QUORREAD.EXE,2000,B,.
2=1,QUORVIEW.DAT,10,N,.\DATA
3=1,SHARED.DLL,10,N,WINDOWSSYSDIR
4=1,WINFILE.DAT,10,N,WINDOWSDIR
INI-1=QUORREAD.INI,Paths,Help,!.QUORREAD.HLP
INI-2=QUORREAD.INI,Paths,Temp,!TEMP_DIRX.TMP
INI-3=QUORREAD.INI,Paths,Odd,!NOPE!WINDOWSDIR
INI-4=QUORREAD.INI,Viewer,Recent,one, two
INI-5=QUORREAD.INI,Viewer,Obsolete
MUL-1=WIN.INI,Display,Font,A.PFB
MUL-2=WIN.INI,Display,Font,B.PFB
Language-1-1=English,VIEWLIB.TXT,1,ENGVIEW.TXT,5,A,.
Language-2-1=French,VIEWLIB.TXT,1,FRNVIEW.TXT,5,A,.\FR
GroupTotalBytes=3000

[PrintDrv]
GroupTotalBytes=0

[SrchPlugin]
GroupTotalBytes=0

[HelpFile]
1=1,QUORREAD.HLP,2048,N,.
GroupTotalBytes=2048

[ReadMeFile]
1=1,README.TXT,10,A,.\OUT

[PlugIns]
1=1,PLUG.DAT,10,N,.\PLUG_INS

[TyxDllAndDrv]
1=1,TYX32.NDL,10,B,.
2=1,TYXSYS.DRV,10,N,.
[TyxCnfFile]
1=1,TYX.CNF,10,A,.
[Tyx30Fonts]
1=1,QA.PFB,10,B,.
[TyxNewVVVFiles]
1=1,QC.VVV,10,N,.\PFM
[TyxNewQcQdFonts]
1=1,QC.PFB,10,B,.
)";

// 2001-05-16 06:20:30 as DOS date and time.
constexpr uint16_t kDosDate = (21 << 9) | (5 << 5) | 16, kDosTime = (6 << 11) | (20 << 5) | 15;

struct Fixture {
    IniFile ini;
    std::map<std::string, std::string> members;  // member -> installed content
    std::map<unsigned, std::string> library;     // language library strings
    PlanSources sources;

    explicit Fixture(const std::string& script = kScript)
    {
        IniFileFromText(&ini, script.data(), script.size());
        sources.script = IniFileReader(&ini);
        sources.scriptKeys = [this](const char* section) {
            std::vector<std::string> keys;
            for (const auto& entry : IniFileEntries(&ini, section))
                keys.push_back(entry.first);
            return keys;
        };
        for (const char* m : {"QUORREAD.RE_", "QUORREAD.EX_", "QUORVIEW.DAT", "SHARED.DLL",
                              "WINFILE.DAT", "ENGVIEW.TX_", "FRNVIEW.TX_", "QUORREAD.HLP",
                              "README.TX_", "PLUG.DAT", "TYX32.ND_", "TYXSYS.DRV", "TYX.CN_",
                              "QA.PF_", "QC.VVV", "QC.PF_", "ENGINLIB.DL_", "FRNINLIB.DL_"})
            members[m] = std::string(7, 'x');
        members["QUORREAD.RE_"] =
            "REGEDIT\r\nHKEY_CLASSES_ROOT\\.pdf = Doc\r\n"
            "HKEY_CLASSES_ROOT\\Doc\\shell\\open\\command = C:\\VIEWER\\VIEWER.EXE %1\r\n";
        library = {{134, "\\DEFAULT"},
                   {243, "Reader"},
                   {253, "Reader Readme"},
                   {255, "help\\readme_r.txt"}};
        sources.member = [this](const std::string& m, uint16_t, PlanMember* info) {
            auto it = members.find(m);
            if (it == members.end())
                return false;
            info->size = (int64_t)it->second.size();
            info->dosDate = kDosDate;
            info->dosTime = kDosTime;
            return true;
        };
        sources.content = [this](const std::string& m, uint16_t, std::string* out) {
            auto it = members.find(m);
            return it != members.end() && (*out = it->second, true);
        };
        sources.string = [this](const std::string& m, uint16_t, unsigned n, std::string* out) {
            if (m != "ENGINLIB.DL_" && m != "FRNINLIB.DL_")
                return false;
            auto it = library.find(n);
            return it != library.end() &&
                   (*out = (m[0] == 'F' && n == 243 ? "Lecteur" : it->second), true);
        };
    }
    ~Fixture() { IniFileFree(&ini); }

    Plan Run(const PlanOptions& options)
    {
        Plan plan;
        std::string error;
        EXPECT_TRUE(BuildPlan(sources, options, &plan, &error)) << error;
        return plan;
    }
};

std::vector<const PlanAction*> Of(const Plan& plan, PlanActionKind kind)
{
    std::vector<const PlanAction*> found;
    for (const PlanAction& a : plan.actions)
        if (a.kind == kind)
            found.push_back(&a);
    return found;
}

const PlanAction* FileTo(const Plan& plan, const std::string& target)
{
    for (const PlanAction& a : plan.actions)
        if (a.kind == PLAN_FILE && a.target == target)
            return &a;
    return nullptr;
}

const PlanAction* Member(const Plan& plan, const std::string& member)
{
    for (const PlanAction& a : plan.actions)
        if (a.kind == PLAN_FILE && a.member == member)
            return &a;
    return nullptr;
}

// The run's steps in order: pass, kind ("ini set" and "ini add" apart, the type manager's
// road named) and script section, runs of one step folded.
std::vector<std::string> Steps(const Plan& plan)
{
    std::vector<std::string> steps;
    for (const PlanAction& a : plan.actions) {
        std::string kind = PlanActionKindName(a.kind);
        if (a.kind == PLAN_INI)
            kind += a.adds ? " add" : " set";
        if (a.kind == PLAN_TYPE_MANAGER)
            kind += " " + a.road;
        std::string step = std::to_string(a.pass) + " " + kind + " " + a.section;
        if (steps.empty() || steps.back() != step)
            steps.push_back(step);
    }
    return steps;
}

// One action in a line: its kind and what it acts on.
std::string Describe(const PlanAction& a)
{
    return std::to_string(a.pass) + " " + PlanActionKindName(a.kind) + " " + a.section + " " +
           a.target + a.pattern + a.file + " [" + a.iniSection + "] " + a.key + "=" + a.value +
           a.group + a.road;
}

std::string Settings(const Plan& plan, const char* section, const char* key)
{
    std::string values;
    for (const PlanAction* a : Of(plan, PLAN_INI))
        if (a->iniSection == section && a->key == key)
            values += std::string(values.empty() ? "" : "|") + (a->adds ? "+" : "") +
                      (a->deletes ? "<null>" : a->value);
    return values;
}

}  // namespace

TEST(Plan, DestinationsOfFileEntries)
{
    std::string script = kScript;
    script.replace(script.find("INI-1="), 0,
                   "5=1,OUTLINE.PFB,10,N,PFB_DIR\n6=1,METRICS.PFM,10,N,PFM_DIR\n"
                   "7=1,UP.DAT,10,N,.\\..\\OUT\n");
    Fixture f(script);
    for (const char* m : {"OUTLINE.PFB", "METRICS.PFM", "UP.DAT"})
        f.members[m] = std::string(7, 'x');
    PlanOptions options;
    options.networkNode = true;
    Plan plan = f.Run(options);
    EXPECT_EQ(plan.destination, "D:\\APP");
    struct Case {
        const char* target;
        bool replace, networkCheck;
    } cases[] = {
        {"D:\\APP\\QUORREAD.EXE", false, false},        // "."
        {"D:\\APP\\DATA\\QUORVIEW.DAT", false, false},  // relative
        {"C:\\WINDOWS\\SYSTEM\\SHARED.DLL", true, true},
        {"C:\\WINDOWS\\WINFILE.DAT", true, false},
        {"C:\\PSFONTS\\OUTLINE.PFB", true, false},
        {"C:\\PSFONTS\\PFM\\METRICS.PFM", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const PlanAction* a = FileTo(plan, c.target);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->replaceQuestion, c.replace);
        EXPECT_EQ(a->networkCheck, c.networkCheck);
        EXPECT_EQ(a->size, 7);
        EXPECT_EQ(a->date, "2001-05-16 06:20:30");
        EXPECT_EQ(a->problem, "");
    }
    // A destination climbing out of the destination directory stops the installation, and
    // the plan ends there as the run does.
    ASSERT_TRUE(Member(plan, "UP.DAT"));
    EXPECT_NE(Member(plan, "UP.DAT")->problem, "") << Member(plan, "UP.DAT")->target;
    EXPECT_EQ(&plan.actions.back(), Member(plan, "UP.DAT")) << PlanToJson(plan);
    EXPECT_TRUE(plan.actions.back().stops);
}

// A part made only of dots and blanks is no step of a path: setup, which cannot drop a
// part of a name, refuses the name it is in, as it refuses a relative destination with one.
TEST(Plan, PartsOfDotsAndBlanksAreRefused)
{
    const char* const directories[DEST_RELATIVE] = {"C:\\WINDOWS",      "C:\\WINDOWS\\SYSTEM",
                                                    "D:\\APP",          "C:\\PSFONTS",
                                                    "C:\\PSFONTS\\PFM", "C:\\TEMP"};
    struct Case {
        const char *name, *destination;
        bool nameRefused;
        PlanDirectoryRule rule;
    } cases[] = {
        {"A.TXT", ".", false, PLAN_DIRECTORY_KNOWN},
        {".A", ".", false, PLAN_DIRECTORY_KNOWN},
        {"A.", "WINDOWSDIR", false, PLAN_DIRECTORY_KNOWN},
        {".", ".", true, PLAN_DIRECTORY_KNOWN},
        {"..", ".", true, PLAN_DIRECTORY_KNOWN},
        {" ", "TEMP_DIR", true, PLAN_DIRECTORY_KNOWN},
        {". .", ".", true, PLAN_DIRECTORY_KNOWN},
        {"SUB\\A.TXT", ".", true, PLAN_DIRECTORY_KNOWN},
        {"A.TXT", ".\\DATA\\", false, PLAN_DIRECTORY_MADE},
        {"A.TXT", ".\\.\\DATA", false, PLAN_DIRECTORY_REFUSED},
        {"A.TXT", ".\\DATA\\ .", false, PLAN_DIRECTORY_REFUSED},
        {"A.TXT", ".\\..\\OUT", false, PLAN_DIRECTORY_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.destination);
        FileEntry entry = {};
        entry.disk = 1;
        snprintf(entry.fileName, sizeof entry.fileName, "%s", c.name);
        snprintf(entry.destination, sizeof entry.destination, "%s", c.destination);
        PlanAction a = PlanFileEntry(entry, c.name, directories, false);
        EXPECT_EQ(a.nameRefused, c.nameRefused) << a.target;
        EXPECT_EQ(a.directoryRule, c.rule) << a.directory;
        EXPECT_EQ(a.stops, c.nameRefused || c.rule == PLAN_DIRECTORY_REFUSED);
    }
}

TEST(Plan, GivenDestinationAndRefusedOne)
{
    Fixture f;
    PlanOptions options;
    options.destination = "E:\\Other\\";
    EXPECT_EQ(f.Run(options).destination, "E:\\Other");
    options.destination = "E:\\";  // a drive's root keeps its backslash
    EXPECT_EQ(f.Run(options).destination, "E:\\");
    options.destination = "relative\\dir";
    Plan plan;
    std::string error;
    EXPECT_FALSE(BuildPlan(f.sources, options, &plan, &error));
    EXPECT_NE(error, "");
}

TEST(Plan, IniSettingsPlaceholdersAndLines)
{
    Fixture f;
    PlanOptions options;
    options.tempDirectory = "C:\\TMP\\";
    Plan plan = f.Run(options);
    EXPECT_EQ(Settings(plan, "Paths", "Help"), "D:\\APP\\QUORREAD.HLP");
    EXPECT_EQ(Settings(plan, "Paths", "Temp"), "C:\\TMP\\X.TMP");
    EXPECT_EQ(Settings(plan, "Paths", "Odd"), "!NOPEC:\\WINDOWS\\");  // an unknown token stays
    EXPECT_EQ(Settings(plan, "Viewer", "Recent"), "one, two");
    EXPECT_EQ(Settings(plan, "Viewer", "Obsolete"), "<null>");
    EXPECT_EQ(Settings(plan, "Display", "Font"), "+A.PFB|+B.PFB");
    for (const PlanAction* a : Of(plan, PLAN_INI))
        EXPECT_TRUE(a->file == "C:\\WINDOWS\\QUORREAD.INI" || a->file == "C:\\WINDOWS\\WIN.INI")
            << a->file;
}

TEST(Plan, DeletionPatterns)
{
    Fixture f;
    Plan plan = f.Run(PlanOptions());
    std::vector<std::string> patterns;
    for (const PlanAction* a : Of(plan, PLAN_DELETE))
        patterns.push_back(a->pattern + (a->problem.empty() ? "" : " (skipped)"));
    std::vector<std::string> expected = {"C:\\WINDOWS\\QUOR*.TMP", "D:\\APP\\OLD\\*.BAK",
                                         "WINDOWSDIR\\..\\*.* (skipped)",
                                         "C:\\WINDOWS\\SYSTEM\\TYX16.DLL"};
    EXPECT_EQ(patterns, expected);
}

TEST(Plan, LanguageEntriesOfTheChosenLanguage)
{
    Fixture f;
    PlanOptions options;
    options.language = 2;  // French
    Plan plan = f.Run(options);
    EXPECT_EQ(plan.language.name, "French");
    const PlanAction* a = FileTo(plan, "D:\\APP\\FR\\VIEWLIB.TXT");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->member, "FRNVIEW.TX_");
    EXPECT_EQ(a->pass, 1);
    EXPECT_TRUE(a->language);
    EXPECT_FALSE(FileTo(plan, "D:\\APP\\VIEWLIB.TXT"));
    // The titles come from the chosen language's library.
    ASSERT_EQ(Of(plan, PLAN_PROGMAN).size(), 2u);
    EXPECT_EQ(Of(plan, PLAN_PROGMAN)[0]->commands[3], "[AddItem(D:\\APP\\QUORREAD.EXE,Lecteur)]");
}

TEST(Plan, OrderOfTheRun)
{
    Fixture f;
    Plan plan = f.Run(PlanOptions());
    std::vector<std::string> expected = {
        "0 delete ViewerPgm", "0 file ViewerPgm", "0 registry ViewerPgm", "0 file ViewerPgm",
        // the settings, then the repeatable lines
        "0 ini set ViewerPgm", "0 ini add ViewerPgm", "0 file HelpFile", "0 file ReadMeFile",
        // the type manager's step: new fonts, the road, library and driver, base fonts,
        // configuration, fonts, driver chained
        "0 file TyxNewVVVFiles", "0 file TyxNewQcQdFonts", "0 type-manager fresh ",
        "0 file TyxDllAndDrv", "0 delete TyxDllAndDrv", "0 file Tyx30Fonts", "0 file TyxCnfFile",
        "0 type-manager configuration ", "0 type-manager fonts ", "0 type-manager driver ",
        "1 file ViewerPgm", "1 progman ", "1 association ", "1 file PlugIns",
        "1 type-manager place "};
    EXPECT_EQ(Steps(plan), expected);
    EXPECT_EQ(Of(plan, PLAN_ASSOCIATION)[0]->value, "D:\\APP\\QUORREAD.EXE ^.PDF");
    EXPECT_EQ(Of(plan, PLAN_ASSOCIATION)[0]->file, "C:\\WINDOWS\\WIN.INI");
}

// The type manager's roads in the installer's order: the fonts-only road merges the
// configuration before it delivers the fonts, and the unidentified road ends the run.
TEST(Plan, TypeManagerRoadsInTheInstallersOrder)
{
    struct Case {
        PlanTypeManager state;
        int major, minor;
        std::vector<std::string> steps;  // from the road to the end of the plan
        bool requested = false;          // the type manager's own installer was chosen
    } cases[] = {
        {PLAN_TYX_NONE,
         0,
         0,
         {"0 type-manager fresh ", "0 file TyxDllAndDrv", "0 delete TyxDllAndDrv",
          "0 file Tyx30Fonts", "0 file TyxCnfFile", "0 type-manager configuration ",
          "0 type-manager fonts ", "0 type-manager driver ", "1 file ViewerPgm", "1 progman ",
          "1 association ", "1 file PlugIns", "1 type-manager place "}},
        {PLAN_TYX_LOADED,
         4,
         0,
         {"0 type-manager fonts-only ", "0 file TyxCnfFile", "0 type-manager configuration ",
          "0 file Tyx30Fonts", "0 type-manager fonts ", "1 file ViewerPgm", "1 progman ",
          "1 association ", "1 file PlugIns"}},
        {PLAN_TYX_UNIDENTIFIED, 0, 0, {"0 type-manager unidentified "}},
        // No road: the new fonts registered, nothing placed in the second pass.
        {PLAN_TYX_NONE,
         0,
         0,
         {"0 type-manager fonts ", "1 file ViewerPgm", "1 progman ", "1 association ",
          "1 file PlugIns"},
         true},
    };
    for (const Case& c : cases) {
        Fixture f;
        PlanOptions options;
        options.typeManager = c.state;
        options.tyxMajor = c.major;
        options.tyxMinor = c.minor;
        options.tyxRequested = c.requested;
        Plan plan = f.Run(options);
        std::vector<std::string> steps = Steps(plan);
        auto road = std::find_if(steps.begin(), steps.end(), [](const std::string& step) {
            return step.rfind("0 type-manager ", 0) == 0;
        });
        ASSERT_NE(road, steps.end());
        SCOPED_TRACE(*road);
        EXPECT_EQ(std::vector<std::string>(road, steps.end()), c.steps);
        // The road that ends the run says why; the others say nothing.
        EXPECT_EQ(plan.actions.back().problem.empty(), c.state != PLAN_TYX_UNIDENTIFIED)
            << plan.actions.back().problem;
    }
}

TEST(Plan, RegistrationFilePatchedWithTheDirectory)
{
    Fixture f;
    Plan plan = f.Run(PlanOptions());
    auto merges = Of(plan, PLAN_REGISTRY);
    ASSERT_EQ(merges.size(), 1u);
    EXPECT_EQ(merges[0]->file, "D:\\APP\\QUORREAD.REG");
    ASSERT_EQ(merges[0]->entries.size(), 2u);
    EXPECT_EQ(merges[0]->entries[0].key, "HKEY_CLASSES_ROOT\\.pdf");
    EXPECT_EQ(merges[0]->entries[1].value, "D:\\APP\\QUORREAD.EXE %1");
    // The file lands patched: its size is the patched text's.
    auto file = std::find_if(plan.actions.begin(), plan.actions.end(), [](const PlanAction& a) {
        return a.kind == PLAN_FILE && a.target == "D:\\APP\\QUORREAD.REG";
    });
    ASSERT_NE(file, plan.actions.end());
    EXPECT_EQ(file->size, merges[0]->size);
    EXPECT_EQ(file->size, (int64_t)std::string("REGEDIT\r\nHKEY_CLASSES_ROOT\\.pdf = Doc\r\n"
                                               "HKEY_CLASSES_ROOT\\Doc\\shell\\open\\command = "
                                               "D:\\APP\\QUORREAD.EXE %1\r\n")
                              .size());
}

TEST(Plan, ComponentsLeftOutAndSizes)
{
    Fixture f;
    PlanOptions options;
    options.components = COMPONENT_HELP | COMPONENT_SEARCH | COMPONENT_PRINT_DRIVER;
    options.freeKb = 2;
    Plan plan = f.Run(options);
    // Search and print driver are absent in the script: only the help file remains, and
    // no step of the viewer (items, association, optional modules); the type manager's
    // step comes with the search plug-in or print driver even when they are absent.
    std::vector<std::string> sections;
    for (const PlanAction* a : Of(plan, PLAN_FILE))
        if (sections.empty() || sections.back() != a->section)
            sections.push_back(a->section);
    std::vector<std::string> expected = {"HelpFile",     "TyxNewVVVFiles", "TyxNewQcQdFonts",
                                         "TyxDllAndDrv", "Tyx30Fonts",     "TyxCnfFile"};
    EXPECT_EQ(sections, expected);
    EXPECT_TRUE(Of(plan, PLAN_PROGMAN).empty());
    EXPECT_TRUE(Of(plan, PLAN_ASSOCIATION).empty());
    EXPECT_EQ(plan.requiredKb, 3);  // 2048 bytes count 3 KB
    EXPECT_TRUE(plan.spaceShort);

    options.components = COMPONENT_HELP;
    plan = f.Run(options);
    EXPECT_EQ(Of(plan, PLAN_TYPE_MANAGER).size(), 0u);
    EXPECT_EQ(plan.actions.size(), 1u);
}

TEST(Plan, DefaultSelectionAndPersonalization)
{
    Fixture f;
    Plan plan = f.Run(PlanOptions());
    EXPECT_EQ(plan.components, (unsigned)(COMPONENT_VIEWER | COMPONENT_README | COMPONENT_HELP));
    EXPECT_TRUE(FileTo(plan, "D:\\APP\\QUORREAD.EXE")->personalized);
    EXPECT_FALSE(FileTo(plan, "D:\\APP\\DATA\\QUORVIEW.DAT")->personalized);
    // Viewer: 2 + 1 + 1 + 1 and its English language file 1 (not the registration file);
    // readme 1, help 3.
    EXPECT_EQ(plan.requiredKb, 10);

    // Any other viewer version stamps another program, which this script does not have.
    std::string script = kScript;
    script.replace(script.find("Baseline"), 8, "Exchange");
    Fixture other(script);
    plan = other.Run(PlanOptions());
    EXPECT_FALSE(FileTo(plan, "D:\\APP\\QUORREAD.EXE")->personalized);
}

TEST(Plan, TypeManagerAlreadyThere)
{
    struct Case {
        PlanTypeManager state;
        int major, minor;
        const char* road;
        bool library, oldLibraryDeleted, chained;
    } cases[] = {
        {PLAN_TYX_NONE, 0, 0, "fresh", true, true, true},
        {PLAN_TYX_UNIDENTIFIED, 0, 0, "unidentified", false, false, false},
        {PLAN_TYX_VERSION, 2, 50, "ask-update", true, true, false},
        {PLAN_TYX_VERSION, 3, 0, "update", true, true, false},
        {PLAN_TYX_LOADED, 3, 1, "update-keep-old-library", true, false, false},
        {PLAN_TYX_LOADED, 4, 0, "fonts-only", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        Fixture f;
        PlanOptions options;
        options.typeManager = c.state;
        options.tyxMajor = c.major;
        options.tyxMinor = c.minor;
        Plan plan = f.Run(options);
        auto steps = Of(plan, PLAN_TYPE_MANAGER);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps[0]->road, c.road);
        EXPECT_EQ(FileTo(plan, "D:\\APP\\TYX32.NDL") != nullptr, c.library);
        bool dropped = false, chained = false, placed = false;
        for (const PlanAction* d : Of(plan, PLAN_DELETE))
            dropped |= d->pattern == "C:\\WINDOWS\\SYSTEM\\TYX16.DLL";
        for (const PlanAction* s : steps) {
            for (const std::string& setting : s->settings)
                chained |= setting == "C:\\WINDOWS\\SYSTEM.INI [boot] SYSTEM.DRV=tyxsys.drv";
            placed |= s->road == "place";
        }
        EXPECT_EQ(dropped, c.oldLibraryDeleted);
        // English is Windows' own language ("eng" and "enu" alike), whatever the case.
        for (const std::string& setting : steps[0]->settings)
            EXPECT_EQ(setting.find("LanguageCode"), std::string::npos) << setting;
        EXPECT_EQ(chained, c.chained);
        EXPECT_EQ(placed, c.library);  // pass 1 moves what pass 0 delivered
        // The new fonts are delivered whatever the road.
        EXPECT_TRUE(FileTo(plan, "D:\\APP\\PFM\\QC.VVV"));
    }
}

// The fonts whose files all arrive are registered in TYX.INI, a multi-axis one in [VVFonts]
// too; one with a file missing (here QD's metrics) or not delivered at all is not.
TEST(Plan, FontsRegisteredInTyxIni)
{
    std::string script = kScript;
    auto replace = [&](const std::string& from, const std::string& to) {
        script.replace(script.find(from), from.size(), to);
    };
    replace("1=1,QA.PFB,10,B,.\n", "1=1,QA______.PFB,10,B,.\n2=1,QA______.PFM,10,N,.\\PFM\n");
    replace("1=1,QC.VVV,10,N,.\\PFM\n",
            "1=1,QC______.VVV,10,N,.\\PFM\n2=1,QD______.VVV,10,N,.\\PFM\n");
    replace("1=1,QC.PFB,10,B,.\n",
            "1=1,QC______.PFB,10,B,.\n2=1,QC______.PFM,10,N,.\\PFM\n3=1,QD______.PFB,10,B,.\n");
    Fixture f(script);
    for (const char* m : {"QA______.PF_", "QA______.PFM", "QC______.VVV", "QD______.VVV",
                          "QC______.PF_", "QC______.PFM", "QD______.PF_"})
        f.members[m] = "font";
    Plan plan = f.Run(PlanOptions());
    const PlanAction* fonts = nullptr;
    for (const PlanAction* a : Of(plan, PLAN_TYPE_MANAGER))
        if (a->road == "fonts")
            fonts = a;
    ASSERT_TRUE(fonts);
    std::vector<std::string> expected = {
        "C:\\WINDOWS\\TYX.INI [Fonts] "
        "Sigla=C:\\WINDOWS\\PFM\\QA______.PFM,C:\\WINDOWS\\QA______.PFB",
        "C:\\WINDOWS\\TYX.INI [VVFonts] OrvexSanVV=C:\\WINDOWS\\PFM\\QC______.VVV,"
        "C:\\WINDOWS\\QC______.PFB",
        "C:\\WINDOWS\\TYX.INI [Fonts] OrvexSanVV=C:\\WINDOWS\\PFM\\QC______.PFM,"
        "C:\\WINDOWS\\QC______.PFB"};
    EXPECT_EQ(fonts->settings, expected);
    EXPECT_EQ(fonts->moves.size(), 7u);  // every delivered file is moved all the same
}

// A repeatable line goes only into a section the file has, named in the same case (the INI
// editor's rule): one the delivered file holds or a setting of the run created.
TEST(Plan, RepeatableLinesNeedTheSectionAsTheEditorFindsIt)
{
    const char kLines[] = "MUL-1=WIN.INI,Display,Font,A.PFB\nMUL-2=WIN.INI,Display,Font,B.PFB\n";
    struct Case {
        const char* lines;
        bool added;
    } cases[] = {
        {"INI-6=WIN.INI,Display,Size,1\nMUL-1=WIN.INI,Display,Font,X\n", true},
        {"INI-6=WIN.INI,Display,Size,1\nMUL-1=WIN.INI,display,Font,X\n", false},
        {"MUL-1=WIN.INI,Display,Font,X\n", false},     // no such section
        {"MUL-1=QUORREAD.INI,Viewer,Font,X\n", true},  // INI-4 made it
        {"MUL-1=QUORREAD.INI,Fonts,Font,X\n", false},  // only Paths and Viewer
        {"MUL-1=WINFILE.DAT,Fonts,Font,X\n", true},    // the delivered file has it
        {"MUL-1=WINFILE.DAT,FONTS,Font,X\n", false},
        {"INI-6=WINFILE.DAT,FONTS,Size,1\nMUL-1=WINFILE.DAT,FONTS,Font,X\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string script = kScript;
        script.replace(script.find(kLines), strlen(kLines), c.lines);
        Fixture f(script);
        f.members["WINFILE.DAT"] = "[Fonts]\r\nFont=Y\r\n";
        Plan plan = f.Run(PlanOptions());
        auto lines = Of(plan, PLAN_INI);
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [](const PlanAction* a) { return a->adds && a->value == "X"; });
        ASSERT_NE(line, lines.end());
        EXPECT_EQ((*line)->problem.empty(), c.added) << (*line)->problem;
    }
}

// A language library that cannot give its strings: no item without a title is planned.
TEST(Plan, LanguageLibraryThatCannotBeRead)
{
    Fixture f;
    f.sources.string = [](const std::string&, uint16_t, unsigned, std::string*) { return false; };
    Plan plan = f.Run(PlanOptions());
    auto items = Of(plan, PLAN_PROGMAN);
    ASSERT_EQ(items.size(), 2u);
    for (const PlanAction* item : items) {
        EXPECT_NE(item->problem, "");
        EXPECT_TRUE(item->commands.empty());
    }
}

// What the installer passes over without a word is a problem in the plan: entries its
// numbering never reaches, sizes out of range, an unknown placeholder, and library and
// driver to place that no entry delivered.
TEST(Plan, SilentFaultsOfTheScriptAreProblems)
{
    struct Case {
        const char *from, *to;  // the script's text replaced
        const char* shown;      // the text of the action that carries the problem
    } cases[] = {
        {"4=1,WINFILE.DAT", "5=1,WINFILE.DAT", "5=1,WINFILE.DAT,10,N,WINDOWSDIR"},
        {"INI-5=QUORREAD.INI,Viewer,Obsolete", "INI-07=QUORREAD.INI,Viewer,Obsolete",
         "INI-07=QUORREAD.INI,Viewer,Obsolete"},
        {"DelFiles-2=", "DelFiles-4=", "DelFiles-4=.\\old\\*.bak"},
        {"2=1,QUORVIEW.DAT,10,", "2=1,QUORVIEW.DAT,99999999999,", "D:\\APP\\DATA\\QUORVIEW.DAT"},
        {"2=1,QUORVIEW.DAT,10,", "2=1,QUORVIEW.DAT,-5,", "D:\\APP\\DATA\\QUORVIEW.DAT"},
        {"INI-3=QUORREAD.INI,Paths,Odd,!NOPE!WINDOWSDIR",
         "INI-3=QUORREAD.INI,Paths,Odd,!NOPE!WINDOWSDIR", "!NOPEC:\\WINDOWS\\"},
        {"2=1,TYXSYS.DRV,10,N,.", "", "place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::string script = kScript;
        script.replace(script.find(c.from), strlen(c.from), c.to);
        script.replace(script.find("GroupName"), 0, "RebootIsAllowed=Yes\n");
        Fixture f(script);
        Plan plan = f.Run(PlanOptions());
        auto action =
            std::find_if(plan.actions.begin(), plan.actions.end(), [&](const PlanAction& a) {
                return a.target == c.shown || a.pattern == c.shown || a.value == c.shown ||
                       a.road == c.shown;
            });
        if (action == plan.actions.end()) {
            ADD_FAILURE() << "no such action";
            continue;
        }
        EXPECT_NE(action->problem, "");
        EXPECT_TRUE(std::find(action->settings.begin(), action->settings.end(),
                              "Windows restarts") == action->settings.end());
    }
    // The script as it is plans the restart and no problem but those above.
    std::string script = kScript;
    script.replace(script.find("GroupName"), 0, "RebootIsAllowed=Yes\n");
    Fixture f(script);
    Plan plan = f.Run(PlanOptions());
    EXPECT_EQ(Of(plan, PLAN_TYPE_MANAGER).back()->settings,
              std::vector<std::string>{"Windows restarts"});
    EXPECT_EQ(Of(plan, PLAN_TYPE_MANAGER).back()->problem, "");
    EXPECT_EQ(FileTo(plan, "D:\\APP\\DATA\\QUORVIEW.DAT")->problem, "");
}

// An executor on the in-memory file port that records what it is asked to do: files are
// written (made of their members), INI settings create their section as the profile
// functions would, repeatable lines go through the INI text editor itself; the other kinds
// are recorded. The type manager's road that the plan ends on fails, as setup's does.
class RecordingExecutor : public PlanExecutor {
public:
    explicit RecordingExecutor(const std::map<std::string, std::string>& members)
        : members_(members)
    {
        MemPortReset();
    }
    std::vector<std::string> recorded;

    bool File(const PlanAction& a) override
    {
        Record(a);
        auto member = members_.find(a.member);
        if (member == members_.end() || !MakeDirectories(a.target))
            return false;
        return MemPortPutFile(a.target.c_str(), member->second.data(), member->second.size()) == 1;
    }
    bool Delete(const PlanAction& a) override { return Record(a), true; }
    bool Ini(const PlanAction& a) override
    {
        Record(a);
        MakeDirectories(a.file);
        if (a.adds)
            return IniAddMultiEntry(a.file.c_str(), a.iniSection.c_str(), a.key.c_str(),
                                    a.value.c_str()) == 1;
        if (a.deletes)
            return true;
        if (PortGetAttributes(a.file.c_str()) < 0)
            MemPortPutFile(a.file.c_str(), "", 0);
        IniFile ini;
        IniFileLoad(&ini, a.file.c_str());
        bool present = false;
        for (const std::string& name : IniFileSections(&ini))
            present |= Upper(name) == Upper(a.iniSection);
        IniFileFree(&ini);
        return present || IniAddEntry(a.file.c_str(), a.iniSection.c_str(), a.key.c_str(),
                                      a.value.c_str(), INI_ADD_SECTION) == 1;
    }
    bool Registry(const PlanAction& a) override { return Record(a), true; }
    bool Association(const PlanAction& a) override { return Record(a), true; }
    bool Progman(const PlanAction& a) override { return Record(a), true; }
    bool TypeManager(const PlanAction& a) override
    {
        Record(a);
        return a.road != TyxRoadName(TYX_ROAD_UNIDENTIFIED);
    }

    // Every entry of the script comes inside its section's frame, which ends before the
    // next one opens.
    bool Mark(const PlanMark& m) override
    {
        if (m.kind == PLAN_MARK_SECTION) {
            EXPECT_EQ(open_, "") << "section " << ScriptSectionNames[m.sectionId];
            open_ = ScriptSectionNames[m.sectionId];
        } else if (m.kind == PLAN_MARK_SECTION_END) {
            EXPECT_EQ(open_, ScriptSectionNames[m.sectionId]);
            open_.clear();
        }
        return true;
    }

private:
    const std::map<std::string, std::string>& members_;
    std::string open_;  // the section whose frame is open
    void Record(const PlanAction& a)
    {
        recorded.push_back(Describe(a));
        if (!a.entry.empty())
            EXPECT_EQ(open_, a.section) << recorded.back();
    }
    static std::string Upper(std::string text)
    {
        for (char& c : text)
            c = (char)toupper((unsigned char)c);
        return text;
    }
    static bool MakeDirectories(const std::string& path)
    {
        for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
            if (PortGetAttributes(path.substr(0, at).c_str()) < 0 &&
                !PortMakeDirectory(path.substr(0, at).c_str()))
                return false;
        return true;
    }
};

// The installation's run carried out through an executor: the recorded actions are the
// plan's, in order, up to where the run ends; the run ends exactly where the plan says it
// stops; repeatable lines fail exactly where the plan reports that the editor adds nothing.
TEST(PlanExecutor, RecordedActionsAreThePlan)
{
    const char kLines[] = "MUL-1=WIN.INI,Display,Font,A.PFB\nMUL-2=WIN.INI,Display,Font,B.PFB\n";
    struct Case {
        const char* name;
        const char* lines;  // in place of the script's MUL lines
        PlanTypeManager typeManager;
        int major;
        const char* missing;  // a member the payload lacks, or ""
        bool completed;
    } cases[] = {
        {"fresh", "INI-6=WIN.INI,Display,Size,1\nMUL-1=WIN.INI,Display,Font,X\n", PLAN_TYX_NONE, 0,
         "", true},
        {"other case", "INI-6=WIN.INI,Display,Size,1\nMUL-1=WIN.INI,display,Font,X\n",
         PLAN_TYX_NONE, 0, "", true},
        {"no section", kLines, PLAN_TYX_NONE, 0, "", true},
        {"delivered file", "MUL-1=WINFILE.DAT,Fonts,Font,X\nMUL-2=WINFILE.DAT,FONTS,Font,X\n",
         PLAN_TYX_NONE, 0, "", true},
        {"fonts only", kLines, PLAN_TYX_LOADED, 4, "", true},
        {"unidentified", kLines, PLAN_TYX_UNIDENTIFIED, 0, "", false},
        {"missing member", kLines, PLAN_TYX_NONE, 0, "QUORVIEW.DAT", false},
        {"missing language file", kLines, PLAN_TYX_NONE, 0, "ENGVIEW.TX_", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string script = kScript;
        script.replace(script.find(kLines), strlen(kLines), c.lines);
        Fixture f(script);
        f.members["WINFILE.DAT"] = "[Fonts]\r\nFont=Y\r\n";
        f.members.erase(c.missing);
        PlanOptions options;
        options.typeManager = c.typeManager;
        options.tyxMajor = c.major;
        Plan plan = f.Run(options);

        RecordingExecutor executor(f.members);
        PlanRunResult run = CarryOutPlan(plan, &executor);
        EXPECT_EQ(run.completed, c.completed);
        // The plan ends where the run stops: only its last action can stop it.
        std::vector<std::string> planned;
        for (size_t i = 0; i < plan.actions.size(); i++) {
            planned.push_back(Describe(plan.actions[i]));
            EXPECT_EQ(plan.actions[i].stops, !c.completed && i + 1 == plan.actions.size())
                << planned.back();
        }
        EXPECT_EQ(executor.recorded, planned);
        for (size_t i = 0; i < run.done.size(); i++) {
            const PlanAction& a = plan.actions[i];
            if (a.stops || (a.kind == PLAN_INI && a.adds) || a.language)
                EXPECT_EQ(run.done[i], a.problem.empty()) << Describe(a) << ": " << a.problem;
        }
    }
}

TEST(Plan, MissingMemberIsReported)
{
    Fixture f;
    f.members.erase("QUORVIEW.DAT");
    Plan plan = f.Run(PlanOptions());
    const PlanAction* a = FileTo(plan, "D:\\APP\\DATA\\QUORVIEW.DAT");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size, -1);
    EXPECT_NE(a->problem, "");
}

TEST(PlanJson, KeysOfEachKind)
{
    PlanAction ini;
    ini.kind = PLAN_INI;
    ini.section = "ViewerPgm";
    ini.file = "C:\\WINDOWS\\Q.INI";
    ini.iniSection = "Paths";
    ini.key = "Old";
    ini.deletes = true;
    EXPECT_EQ(PlanActionJson(ini),
              "{\"pass\": 0, \"script_section\": \"ViewerPgm\", \"kind\": \"ini\", \"file\": "
              "\"C:\\\\WINDOWS\\\\Q.INI\", \"section\": \"Paths\", \"key\": \"Old\", \"value\": "
              "null, \"mode\": \"set\"}");

    PlanAction file;
    file.section = "ViewerPgm";
    file.member = "A.EX_";
    file.target = "C:\\A\\A.EXE";
    file.size = 30000;
    file.packing = PACKING_BINARY;
    file.date = "1995-03-15 08:00:02";
    EXPECT_EQ(PlanActionJson(file),
              "{\"pass\": 0, \"section\": \"ViewerPgm\", \"kind\": \"file\", \"member\": "
              "\"A.EX_\", \"target\": "
              "\"C:\\\\A\\\\A.EXE\", \"size\": 30000, \"packing\": \"binary\", \"date\": "
              "\"1995-03-15 08:00:02\", "
              "\"personalized\": false, \"language\": false, \"replace_question\": false}");

    // Texts are code page 1252 inside and UTF-8 in JSON; control characters are escaped.
    EXPECT_EQ(PlanJsonString("Fran\xE7"
                             "ais\t\"x\"\x01\x10\x1F"),
              "\"Fran\xC3\xA7"
              "ais\\t\\\"x\\\"\\u0001\\u0010\\u001f\"");

    Plan plan;
    plan.language = {3, "French",
                     "Fran\xE7"
                     "ais"};
    plan.components = COMPONENT_VIEWER | COMPONENT_HELP;
    plan.actions.push_back(file);
    std::string json = PlanToJson(plan);
    for (const char* key :
         {"\"product\": {\"Product\": \"\", \"Market\": \"\", \"ViewerVersion\": \"\", "
          "\"Version\": \"\"}",
          "\"language\": {\"number\": 3, \"name\": \"French\", \"display\": \"Fran\xC3\xA7"
          "ais\"}",
          "\"components\": [\"viewer\", \"help\"]", "\"required_kb\": 0", "\"actions\": [\n  {"})
        EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
}

TEST(SetupRuleStrings, MatchSetupsStringTable)
{
    std::ifstream rc(QUORVIN_SETUP_RC);
    ASSERT_TRUE(rc) << QUORVIN_SETUP_RC;
    std::stringstream text;
    text << rc.rdbuf();
    struct Row {
        unsigned number;
        const char* name;
    } rows[] = {
        {IDS_VIEWER_EXE, "IDS_VIEWER_EXE"},           {IDS_EXCHANGE_EXE, "IDS_EXCHANGE_EXE"},
        {IDS_SEARCH_DLL, "IDS_SEARCH_DLL"},           {IDS_ASSOC_ARGUMENT, "IDS_ASSOC_ARGUMENT"},
        {IDS_ASSOC_SECTION, "IDS_ASSOC_SECTION"},     {IDS_ASSOC_KEY, "IDS_ASSOC_KEY"},
        {IDS_DELFILES_PREFIX, "IDS_DELFILES_PREFIX"}, {IDS_INI_PREFIX, "IDS_INI_PREFIX"},
        {IDS_MUL_PREFIX, "IDS_MUL_PREFIX"},           {IDS_REGEDIT_KEY, "IDS_REGEDIT_KEY"}};
    for (const Row& r : rows) {
        std::string line = std::string(r.name) + ",";
        size_t at = text.str().find("  " + line);
        ASSERT_NE(at, std::string::npos) << r.name;
        size_t open = text.str().find('"', at), close = text.str().find('"', open + 1);
        EXPECT_EQ(text.str().substr(open + 1, close - open - 1), SetupRuleString(r.number))
            << r.name;
    }
}

// The restart after the type manager is placed follows the installer's start-up check: only
// RebootIsAllowed=No forbids it; a script that says nothing allows it.
TEST(Plan, RestartUnlessTheScriptForbidsIt)
{
    struct {
        const char* line;
        bool restarts;
    } cases[] = {{"", true}, {"RebootIsAllowed=Yes\n", true}, {"RebootIsAllowed=no\n", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string script = kScript;
        script.insert(script.find("Product="), c.line);
        Fixture f(script);
        Plan plan = f.Run(PlanOptions());
        bool restarts = false;
        for (const PlanAction* a : Of(plan, PLAN_TYPE_MANAGER))
            for (const std::string& setting : a->settings)
                restarts |= a->road == "place" && setting == "Windows restarts";
        EXPECT_EQ(restarts, c.restarts);
    }
}

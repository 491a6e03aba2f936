// What an installation would do, computed without doing it: the ordered list of actions of
// the installation run (deletions, files, INI settings and lines, the registration merge,
// the document association, the Program Manager items, the type manager's road) from the
// install script, the payload's members and the machine's state given as options. The
// decisions are those of the installer's own rules, so a plan and an installation agree.
// setuppack prints plans; the unattended installation logs its actions in the same form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/core/script.h"

// What the type-manager detection would find.
enum PlanTypeManager {
    PLAN_TYX_NONE = 0,
    PLAN_TYX_UNIDENTIFIED,
    PLAN_TYX_VERSION,  // installed, not running: PlanOptions::tyxMajor, tyxMinor
    PLAN_TYX_LOADED,   // installed and running
};

struct PlanOptions {
    int language = 1;                // LanguageNumber, 1 to 11
    std::string destination;         // "" for the destination dialog's default
    int components = -1;             // COMPONENT_ bits; -1 for the default selection
    std::string name, organisation;  // the personalization; "" when not given
    std::string windowsDirectory = "C:\\WINDOWS";
    std::string systemDirectory = "C:\\WINDOWS\\SYSTEM";
    std::string tempDirectory = "C:\\TEMP";         // where the relaunched setup runs (TEMP_DIR)
    std::string pfbDirectory = "c:\\psfonts";       // PFB_DIR: TYX.INI [Setup] PFB_Dir or this
    std::string pfmDirectory = "c:\\psfonts\\pfm";  // PFM_DIR: TYX.INI [Setup] PFM_Dir or this
    PlanTypeManager typeManager = PLAN_TYX_NONE;
    int tyxMajor = 0, tyxMinor = 0;
    int64_t freeKb = INT64_MAX;
    bool networkNode = false;
    // The type manager's own installer was chosen: no road is taken, only the viewer's
    // multi-axis fonts are delivered and registered.
    bool tyxRequested = false;
};

enum PlanActionKind {
    PLAN_FILE = 0,
    PLAN_DELETE,
    PLAN_INI,
    PLAN_REGISTRY,
    PLAN_ASSOCIATION,
    PLAN_PROGMAN,
    PLAN_TYPE_MANAGER,
};

struct PlanRegistryEntry {
    std::string key, value;
};

// Where the directory of a file or a deletion comes from.
enum PlanDirectoryRule {
    PLAN_DIRECTORY_KNOWN = 0,  // a destination token's directory
    PLAN_DIRECTORY_MADE,       // below the destination: made at the moment of the action
    PLAN_DIRECTORY_REFUSED,    // the destination is refused
};

// A file the type manager's installation moves after delivering it; to is "" when the file
// is deleted instead.
struct PlanMove {
    std::string from, to;
    bool keepsDate = false;
};

// One action. Which fields count depends on the kind; paths and texts are in the Windows
// character set, as the installer uses them.
struct PlanAction {
    PlanActionKind kind = PLAN_FILE;
    int pass = 0;
    std::string section;  // the script section ("ViewerPgm"); "" for actions of the run itself
    // The script's entry as the installer reads it ("1,VIEW.EX_,1200,B,DEST_DIR"); "" for
    // actions of the run and of the type manager.
    std::string entry;

    // file
    std::string member;  // payload member
    std::string target;  // full path written
    int64_t size = 0;    // installed size; -1 when the payload lacks the member
    uint16_t packing = PACKING_STORED;
    std::string date;  // "YYYY-MM-DD hh:mm:ss", the DOS date the file gets; "" when unknown
    bool personalized = false;
    bool language = false;         // a language entry (pass 1)
    bool replaceQuestion = false;  // asked if a file of that date or newer were there
    bool networkCheck = false;     // network node: checked in the shared directory, not written
    std::string fileName;          // the script's name of the file
    std::string installedName;     // the name the file takes (a language entry's own name)
    bool registration = false;     // the registration file, patched before it takes its name
    bool nameRefused = false;      // installedName is not a plain file name: nothing is written
    // What setup finds out at the moment of the copy: the script's disk (the source is
    // checked, and its disk asked for, when it changes) and the script's size (the progress
    // counts it, the replace question shows it).
    int disk = 0;
    int32_t entrySize = 0;

    // file, delete and the registry merge: the directory as the destination names it (in
    // message 213 when it is refused or cannot be made); "" for a deletion that is no pattern
    std::string directory;
    PlanDirectoryRule directoryRule = PLAN_DIRECTORY_KNOWN;

    // delete
    std::string pattern;

    // ini and association: file, iniSection, key, value
    std::string file;
    std::string iniSection;
    std::string key;
    std::string value;
    bool deletes = false;  // the value is null: the key (or section) is removed
    bool adds = false;     // a repeatable line (mode "add"), else "set"

    // registry: file is the merged .REG file, rewritten with the placeholder patched (size
    // is then its new size, and it takes the time of the patch). The merge sets the file's
    // values whose keys the entries name (a repair names only those it puts back); with no
    // entries (setup's own plan, made before the file was delivered), all of them.
    std::vector<PlanRegistryEntry> entries;

    // progman
    std::string title;  // the item's title, shown in the status line
    std::string group;
    std::vector<std::string> commands;

    // type-manager
    std::string road;
    std::vector<std::string> files;
    std::vector<std::string> settings;  // "FILE [section] key=value"
    std::vector<PlanMove> moves;
    std::vector<std::string> folders;  // made by the step where missing (the fonts' metrics)
    int tyxStep = -1;  // the TyxStep (tyx_roads.h) this action carries out; -1 for none
    // The template's merge: file is TYX.INI, and whether the road merges the whole
    // template (TyxTemplateSettings), so that a plan made without the template's text
    // (setup's own) can read the settings from the delivered template at the merge.
    bool fullRoad = false;

    // Why the installation would stop or leave this action out here; "" when it would not.
    std::string problem;
    bool stops = false;  // the installation ends at this action (problem says why)
};

// What the run does between actions: the walk's frame, which the plan's actions alone do
// not show (a section's title and share of the progress, a cleared status line, the type
// manager's steps that touch nothing listed).
enum PlanMarkKind {
    PLAN_MARK_PASS = 0,      // a pass begins
    PLAN_MARK_SECTION,       // a section's walk begins: sectionId, sectionPass, groupTotal
    PLAN_MARK_SECTION_END,   // it ended with every entry in place
    PLAN_MARK_CLEAR_STATUS,  // the status line is emptied
    PLAN_MARK_TYX_BEGIN,     // the type manager's first pass begins: tyxRoad
    PLAN_MARK_TYX_STEP,      // a step of the road with no action of its own: tyxStep
    PLAN_MARK_TYX_END,       // the type manager's first pass ended
};

struct PlanMark {
    size_t before = 0;  // the index of the action it comes before; actions.size() at the end
    PlanMarkKind kind = PLAN_MARK_PASS;
    int pass = 0;  // the run's pass
    int sectionId = 0, sectionPass = 0;
    int32_t groupTotal = 0;  // the section's GroupTotalBytes
    int tyxRoad = 0, tyxStep = -1;
};

struct PlanLanguage {
    int number = 1;
    std::string name;     // the script's name ("French")
    std::string display;  // the dialog's name ("Français"), "" when unknown
};

struct Plan {
    std::string product, market, viewerVersion, version;
    PlanLanguage language;
    std::string destination;
    unsigned components = 0;
    int32_t requiredKb = 0;
    int64_t freeKb = INT64_MAX;
    bool spaceShort = false;  // the space question would be asked
    std::string name, organisation;
    std::vector<PlanAction> actions;
    std::vector<PlanMark> marks;  // in order of their places
};

// What the planner reads besides the script.
struct PlanMember {
    int64_t size = -1;  // the installed size
    uint16_t dosDate = 0, dosTime = 0;
};
struct PlanSources {
    ScriptReader script;
    // The keys of a script section, to find entries the installer's numbering never
    // reaches; may be empty.
    std::function<std::vector<std::string>(const char* section)> scriptKeys;
    // A payload member's installed size and date; false when there is no such member.
    std::function<bool(const std::string& member, uint16_t packing, PlanMember* info)> member;
    // A member's installed content (exploded when packed); false when it cannot be had.
    std::function<bool(const std::string& member, uint16_t packing, std::string* content)> content;
    // String `number` of a program among the members ("" for setup's own program), in the
    // Windows character set; false when there is none.
    std::function<bool(const std::string& member, uint16_t packing, unsigned number,
                       std::string* text)>
        string;
};

// Computes the plan. false, with the reason in error, for options the installer would
// refuse (a destination the dialog does not take).
bool BuildPlan(const PlanSources& sources, const PlanOptions& options, Plan* plan,
               std::string* error);

// A file entry's action without what the payload tells (size and date): its member, its
// target among the destination tokens' directories, whether its directory is made or
// refused, the replace question and the network node's check. installedName is the name
// the file takes (a language entry's own).
PlanAction PlanFileEntry(const FileEntry& entry, const char* installedName,
                         const char* const directories[DEST_RELATIVE], bool networkNode);

// A string of the chosen language's library; false when it cannot be read.
using PlanLibraryString = std::function<bool(unsigned number, std::string* text)>;
// A Program Manager item's action (PROGMAN_PROGRAM_ITEM or PROGMAN_README_ITEM) for the
// destination and the script's group name: its title and its commands (none when a name
// cannot be written into them). readable: the library gave the titles it needs.
PlanAction PlanProgmanItem(int which, const char* destination, const char* windowsDirectory,
                           const char* group, const PlanLibraryString& libraryString,
                           bool* readable);
// The document association in WIN.INI for the destination.
PlanAction PlanAssociationAction(const char* destination, const char* windowsDirectory);

// "YYYY-MM-DD hh:mm:ss" of a DOS date and time.
std::string PlanDosDateText(uint16_t date, uint16_t time);

// The registry entries of a registration file's text: the lines "KEY = VALUE" after its
// REGEDIT header.
std::vector<PlanRegistryEntry> PlanRegistryEntries(const std::string& text);

// Names of the component bits as the command line and the JSON form spell them.
struct PlanComponentName {
    unsigned bit;
    const char* name;
};
extern const PlanComponentName PlanComponentNames[7];

const char* PlanActionKindName(PlanActionKind kind);
const char* PlanPackingName(uint16_t packing);

// JSON, UTF-8. PlanActionJson writes one action's object (no line breaks); PlanToJson the
// whole plan with one action a line.
std::string PlanActionJson(const PlanAction& action);
std::string PlanToJson(const Plan& plan);
// A string as a JSON string literal, converted from the Windows character set.
std::string PlanJsonString(const std::string& text);

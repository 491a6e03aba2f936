// What an installation would do, computed without doing it: the ordered list of actions of
// the installation run (deletions, files, INI settings and lines, the registration merge,
// the document association, the Program Manager items, the type manager's road) from the
// install script, the payload's members and the machine's state given as options. The
// decisions are those of the installer's own rules, so a plan and an installation agree.
// setuppack prints plans; the unattended installation logs its actions in the same form.
#pragma once

#include <cstdint>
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
    int language = 1;                  // LanguageNumber, 1 to 11
    std::string destination;           // "" for the destination dialog's default
    unsigned components = 0;           // COMPONENT_ bits
    std::string name, organisation;    // the personalization; "" when not given
    std::string windowsDirectory = "C:\\WINDOWS";
    std::string systemDirectory = "C:\\WINDOWS\\SYSTEM";
    std::string tempDirectory = "C:\\TEMP";  // where the relaunched setup runs (TEMP_DIR)
    PlanTypeManager typeManager = PLAN_TYX_NONE;
    int tyxMajor = 0, tyxMinor = 0;
    int64_t freeKb = INT64_MAX;
    bool networkNode = false;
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

// One action. Which fields count depends on the kind; paths and texts are in the Windows
// character set, as the installer uses them.
struct PlanAction {
    PlanActionKind kind = PLAN_FILE;
    int pass = 0;
    std::string section;  // the script section ("ViewerPgm"); "" for actions of the run itself

    // file
    std::string member;    // payload member
    std::string target;    // full path written
    int64_t size = 0;      // installed size; -1 when the payload lacks the member
    uint16_t packing = PACKING_STORED;
    std::string date;      // "YYYY-MM-DD hh:mm:ss" the file gets; "" when unknown
    bool personalized = false;
    bool language = false;         // a language entry (pass 1)
    bool replaceQuestion = false;  // asked if a file of that date or newer were there
    bool networkCheck = false;     // network node: checked in the shared directory, not written

    // delete
    std::string pattern;

    // ini and association: file, iniSection, key, value
    std::string file;
    std::string iniSection;
    std::string key;
    std::string value;
    bool deletes = false;  // the value is null: the key (or section) is removed
    bool adds = false;     // a repeatable line (mode "add"), else "set"

    // registry: file is the merged .REG file
    std::vector<PlanRegistryEntry> entries;

    // progman
    std::string group;
    std::vector<std::string> commands;

    // type-manager
    std::string road;
    std::vector<std::string> files;
    std::vector<std::string> settings;  // "FILE [section] key=value"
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
};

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
